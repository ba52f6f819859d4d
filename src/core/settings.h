// The settings of a run as the user gave them (options, resources, and a
// monitor's or an output's own), their enumerations and the defaults. The
// command-line parser (or, in X11 mode, the resource reader) fills one
// value at start-up, which main hands to the output mode; a monitor's or
// an output's picture is drawn from a copy of its own. What a picture
// computes from them (its moment, Sun, viewpoint, view frame) is not here
// but in the values its steps return (render/picture.h).
#pragma once

#include <cstdint>
#include <string>

#include "core/run_settings.h"

namespace orbvis {


enum Projection : int {
  ProjectionOrthographic = 0,
  ProjectionMercator = 1,
  ProjectionCylindrical = 2,
};

enum ViewpointKind : int {
  ViewpointFixed = 0,
  ViewpointSunrel = 1,
  ViewpointOrbit = 2,
  ViewpointRandom = 3,
  ViewpointMoon = 4,
  ViewpointSatellite = 5,
};


// Where the label goes: offsets from the left or right edge and from the
// top or bottom edge, as a geometry's "+x+y", "-x-y" and so on give them.
// The default is "-5-5": the bottom right corner, 5 pixels in.
struct LabelPosition {
  int x = -5, y = -5;
  bool from_left = false, from_top = false;
};

// Angles in degrees, times in seconds since 1970-01-01 00:00:00 UTC.
struct Settings {
  RunSettings run;                          // what lasts for the whole run
  std::string progname;            // invocation name, or the toolkit's application name
  Projection proj = ProjectionOrthographic;
  ViewpointKind viewpoint_kind = ViewpointFixed;
  double view_lat = 0, view_lon = 0;        // centre of the view (fixed, or per picture)
  double sun_rel_lat = 0, sun_rel_lon = 0;  // offset of the viewpoint from the sub-solar point
  double orbit_period = 0;                  // seconds
  double orbit_inclination = 0;             // degrees
  double rot = 0;                           // rotation about the line of sight, -180 .. 360
  bool rot_galactic = false;                // rot follows the galactic rule every picture
  bool track_sun = false;                   // sub-solar point from the time, else fixed by -sunpos
  double sun_lat = 0, sun_lon = 0;          // sub-solar point
  double mag = 0;                           // magnification, > 0
  int wdth = 0, hght = 0;                   // picture size in pixels
  int shift_x = 0, shift_y = 0;             // offset of the picture centre, pixels
  bool shade = false;
  bool label = false;
  bool markers = false;
  std::string markerfile;                   // marker source; empty means the built-in list
  bool stars = false;
  double starfreq = 0;                      // stars per pixel, 0 .. 1
  int bigstars = 0;                         // percent of stars two pixels wide
  bool grid = false;
  int grid1 = 0;                            // grid lines per 90 degrees
  int grid2 = 0;                            // dots per grid spacing
  int day = 0, night = 0, term = 0;         // shading percentages, 0 .. 100
  bool twilight = false;                    // brightness by the Sun's altitude (twilight curve)
  bool twilight_lines = false;              // lines where the Sun stands at 0, -6, -12, -18 degrees
  double gamma = 0;                         // X11 only
  bool twopix = false;                      // X11 only
  int ncolors = 0;                          // 4 .. 1024
  double timewarp = 0;                      // > 0
  int64_t fixed_time = 0;                   // 0: use the clock
  // The file modes only:
  bool moment_fixed = false;                // fixed_time is the moment even when it is 0 (a frame)
  std::string font_pattern;                 // -font: fontconfig pattern; empty: the default
  std::string labelpos;                     // -labelpos: geometry of the label; empty: -5-5
  LabelPosition label_position;             // what labelpos gives
  std::string daymap;                       // image of the Earth by day; empty: flat colours
  std::string nightmap;                     // image of the night side; empty: the dimmed day image
  std::string cloudmap;                    // cloud cover over the day and night images; empty: none
  std::string atmosphere;                  // the globe's glowing rim: "on", "off"; empty: with -daymap
  // Satellites:
  std::string satellites;                   // names or catalogue numbers, comma-separated; "all"
  int sattrack = 0;                         // ground track this many minutes before and after
  bool satfootprint = false;                // the circle from which a satellite is above the horizon
  std::string view_satellite;               // -pos sat,NAME: the name
  // Screen pixels per point of the markers and the label: 1 in files and
  // on X11, the output's scale on Wayland (text, dots and offsets grow
  // with it, so that they look the same size on every output).
  double overlay_scale = 1;
};

// Every setting at its default.
Settings default_settings();

// The checks of -daymap and -nightmap against the other settings, once
// they are all read: GIF pictures refuse a day image (their colour table
// holds the flat colours only); a night image without a day image is
// ignored with a warning.
void check_surface_maps(Settings& settings);

// The largest picture side each output can hold. Files are drawn one row
// at a time, so their bound only keeps a few rows and the per-row lists of
// the scan conversion within reach of any machine (and is where libpng's
// readers stop by default); GIF stores its sides in 16 bits; an X server
// makes no pixmap side longer than 32767.
inline constexpr int max_file_side = 1000000;
inline constexpr int max_gif_side = 65535;
inline constexpr int max_x11_side = 32767;

// Ends the run, before any work is done, when wdth or hght is larger than
// `max_side`: "picture size must be at most <max_side> by <max_side>
// <where>", where is e.g. "with PPM output".
void refuse_size_above(const Settings& settings, int max_side, const char* where);

}  // namespace orbvis
