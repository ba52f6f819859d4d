// The screen modes (the X11 root and window, the desktops that show a
// picture file, Wayland) are a module of their own, orbvis-screens.so,
// that the program loads only for a run that draws on a screen: the file
// modes start without the X, GLib and Wayland libraries, whose loading
// took longer than drawing a small picture.
#pragma once

#include "core/settings.h"

namespace orbvis {

// The module's entry, defined there with C linkage under the name
// screen_modes_entry: it reads the run's settings from the toolkit's
// command line and the resources (`settings` holds the defaults and the
// program's name) and draws until the run ends.
using ScreenModesEntry = void(Settings& settings, int argc, char** argv);
inline constexpr char screen_modes_entry[] = "orbvis_screen_modes";

// The module's file name, beside the program in the build tree; where it
// is installed, ORBVIS_SCREENS_INSTALLED says (relative to the program's
// folder).
inline constexpr char screen_modes_module[] = "orbvis-screens.so";

// Loads the module and runs its entry. A module that is missing or cannot
// be loaded ends the run with a message that names it and the reason.
void run_screen_modes(Settings& settings, int argc, char** argv);

}  // namespace orbvis
