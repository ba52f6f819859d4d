// The moment, the Sun's point and the viewpoint of every picture: called
// once per picture before scan conversion, it sets `current_time`,
// `sun_lat`/`sun_lon`, `view_lat`/`view_lon` and (galactic rule) `rot`.
#pragma once

#include <cstdint>

namespace orbvis {

// Clock reading at the first picture, origin of the time warp; 0 = not yet.
extern int64_t start_time;

// The clock read for each picture, in whole seconds since 1970-01-01 UTC.
// Tests replace it to run the time warp without sleeping.
using ClockFunction = int64_t (*)();
extern ClockFunction positions_clock;

void update_positions();

// The latitude and longitude, degrees, of the direction (px, py, pz), py
// along the polar axis and pz toward longitude 0: the last step of the
// random viewpoint. Longitude 0 on the polar axis itself. The sample must
// not be the zero vector.
void random_point_lat_lon(double px, double py, double pz, double& lat_out, double& lon_out);

}  // namespace orbvis
