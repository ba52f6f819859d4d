// Starts the back end that `settings.output_mode` selects: one picture to
// standard output (PPM, PNG, GIF), nothing (test mode), or the X11
// refresh loop with its interval timer.
#pragma once

namespace orbvis {

void dispatch_output();

}  // namespace orbvis
