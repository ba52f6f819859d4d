// The desktop a run of the X11 front end draws on, chosen before any
// display is opened: the own window always lives on X11; root mode goes
// where -desktop says, "auto" by the session (core/desktop.h).
#pragma once

#include "core/settings.h"

namespace orbvis {

// Reads -desktop, -display, -root, -noroot and -geometry from the command
// line (the last of each counts) and resolves the choice; a -desktop name
// that is none ends the run with its message.
DesktopKind choose_root_desktop(int argc, char** argv);

}  // namespace orbvis
