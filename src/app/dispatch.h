// Starts the back end that the run's output mode selects: one picture to
// standard output (PPM, PNG, GIF) or to the -output file (there, with
// -wait, one every interval) or nothing (test mode); first the priority
// is lowered by -nice. The screens are drawn by the screen modes' module
// (app/screen_modes.h). The run's last step: the process ends after it.
#pragma once

#include "core/settings.h"

namespace orbvis {

void dispatch_output(const Settings& settings);

}  // namespace orbvis
