// Starts the back end that `settings.output_mode` selects: one picture to
// standard output (PPM, PNG, GIF), nothing (test mode), or the X11
// refresh loop with its interval timer.
#pragma once

#include <cstdint>

namespace orbvis {

// The X11 refresh interval in hundredths of a second, from `wait` or,
// with `neat`, from the picture size and the time warp; saturates rather
// than overflowing.
int64_t refresh_interval_hundredths();

void dispatch_output();

}  // namespace orbvis
