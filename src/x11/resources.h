// Settings of the X11 mode from the X resource database: the fallback
// resource lines, the typed getters (string, boolean) with their
// messages, the X11-only settings, and the one read of every setting
// with its checks that runs right after the toolkit is up.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "core/settings.h"

namespace orbvis {

// The resource lines used when no application-defaults file for the class
// exists, made from the option table's defaults.
std::vector<std::string> fallback_resources();

// Full resource names (application name or class, ".", part) are composed
// in buffers of this size, terminator included.
inline constexpr int resource_name_buffer_size = 1024;
// The longest boolean value that can still be one of the six words.
inline constexpr int bool_value_max = 99;

// Where the getters look a resource up, and the facts of the screen that
// the settings read from it depend on: one value per reading (the run's,
// or that of one monitor's or output's picture).
struct ResourceContext {
  XrmDatabase database = nullptr;
  // The application's name and class the names are looked up under; the
  // messages about resources name the application by `name`, which is the
  // settings' progname.
  std::string name;
  std::string app_class = "Orbvis";
  // While `monitor_database` is set, the getters look first for
  // "<name>.<monitor>.<instance>" (class "<Class>.Monitor.<Class>") in it,
  // the resources that name that monitor, and then as usual.
  std::string monitor;
  XrmDatabase monitor_database = nullptr;
  // The default screen's, recorded by the display set-up before the
  // settings are read (0 by 0 at depth 24 without a display).
  int screen_width = 0, screen_height = 0, screen_depth = 0;
};

// Bits of `label_anchor`.
enum LabelAnchor : int {
  LabelFromLeft = 1,  // label_x counts from the left edge, else from the right
  LabelFromTop = 2,   // label_y counts from the top edge, else from the bottom
};

// The settings only the X11 front end has.
struct X11Settings {
  bool root = false;           // draw into the (virtual) root window
  bool once = false;           // one picture, then stop
  bool mono = false;           // black and white output
  bool span = false;           // one picture over the whole root, whatever its monitors
  std::string font;            // label font; empty when no resource names one
  bool x_win_pos_set = false;  // the geometry gave both offsets
  int x_win_x = 0, x_win_y = 0;
  int x_win_gravity = 0;       // 0 or NorthWest/NorthEast/SouthWest/SouthEastGravity
  int label_x = 0, label_y = 0;
  int label_anchor = 0;        // LabelAnchor bits
};

// Destroys the database it names when it goes, however its scope is left
// (a fatal message unwinds to main).
struct DatabaseGuard {
  XrmDatabase& db;
  ~DatabaseGuard() {
    if (db) XrmDestroyDatabase(db);
  }
};

// The value of a resource, or null when it is absent (or when its full
// name does not fit the name buffers: that is reported on standard error).
std::unique_ptr<char[]> res_get_string(const ResourceContext& r, const char* instance, const char* cls);
// "on", "true", "yes" / "off", "false", "no" in any letter case; absent
// or anything else gives false (the latter after a message).
bool res_get_bool(const ResourceContext& r, const char* instance, const char* cls);
// Numbers are read by the option table's rule (the command line's), so
// there is no getter of their own.

// Reads and checks every setting from the resources into `settings` and
// `x11`, over what they hold, in a fixed order.
void x11_load_settings(const ResourceContext& r, Settings& settings, X11Settings& x11);
// The label position from "labelpos" (a geometry of two offsets).
void read_label_position(const ResourceContext& r, X11Settings& x11);
// Root or own window, and the window's size and position from "geometry".
void read_root_and_geometry(const ResourceContext& r, Settings& settings, X11Settings& x11);

}  // namespace orbvis
