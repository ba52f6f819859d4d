// Starts the back end that `settings.output_mode` selects: one picture to
// standard output (PPM, PNG, GIF) or to the -output file (there, with
// -wait, one every interval), nothing (test mode), or the X11 refresh loop
// with its interval timer; first the priority is lowered by -nice.
#pragma once

namespace orbvis {

void dispatch_output();

}  // namespace orbvis
