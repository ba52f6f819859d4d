#include "output/ppm.h"

#include "driver/messages.h"

namespace orbvis {

void write_ppm_picture() { issue_fatal("ppm output is not available in this build"); }

}  // namespace orbvis
