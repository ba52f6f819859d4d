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
#include "x11/resources.h"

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

// What the resources without a display give besides the settings, kept
// for the run: the resources themselves (the database is this value's own),
// the ground they were read on, and the front end's own values (-once).
struct OfflineResources {
  ResourceContext context;
  Settings settings_before;  // before any resource was read
  X11Settings x11_before;
  X11Settings x11;

  OfflineResources() = default;
  OfflineResources(OfflineResources&& other) noexcept;
  OfflineResources& operator=(OfflineResources&& other) noexcept;
  OfflineResources(const OfflineResources&) = delete;
  OfflineResources& operator=(const OfflineResources&) = delete;
  ~OfflineResources();
};

// Fills `settings` (which holds the defaults and the program's name) from
// the fallback lines, the resource file over them and the command line
// over both, with the same checks and messages as on a display; a word
// the table does not know ends the run with the usage text. The markers
// and the label are then drawn with the files' text: the label position
// and a font other than the X default go where PNG and PPM pictures keep
// them.
OfflineResources load_settings_without_display(Settings& settings, int argc, char** argv);

// The settings of the picture on the output `name` (such as "DP-1"): the
// run's, or where the resources name the output ("orbvis.DP-1.proj:
// merc"), those resources read again over the ground the run's were read
// on, as for a RandR monitor. What belongs to the run (the interval,
// -fork, -nice, the satellites read, the time warp) stays the run's.
Settings output_settings(const OfflineResources& resources, const Settings& run, const std::string& name);

// X11: the resource file merged into `db` (the toolkit's database of
// `display`) under the server's resources and the command line (read
// under the application name `name`): its lines win over the fallback
// lines only. Nothing changes when there is no file.
void merge_resource_file(XrmDatabase& db, Display* display, const std::string& name, int argc,
                         char** argv);

}  // namespace orbvis
