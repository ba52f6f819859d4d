// Starts the back end that the run's output mode selects: one picture to
// standard output (PPM, PNG, GIF) or to the -output file (there, with
// -wait, one every interval), nothing (test mode), or the X11 refresh loop
// with its interval timer; first the priority is lowered by -nice.
#pragma once

#include "core/settings.h"

namespace orbvis {

void dispatch_output(const Settings& settings);

}  // namespace orbvis
