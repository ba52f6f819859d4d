// What every run does once its settings are read, before its first
// picture, in the file modes and on a screen alike.
#pragma once

#include "core/settings.h"

namespace orbvis {

// Reads the satellite files (once for the whole run) and seeds the random
// numbers: -seed's, or else one from the clock and the process id.
void start_run(Settings& settings);

}  // namespace orbvis
