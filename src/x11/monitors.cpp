/*
 * Reads the root's size and monitors from the server, turns them into the rectangles to draw, and
 * picks out the resources that name one monitor. picture_areas works on the layout that
 * read_desktop_layout returns, without asking the server again, and passes on the monitor names
 * that monitor_resources searches for. The database made there can then go to run_level_entries.
 * Both searches walk a whole database through a callback, which reaches its results through the
 * closure pointer.
 */
#include "x11/monitors.h"

#include <X11/Xatom.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>
#include <cstring>

namespace orbvis {

namespace {

// RandR 1.5 is where monitors came in. libXrandr keeps the extension's
// codes and the server's version with the connection: only the first
// question goes to the server.
bool has_monitors(Display* display) {
  int event_base = 0, error_base = 0, major = 0, minor = 0;
  // The version is asked for only when the extension exists. 1.4 fails the test; 1.5 and 2.0 pass.
  return XRRQueryExtension(display, &event_base, &error_base) && XRRQueryVersion(display, &major, &minor) &&
         (major > 1 || (major == 1 && minor >= 5));
}

}  // namespace

// If the geometry request fails the size stays 0 by 0.
DesktopLayout read_desktop_layout(Display* display, Window root) {
  DesktopLayout layout;
  Window r = 0;
  int x = 0, y = 0;
  unsigned w = 0, h = 0, border = 0, depth = 0;
  if (XGetGeometry(display, root, &r, &x, &y, &w, &h, &border, &depth)) {
    layout.width = static_cast<int>(w);
    layout.height = static_cast<int>(h);
  }
  if (!has_monitors(display)) return layout;
  int count = 0;
  // True asks for active monitors only.
  XRRMonitorInfo* monitors = XRRGetMonitors(display, root, True, &count);
  for (int i = 0; i < count; ++i) {
    MonitorRect m;
    // The name arrives as an atom, and its string is copied before Xlib's memory is freed. Without
    // a string the name stays empty, for which monitor_resources returns null.
    if (char* name = XGetAtomName(display, monitors[i].name)) {
      m.name = name;
      XFree(name);
    }
    m.x = monitors[i].x;
    m.y = monitors[i].y;
    m.width = monitors[i].width;
    m.height = monitors[i].height;
    layout.monitors.push_back(m);
  }
  if (monitors) XRRFreeMonitors(monitors);
  return layout;
}

std::vector<MonitorRect> picture_areas(const DesktopLayout& layout, bool span) {
  std::vector<MonitorRect> areas;
  if (!span) {
    for (const MonitorRect& m : layout.monitors) {
      // Only the part of a monitor that lies on the root can be shown.
      const int x0 = std::max(m.x, 0), y0 = std::max(m.y, 0);
      // On a root 1920 wide, a monitor at x = 1280 with width 1024 ends at min(2304, 1920) = 1920,
      // so its area is 640 wide.
      const int x1 = std::min<long>(static_cast<long>(m.x) + m.width, layout.width);
      const int y1 = std::min<long>(static_cast<long>(m.y) + m.height, layout.height);
      // A monitor wholly off the root has no positive extent left and is dropped.
      if (x1 > x0 && y1 > y0) areas.push_back({m.name, x0, y0, x1 - x0, y1 - y0});
    }
  }
  // The count is taken after clipping, so two monitors with only one on the root also give a
  // single nameless area. With `span` on, the list is still empty here and takes the same way.
  if (areas.size() < 2) areas = {{"", 0, 0, layout.width, layout.height}};
  return areas;
}

namespace {

// `found` stays null until the first XrmQPutResource creates the database, so null means that
// nothing matched.
struct Collect {
  XrmQuark monitor;
  XrmDatabase found = nullptr;
};

Bool collect_entry(XrmDatabase*, XrmBindingList bindings, XrmQuarkList quarks, XrmRepresentation* type,
                   XrmValue* value, XPointer closure) {
  auto* c = reinterpret_cast<Collect*>(closure);
  // The last component is the resource itself; the monitor must stand
  // before it.
  for (int i = 0; quarks[i] != NULLQUARK && quarks[i + 1] != NULLQUARK; ++i)
    if (quarks[i] == c->monitor) {
      // The entry is stored with all its components and bindings, the monitor's name included. One
      // store is enough even if the name occurs twice.
      XrmQPutResource(&c->found, bindings, quarks, *type, value);
      break;
    }
  return False;  // go on with the next entry
}

constexpr const char* run_level_resources[] = {"wait", "neat", "once",  "twopix", "ncolors",  "gamma", "mono",
                                               "font", "fork", "nice",  "root",   "geometry", "span"};

Bool collect_run_level(XrmDatabase*, XrmBindingList bindings, XrmQuarkList quarks, XrmRepresentation*,
                       XrmValue*, XPointer closure) {
  auto* found = reinterpret_cast<std::vector<std::string>*>(closure);
  int last = 0;
  while (quarks[last + 1] != NULLQUARK) ++last;
  if (!is_run_level_resource(XrmQuarkToString(quarks[last]))) return False;
  std::string name;
  for (int i = 0; i <= last; ++i) {
    // bindings[i] stands before component i. A tight binding before the first is not written but a
    // loose one is, so "*M3.wait" keeps its star and "orbvis.M3.wait" gets no leading dot.
    if (i > 0 || bindings[i] == XrmBindLoosely) name += bindings[i] == XrmBindLoosely ? "*" : ".";
    name += XrmQuarkToString(quarks[i]);
  }
  found->push_back(name);
  return False;
}

}  // namespace

// The comparison is exact, case included: "wait" matches and "Wait" does not.
bool is_run_level_resource(const char* resource) {
  for (const char* r : run_level_resources)
    if (std::strcmp(r, resource) == 0) return true;
  return false;
}

std::vector<std::string> run_level_entries(XrmDatabase monitor_database) {
  std::vector<std::string> found;
  // Null is what monitor_resources returns when nothing matched, so its result can be passed on
  // unchecked.
  if (!monitor_database) return found;
  // An empty prefix, for names and classes alike, makes the enumeration cover the entire database.
  XrmQuark none[] = {NULLQUARK};
  XrmEnumerateDatabase(monitor_database, none, none, XrmEnumAllLevels, collect_run_level,
                       reinterpret_cast<XPointer>(&found));
  return found;
}

// `all` is only read; matching entries are copied into a new database.
XrmDatabase monitor_resources(XrmDatabase all, const std::string& monitor) {
  if (!all || monitor.empty()) return nullptr;
  Collect c{XrmStringToQuark(monitor.c_str())};
  XrmQuark none[] = {NULLQUARK};
  XrmEnumerateDatabase(all, none, none, XrmEnumAllLevels, collect_entry, reinterpret_cast<XPointer>(&c));
  return c.found;
}

}  // namespace orbvis
