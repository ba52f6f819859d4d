// What lasts for the whole run rather than for one picture: the output
// mode and where it goes, the interval and its loop, the process's own
// facts (-fork, -nice, -seed), root mode's desktop and the satellites
// read once. The option table fills them with the rest of the settings;
// a monitor's or an output's picture keeps the run's.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace orbvis {

enum OutputMode : int {
  OutputModeX11 = 0,
  OutputModePPM = 1,
  OutputModeGIF = 2,
  OutputModeTest = 3,
  OutputModePNG = 4,
};

// Where root mode puts the picture (-desktop): chosen when the run
// starts, auto by the session (core/desktop.h), or as asked.
enum DesktopKind : int {
  DesktopAuto = 0,
  DesktopX11 = 1,      // the X11 root window
  DesktopWayland = 2,  // a surface on the background layer of every Wayland output
  // Desktops that draw their background themselves from a picture file
  // named in their own settings.
  DesktopGnome = 3,     // org.gnome.desktop.background
  DesktopPlasma = 4,    // Plasma's shell, by its scripting call
  DesktopXfce = 5,      // xfconf's xfce4-desktop channel
  DesktopCinnamon = 6,  // org.cinnamon.desktop.background
  DesktopMate = 7,      // org.mate.background
};

// The satellites a run draws and looks down from (astro/satellite_catalog.h).
struct SatelliteCatalog;

struct RunSettings {
  OutputMode output_mode = OutputModeX11;
  DesktopKind desktop = DesktopAuto;        // root mode's desktop, as -desktop asks
  int64_t wait = 0;                         // seconds between pictures
  bool neat = false;                        // the interval moves the terminator by about a pixel
  bool fork = false;                        // background after the first picture
  int nice = 0;                             // priority lowered by this much before any picture
  int64_t seed = 0;                         // -seed: the random draws start here (0 .. 2^32-1)
  bool seed_given = false;                  // else they start from the clock and the process id
  std::string satfile;                      // satellite element set files, comma-separated
  // What they give for the satellites a run shows and looks down from
  // (-satellites, -pos sat), read once when the run starts.
  std::shared_ptr<const SatelliteCatalog> satellite_catalog;
  // The file modes (-ppm, -png, -gif, -test) only:
  std::string output_file;                  // -output: the picture goes here, not to stdout
  bool wait_given = false;                  // -wait was given: with output_file, redraw every wait
  int frames = 0;                           // -frames: this many pictures in one run; 0: not given
  int timestep = 0;                         // -timestep: seconds of the Earth's time between them
};

}  // namespace orbvis
