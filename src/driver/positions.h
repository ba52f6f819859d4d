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

}  // namespace orbvis
