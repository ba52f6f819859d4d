// The desktop a run of the X11 front end draws on, chosen before any
// display is opened: the own window always lives on X11; root mode goes
// where -desktop says, "auto" by the session (core/desktop.h). And the
// run on a Wayland desktop, whose settings come without an X server.
#pragma once

#include "core/settings.h"

namespace orbvis {

// Reads -desktop, -display, root or own window from the command line and
// the resources that need no display (x11/resource_file.h), and resolves
// the choice; a -desktop name that is none ends the run with its message.
DesktopKind choose_root_desktop(int argc, char** argv);

// Root mode on Wayland: the settings from the resource file and the
// command line; then, once the run's seed and satellites are set,
// pictures until the run is ended.
void load_wayland_settings(int argc, char** argv);
[[noreturn]] void run_wayland_desktop();

}  // namespace orbvis
