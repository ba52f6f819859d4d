// GNOME, Cinnamon and MATE keep the desktop's picture in GSettings (dconf):
// the schema's picture key (a file URI, or a file name on MATE), GNOME's
// key for the dark style beside it, and how the picture is laid over the
// monitors ("spanned": one picture over all of them; "zoom": one monitor
// filled).
#pragma once

#include <string>

#include "core/settings.h"
#include "desktop/session_bus.h"

namespace orbvis {

struct BackgroundKeys {
  const char* desktop;       // for messages: "GNOME"
  const char* schema;        // "org.gnome.desktop.background"
  const char* picture;       // "picture-uri"
  bool picture_is_uri;       // file:// URI, else a plain file name
  const char* picture_dark;  // "picture-uri-dark", or null
  const char* options;       // "picture-options"
};

// The keys of a desktop that keeps its picture in GSettings, or null for
// any other.
const BackgroundKeys* background_keys(DesktopKind kind);

// Checks that the schema is installed and that GSettings writes to dconf
// (not to memory); otherwise the run ends with a message naming what was
// tried. Call before any picture is drawn.
void open_background_settings(DesktopSession& session, const BackgroundKeys& keys);

// Points the setting at the picture file `path` (and the dark style's too,
// where there is one), spanned over every monitor or zoomed to one, and
// waits until dconf has it.
void set_background_settings(const DesktopSession& session, const BackgroundKeys& keys, const std::string& path,
                             bool spanned);

}  // namespace orbvis
