// The X11 run's set-up, in the order x11_start takes its steps: the
// toolkit's option list and the command line, the display and its facts,
// the colours, the pixmaps, the font, the previous root painter and the
// target window.
#pragma once

#define _CONST_X_STRING 1
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <string>
#include <vector>

#include "x11/session.h"

namespace orbvis {

// The option list handed to the toolkit.
ToolkitOptions x11_options();

// The command line's resources, under the application name `name`, as
// the toolkit would read them (-xrm lines included); `rest`, when given,
// receives the words no option took (argv[0] first).
XrmDatabase command_line_database(int argc, const std::vector<char*>& argv, const char* name,
                                  std::vector<char*>* rest);

// Opens the display and records its facts in the session (its resources
// among them) and the screen's size in `settings`; true when it opened.
// With `display_optional`, a display that cannot be opened leaves the
// resources to the command line (settings_from_command_line) and returns
// false.
bool x11_connect(X11Session& session, Settings& settings, int argc, char** argv,
                 bool display_optional = false);
void settings_from_command_line(ResourceContext& resources, Settings& settings, int argc,
                                const std::vector<char*>& argv);
// Answers -version and -showmarkers when no display can be opened, else
// ends the run with a message naming the display; `progname` heads the
// usage text.
[[noreturn]] void answer_without_display(const std::string& progname, int argc, std::vector<char*> argv);
int pixmap_bits_for_depth(Display* display, int depth);
void x11_alloc_colors(X11Session& session, const Settings& settings);
void x11_make_pixmaps(X11Session& session, const Settings& settings);
// `count` pixmaps of width by height at the screen's depth; a server that
// cannot hold them ends the run with a message.
std::vector<Pixmap> create_pixmaps(const X11Session& session, int width, int height, int count);
XFontStruct* x11_load_font(const X11Session& session, const char* name);
void x11_prepare_root(X11Session& session);
Window find_virtual_root(const X11Session& session);
void x11_create_window(X11Session& session, const Settings& settings);

// Component c (0..255) of a dither colour as a 16-bit XColor component
// through the gamma correction.
unsigned short gamma_component(int c, double gamma);

}  // namespace orbvis
