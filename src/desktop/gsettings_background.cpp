#include "desktop/gsettings_background.h"

#define G_SETTINGS_ENABLE_BACKEND 1
#include <gio/gio.h>
#include <gio/gsettingsbackend.h>

#include <cstring>

#include "core/messages.h"
#include "desktop/session_bus.h"

namespace orbvis {

namespace {

const BackgroundKeys gnome{"GNOME", "org.gnome.desktop.background", "picture-uri", true, "picture-uri-dark",
                           "picture-options"};
const BackgroundKeys cinnamon{"Cinnamon", "org.cinnamon.desktop.background", "picture-uri", true, nullptr,
                              "picture-options"};
const BackgroundKeys mate{"MATE", "org.mate.background", "picture-filename", false, nullptr, "picture-options"};

std::string what(const BackgroundKeys& keys) {
  return keys.desktop + std::string("'s background setting (GSettings schema ") + keys.schema + ")";
}

}  // namespace

const BackgroundKeys* background_keys(DesktopKind kind) {
  switch (kind) {
    case DesktopGnome:
      return &gnome;
    case DesktopCinnamon:
      return &cinnamon;
    case DesktopMate:
      return &mate;
    default:
      return nullptr;
  }
}

void open_background_settings(DesktopSession& session, const BackgroundKeys& keys) {
  // g_settings_new aborts the process on a schema that is not installed:
  // it is looked up first.
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  GSettingsSchema* schema = source ? g_settings_schema_source_lookup(source, keys.schema, TRUE) : nullptr;
  if (!schema)
    issue_fatal(("cannot reach " + what(keys) +
                 ": the schema is not installed (looked for in the glib-2.0/schemas folders of XDG_DATA_DIRS)")
                    .c_str());
  for (const char* key : {keys.picture, keys.options})
    if (!g_settings_schema_has_key(schema, key)) {
      g_settings_schema_unref(schema);
      issue_fatal(("cannot reach " + what(keys) + ": the schema has no key " + key).c_str());
    }
  // GNOME before 42 has no key for the dark style.
  session.has_dark_key = keys.picture_dark && g_settings_schema_has_key(schema, keys.picture_dark);
  // dconf writes through the session bus.
  session_bus(session, what(keys));
  GSettingsBackend* backend = g_settings_backend_get_default();
  const char* backend_type = backend ? G_OBJECT_TYPE_NAME(backend) : "none";
  // Without dconf's module GIO falls back to a key file of its own (or to
  // memory), which no desktop reads, and which lies outside our folder.
  const bool elsewhere = std::strcmp(backend_type, "GMemorySettingsBackend") == 0 ||
                         std::strcmp(backend_type, "GNullSettingsBackend") == 0 ||
                         std::strcmp(backend_type, "GKeyfileSettingsBackend") == 0;
  if (elsewhere) {
    g_settings_schema_unref(schema);
    if (backend) g_object_unref(backend);
    issue_fatal(("cannot reach " + what(keys) + ": GSettings has no dconf backend here (it would use " +
                 backend_type + ", which the desktop does not read)")
                    .c_str());
  }
  session.background = g_settings_new_full(schema, backend, nullptr);
  g_object_unref(backend);
  g_settings_schema_unref(schema);
}

void set_background_settings(const DesktopSession& session, const BackgroundKeys& keys, const std::string& path,
                             bool spanned) {
  std::string value = path;
  if (keys.picture_is_uri) {
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
    if (!uri) {
      const std::string reason = error ? error->message : "not an absolute file name";
      if (error) g_error_free(error);
      issue_fatal(("cannot name " + path + " in " + what(keys) + " (" + reason + ")").c_str());
    }
    value = uri;
    g_free(uri);
  }
  // The options first: the picture's change is what the desktop redraws on.
  GSettings* background = session.background;
  g_settings_delay(background);
  g_settings_set_string(background, keys.options, spanned ? "spanned" : "zoom");
  g_settings_set_string(background, keys.picture, value.c_str());
  if (session.has_dark_key) g_settings_set_string(background, keys.picture_dark, value.c_str());
  g_settings_apply(background);
  // Waits until dconf has written it, so that the file before can go.
  g_settings_sync();
}

}  // namespace orbvis
