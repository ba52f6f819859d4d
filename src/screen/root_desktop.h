// The desktop a run of the X11 front end draws on, chosen before any
// display is opened: the own window always lives on X11; root mode goes
// where -desktop says, "auto" by the session (core/desktop.h). And the
// run on a Wayland desktop, whose settings come without an X server.
#pragma once

#include "core/settings.h"
#include "x11/resource_file.h"

namespace orbvis {

// Reads -desktop, -display, root or own window from the command line and
// the resources that need no display (x11/resource_file.h), and resolves
// the choice; a -desktop name that is none ends the run with its message.
DesktopKind choose_root_desktop(int argc, char** argv);

// Root mode on Wayland, once the run's settings are read from the
// resources without a display (x11/resource_file.h) and its seed and
// satellites are set: pictures until the run is ended, each output's from
// its own settings.
[[noreturn]] void run_wayland_desktop(const Settings& settings, const OfflineResources& resources);

}  // namespace orbvis
