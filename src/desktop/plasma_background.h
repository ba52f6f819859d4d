// KDE Plasma keeps the picture of every desktop (one per screen) in the
// configuration of its wallpaper plugin, set through the shell's
// scripting call: org.kde.PlasmaShell.evaluateScript on the session bus
// (bus name org.kde.plasmashell, object /PlasmaShell), whose reply is what
// the script printed.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "desktop/screen_layout.h"
#include "desktop/session_bus.h"

namespace orbvis {

// `text` as a JavaScript string literal in double quotes: quote,
// backslash, the control characters and the line separators written as
// escapes, so that no file name can end the literal.
std::string script_string(const std::string& text);

// The script that prints one line "<screen> <x> <y> <width> <height>" for
// every screen that has a desktop, and the screens read from its output
// (named by their number); lines of another form are passed over.
std::string screens_script();
std::vector<ScreenArea> screens_from_output(const std::string& output);

// The script that sets the image plugin's picture of every desktop whose
// screen number is a key of `files` to that file.
std::string wallpaper_script(const std::map<int, std::string>& files);

// Plasma's screens, as the shell reports them (empty when it prints
// nothing); the run ends with a message naming the call when the shell
// does not answer.
std::vector<ScreenArea> plasma_screens(DesktopSession& session);

// Runs wallpaper_script(files) in the shell.
void set_plasma_wallpapers(DesktopSession& session, const std::map<int, std::string>& files);

}  // namespace orbvis
