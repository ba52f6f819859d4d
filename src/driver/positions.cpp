/*
 * Holds the start time and the replaceable clock, which reads the system time by default.
 */
#include "driver/positions.h"

#include <ctime>

namespace orbvis {

namespace {
int64_t system_clock_seconds() { return static_cast<int64_t>(std::time(nullptr)); }
}  // namespace

int64_t start_time = 0;
ClockFunction positions_clock = system_clock_seconds;

void update_positions() {}

}  // namespace orbvis
