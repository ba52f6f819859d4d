// The moments the program can show: the range of the calendar conversion,
// 1583-01-01 00:00:00 UTC (the first full Gregorian year) to 9999-12-31
// 23:59:59 UTC, in signed seconds since 1970-01-01 00:00:00 UTC. The
// command line, the X resources and the time warp all keep to it.
#pragma once

#include <cstdint>

namespace orbvis {

inline constexpr int64_t earliest_supported_time = -12212553600;
inline constexpr int64_t latest_supported_time = 253402300799;

}  // namespace orbvis
