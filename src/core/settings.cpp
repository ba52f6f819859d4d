#include "core/settings.h"

namespace orbvis {

Settings settings;

void apply_defaults() {
  settings = Settings{};
  settings.output_mode = OutputModeX11;
  settings.proj = ProjectionOrthographic;
  settings.viewpoint_kind = ViewpointSunrel;
  settings.sun_rel_lat = 0.0;
  settings.sun_rel_lon = 0.0;
  settings.rot = 0.0;
  settings.rot_galactic = 0;
  settings.track_sun = 1;
  settings.mag = 1.0;
  settings.wdth = 512;
  settings.hght = 512;
  settings.shift_x = 0;
  settings.shift_y = 0;
  settings.shade = 1;
  settings.label = 0;
  settings.markers = 1;
  settings.stars = 1;
  settings.starfreq = 0.002;
  settings.bigstars = 0;
  settings.grid = 0;
  settings.grid1 = 6;
  settings.grid2 = 15;
  settings.day = 100;
  settings.night = 5;
  settings.term = 1;
  settings.gamma = 1.0;
  settings.twopix = 1;
  settings.ncolors = 64;
  settings.wait = 300;
  settings.neat = 0;
  settings.timewarp = 1.0;
  settings.fixed_time = 0;
  settings.fork = 0;
  settings.nice = 0;
}

}  // namespace orbvis
