// The desktop's layout: the root window's size and the RandR monitors
// cut out of it, the rectangles that get a picture of their own, and the
// resources given for one monitor by its name.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <string>
#include <vector>

namespace orbvis {

struct MonitorRect {
  std::string name;  // RandR name; empty for the whole root
  int x = 0, y = 0, width = 0, height = 0;
  bool operator==(const MonitorRect&) const = default;
};

struct DesktopLayout {
  int width = 0, height = 0;          // of the root window
  std::vector<MonitorRect> monitors;  // in the server's order; none without RandR 1.5
  bool operator==(const DesktopLayout&) const = default;
};

// The root's current size and its monitors, read afresh from the server.
DesktopLayout read_desktop_layout(Display* display, Window root);

// Where the pictures go: one per monitor, clipped to the root, when at
// least two monitors show part of the root and `span` is off; otherwise
// one over the whole root, with an empty name.
std::vector<MonitorRect> picture_areas(const DesktopLayout& layout, bool span);

// The entries of `all` that name `monitor` in some component before the
// last (such as "orbvis.HDMI-1.proj"), as a database of their own; null
// when there are none. The caller destroys it.
XrmDatabase monitor_resources(XrmDatabase all, const std::string& monitor);

// The resources of the whole run, which no monitor can have a value of
// its own for (the manual lists them): wait, neat, once, twopix, ...
bool is_run_level_resource(const char* resource);

// The entries of a monitor's database (as monitor_resources makes it)
// that set a resource of the whole run, as they were written
// ("orbvis.M3.wait").
std::vector<std::string> run_level_entries(XrmDatabase monitor_database);

}  // namespace orbvis
