// The X11 front end: settings from the X resources, the display, the
// pictures painted as the background of the root window (or a virtual
// root, or a window of the program's own), redrawn every interval.
#pragma once

namespace orbvis {

// Replaces the command-line parser in X11 mode: toolkit start-up, settings
// from the resources, colours, pixmaps, font and the target window.
void x11_start(int argc, char** argv);
// Draws pictures until `once` ends it (or for ever).
void x11_refresh_loop();

}  // namespace orbvis
