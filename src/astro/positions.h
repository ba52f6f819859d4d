// The moment, the Sun's point and the viewpoint of every picture: worked
// out once per picture, before scan conversion, from the settings and the
// run's clock, and handed on as a value to every later step.
#pragma once

#include <cstdint>

#include "core/settings.h"

namespace orbvis {

// What one picture shows. Angles in degrees, the time in seconds since
// 1970-01-01 00:00:00 UTC.
struct Positions {
  int64_t time = 0;                   // the moment shown
  double sun_lat = 0, sun_lon = 0;    // the point under the Sun
  double view_lat = 0, view_lon = 0;  // the centre of the view
  double rot = 0;                     // rotation about the line of sight
};

// The clock read for each picture, in whole seconds since 1970-01-01 UTC.
using ClockFunction = int64_t (*)();
int64_t system_clock_seconds();

// The clock of one run of pictures, and what its pictures remember from
// one to the next. Tests hand in a clock of their own to run the time
// warp without sleeping.
struct PictureClock {
  ClockFunction read = system_clock_seconds;
  int64_t start_time = 0;  // reading at the first picture, origin of the time warp; 0 = not yet
  // The last viewpoint the satellite of -pos sat gave: where the model
  // gives none, the view stays there.
  bool have_satellite_view = false;
  double satellite_view_lat = 0, satellite_view_lon = 0;
};

// The positions as the settings give them, before any is worked out: the
// fixed time, the -sunpos point, the fixed viewpoint and the rotation.
Positions given_positions(const Settings& settings);

// This picture's positions: the time (the fixed time, or the clock, warped
// from the first picture's reading), the Sun's point (tracked unless
// -sunpos fixed it), the viewpoint of the viewpoint kind and (galactic
// rule) the rotation. The random viewpoint draws from random().
Positions picture_positions(const Settings& settings, PictureClock& clock);

// The latitude and longitude, degrees, of the direction (px, py, pz), py
// along the polar axis and pz toward longitude 0: the last step of the
// random viewpoint. Longitude 0 on the polar axis itself. The sample must
// not be the zero vector.
void random_point_lat_lon(double px, double py, double pz, double& lat_out, double& lon_out);

}  // namespace orbvis
