// The X11 run's one value: the connection, the screen's facts, the GC,
// the allocated colours, the pixmaps, the font, the target window, the
// run of pictures and root mode's frame-to-frame state.
#pragma once

#define _CONST_X_STRING 1
#include <X11/Intrinsic.h>
#include <X11/Xlib.h>

#include <set>
#include <string>
#include <vector>

#include "core/settings.h"
#include "render/dither.h"
#include "render/picture.h"
#include "x11/monitors.h"
#include "x11/resources.h"

namespace orbvis {

// One picture of a root frame: where it goes and the settings it is drawn
// with.
struct MonitorPicture {
  MonitorRect area;
  Settings settings;
  X11Settings x11;
};

// What root mode keeps from frame to frame.
struct DesktopFrames {
  bool started = false;
  bool own_size = false;   // the picture has a size of its own ("size")
  DesktopLayout layout;
  std::vector<MonitorPicture> pictures;
  Pixmap shown[2] = {0, 0};     // root-sized; the second one only with twopix
  int work = 0;                 // index of the one drawn next
  std::vector<Pixmap> retired;  // of an earlier size, freed once the new one shows
  // The monitors' entries of run-level resources warned about: each is
  // said once for the whole run, not at every new layout.
  std::set<std::string> run_level_said;
};

// The toolkit's option list, made from the option table: every word of an
// option with a resource, except the toolkit's own. The entries point into
// the specifiers' texts: a list is moved, never copied.
struct ToolkitOptions {
  std::vector<std::string> specifiers;
  std::vector<XrmOptionDescRec> entries;
  ToolkitOptions() = default;
  ToolkitOptions(ToolkitOptions&&) = default;
  ToolkitOptions& operator=(ToolkitOptions&&) = default;
};

// What the toolkit is handed when the display opens, kept as long as the
// run, since the toolkit may keep pointers into it.
struct ToolkitTables {
  ToolkitOptions options;
  std::vector<std::string> fallback_lines;
  std::vector<const char*> fallback;  // the lines' texts, null-terminated
};

// What an X11 run keeps while it lasts: the resources, the connection,
// the screen's facts, the GC, the allocated colours, the pixmaps, the
// font, the window that shows the picture and the run of pictures. One
// value, handed by reference to every step that draws or talks to the
// server.
struct X11Session {
  ResourceContext resources;  // the run's resources: the toolkit's database, or the command line's
  X11Settings x11;            // the front end's own values of the run
  // The settings as they were before the resources were read: the ground
  // on which the resources of one monitor are read again.
  Settings settings_before_resources;
  X11Settings x11_before_resources;
  Display* display = nullptr;
  int screen = 0;
  Window root = 0;
  Colormap colormap = 0;
  Visual* visual = nullptr;
  int depth = 0;
  unsigned long white = 0, black = 0;
  GC gc = nullptr;
  int bpp = 0;                         // bits per pixel of the pixmap format for depth
  unsigned long marker_pixel = 0;
  std::vector<unsigned long> colour_pixels;  // X pixel of each dither colour
  Pixmap work_pixmap = 0, spare_pixmap = 0;
  XFontStruct* font = nullptr;
  Window target = 0;                   // the window whose background shows the picture
  Dither dither;                       // the dither of the allocated colours, row to row
  PictureRun run;                      // the clock and images of the run's pictures
  DesktopFrames desktop;               // root mode's frames
  ToolkitTables toolkit;
};

}  // namespace orbvis
