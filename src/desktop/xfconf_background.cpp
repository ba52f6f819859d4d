/*
 * Finds the folders in which Xfce keeps its backdrops and writes a picture into them, through
 * calls to the xfconf daemon. xfconf_backdrops fetches the channel's property names and leaves the
 * picking to backdrops_from_properties, which needs no bus. The folder strings that come out have
 * the form set_xfconf_backdrop takes: it appends the property names to them.
 */
#include "desktop/xfconf_background.h"

#include <algorithm>

#include "core/messages.h"
#include "desktop/session_bus.h"

namespace orbvis {

namespace {

constexpr const char* service = "org.xfce.Xfconf";
constexpr const char* object = "/org/xfce/Xfconf";
constexpr const char* interface = "org.xfce.Xfconf";
constexpr const char* channel = "xfce4-desktop";
constexpr const char* what = "Xfce's background setting (xfconf's xfce4-desktop channel on the session bus)";
// xfdesktop's image styles: 0 none, 1 centred, 2 tiled, 3 stretched,
// 4 scaled, 5 zoomed, 6 spanning screens.
constexpr gint32 image_style_zoomed = 5;

// Packing value into the tuple takes over its floating reference, so callers pass a fresh variant
// and do not release it.
void set_property(GDBusConnection* bus, const std::string& name, GVariant* value) {
  std::string error;
  GVariant* reply = call_method(bus, service, object, interface, "SetProperty",
                                g_variant_new("(ssv)", channel, name.c_str(), value), error);
  if (!reply) issue_fatal(("cannot set " + name + " in " + what + ": " + error).c_str());
  g_variant_unref(reply);
}

}  // namespace

std::map<std::string, std::vector<std::string>> backdrops_from_properties(const std::vector<std::string>& names) {
  const std::string prefix = "/backdrop/screen0/monitor";
  std::map<std::string, std::vector<std::string>> found;
  for (const std::string& name : names) {
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    // In /backdrop/screen0/monitorHDMI-1/workspace0/last-image the prefix is 25 characters long
    // and monitor_end is 31, which leaves HDMI-1 between them.
    const std::size_t monitor_end = name.find('/', prefix.size());
    if (monitor_end == std::string::npos || monitor_end == prefix.size()) continue;
    const std::string rest = name.substr(monitor_end + 1);
    if (rest.compare(0, 9, "workspace") != 0) continue;
    const std::size_t digits_end = rest.find('/');
    // The 9 skips the word workspace. A name that stops at the number has no further slash, and
    // then the whole remainder is taken.
    const std::string number = rest.substr(9, digits_end == std::string::npos ? std::string::npos : digits_end - 9);
    if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos) continue;
    const std::string monitor = name.substr(prefix.size(), monitor_end - prefix.size());
    // Rebuilt without the property, so last-image and image-style of one workspace give the same
    // folder, which is kept once.
    const std::string folder = name.substr(0, monitor_end + 1) + "workspace" + number;
    std::vector<std::string>& folders = found[monitor];
    if (std::find(folders.begin(), folders.end(), folder) == folders.end()) folders.push_back(folder);
  }
  // This is text order, with workspace10 before workspace2; it makes the result independent of the
  // order in which the names arrive.
  for (auto& [monitor, folders] : found) std::sort(folders.begin(), folders.end());
  return found;
}

std::map<std::string, std::vector<std::string>> xfconf_backdrops(DesktopSession& session) {
  GDBusConnection* bus = session_bus(session, what);
  std::string error;
  GVariant* reply = call_method(bus, service, object, interface, "GetAllProperties",
                                g_variant_new("(ss)", channel, "/backdrop"), error);
  std::vector<std::string> names;
  if (reply) {
    GVariant* properties = g_variant_get_child_value(reply, 0);
    GVariantIter iter;
    g_variant_iter_init(&iter, properties);
    const gchar* key = nullptr;
    GVariant* value = nullptr;
    // The key is lent and push_back copies it; the value is a new reference on each turn, released
    // in the loop.
    while (g_variant_iter_next(&iter, "{&sv}", &key, &value)) {
      names.push_back(key);
      g_variant_unref(value);
    }
    g_variant_unref(properties);
    g_variant_unref(reply);
  } else if (error.find("does not exist") == std::string::npos) {
    // A channel without /backdrop yet is no failure: there is just nothing
    // to set. Anything else is.
    issue_fatal(("cannot reach " + std::string(what) + ": " + error).c_str());
  }
  return backdrops_from_properties(names);
}

void set_xfconf_backdrop(DesktopSession& session, const std::vector<std::string>& folders,
                         const std::string& path) {
  GDBusConnection* bus = session_bus(session, what);
  for (const std::string& folder : folders) {
    // Each property is a call of its own and a failure ends the run, so what was set before it
    // stays changed.
    set_property(bus, folder + "/image-style", g_variant_new_int32(image_style_zoomed));
    set_property(bus, folder + "/last-image", g_variant_new_string(path.c_str()));
  }
}

}  // namespace orbvis
