// The X11 front end: settings from the X resources, the display, the
// pictures painted as the background of the root window (or a virtual
// root, or a window of the program's own), redrawn every interval.
#pragma once

#include <vector>

#include "core/settings.h"
#include "x11/monitors.h"

namespace orbvis {

// Replaces the command-line parser in X11 mode: toolkit start-up, settings
// from the resources, colours, pixmaps, font and the target window.
// `settings` holds the defaults and receives the run's settings.
void x11_start(Settings& settings, int argc, char** argv);
// Draws pictures of the run's `settings` until -once ends it (or for ever).
void x11_refresh_loop(const Settings& settings);

// For the desktops that draw their own background: the settings as root
// mode reads them (the toolkit and the server's resources when a display
// opens, else the command line over the fallback lines), touching neither
// the root nor the colours, into `settings`. True when a display is open.
bool x11_read_settings(Settings& settings, int argc, char** argv);
// Whether the resources give the picture a size of its own ("size").
bool x11_own_size();
// Whether the resources ask for one picture only (-once).
bool x11_once();
// The open display's monitors, one area each (or one unnamed area over the
// whole root), read afresh; empty without a display.
std::vector<MonitorRect> x11_picture_areas();

}  // namespace orbvis
