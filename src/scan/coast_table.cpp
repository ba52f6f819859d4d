// Placeholder until the generated table lands: no outlines at all.
#include "scan/coast_table.h"

namespace orbvis {

const int16_t coast_table[] = {0};

}  // namespace orbvis
