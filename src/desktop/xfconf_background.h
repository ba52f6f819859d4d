// Xfce keeps the picture of every monitor and workspace in xfconf's
// xfce4-desktop channel, under /backdrop/screen0/monitor<NAME>/workspace<N>/
// (last-image: the file, image-style: how it is laid on the monitor),
// reached through the xfconf daemon on the session bus (org.xfce.Xfconf).
#pragma once

#include <map>
#include <string>
#include <vector>

#include "desktop/session_bus.h"

namespace orbvis {

// The monitors' names and, for each, the workspace folders present
// ("/backdrop/screen0/monitorHDMI-1/workspace0"), read from the channel;
// the run ends with a message naming what was tried when the daemon does
// not answer.
std::map<std::string, std::vector<std::string>> xfconf_backdrops(DesktopSession& session);

// The same, from the channel's property names (the keys of
// GetAllProperties).
std::map<std::string, std::vector<std::string>> backdrops_from_properties(const std::vector<std::string>& names);

// Sets last-image of every workspace folder to `path` and image-style to
// zoomed (the picture fills the monitor; it has the monitor's size).
void set_xfconf_backdrop(DesktopSession& session, const std::vector<std::string>& folders,
                         const std::string& path);

}  // namespace orbvis
