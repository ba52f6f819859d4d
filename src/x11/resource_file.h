// The resources that need no X server: the user's resource file
// ($XDG_CONFIG_HOME/orbvis/resources), the fallback lines and the command
// line with its -xrm lines, read with Xlib's resource manager alone (it
// needs no display). A Wayland desktop takes all its settings from them,
// and the settings of each output by its name, as the RandR monitors do;
// on X11 the same file is merged under the server's resources.
#pragma once

#include <X11/Xlib.h>
#include <X11/Xresource.h>

#include <string>
#include <vector>

#include "core/settings.h"

namespace orbvis {

// $XDG_CONFIG_HOME/orbvis/resources, or ~/.config/orbvis/resources when
// XDG_CONFIG_HOME is unset or empty (the XDG rule); empty when HOME is
// not set either.
std::string resource_file_path();

// The fallback lines, the resource file over them and the command line
// (with its -xrm lines) over both, under the application name `name`;
// `rest`, when given, receives the words no option took (argv[0] first).
XrmDatabase offline_resources(int argc, char** argv, const std::string& name, std::vector<char*>* rest);

// What root mode's choice of desktop reads before any display is open:
// the desktop resource, root or own window, and whether the command line
// names an X display (-display, or a display resource in -xrm).
struct StartupResources {
  std::string desktop;  // empty when no resource names one
  bool root = true;
  bool display_given = false;
};
StartupResources read_startup_resources(int argc, char** argv);

// Fills `settings` (and the X11 front end's own values) from the fallback
// lines, the resource file over them and the command line over both, with
// the same checks and messages as on a display; a word the table does not
// know ends the run with the usage text. The markers and the label are
// then drawn with the files' text: the label position and a font other
// than the X default go where PNG and PPM pictures keep them.
void load_settings_without_display(int argc, char** argv);

// The settings of the picture on the output `name` (such as "DP-1"): those
// read at start-up, read again where the resources name the output
// ("orbvis.DP-1.proj: merc"), as for a RandR monitor. What belongs to the
// run (the interval, -fork, -nice, -once, the satellites read) stays the
// run's. Asked while `settings` holds the run's.
Settings output_settings(const std::string& name);

// X11: the resource file merged into `db` (the toolkit's database of
// `display`) under the server's resources and the command line: its lines
// win over the fallback lines only. Nothing changes when there is no file.
void merge_resource_file(XrmDatabase& db, Display* display, int argc, char** argv);

}  // namespace orbvis
