#include "output/gif.h"

#include "driver/messages.h"

namespace orbvis {

void write_gif_picture() { issue_fatal("gif output is not available in this build"); }

}  // namespace orbvis
