/*
 * Answers a request for a PNG picture with a fatal message, producing no image data.
 */
#include "output/png.h"

#include "driver/messages.h"

namespace orbvis {

void write_png_picture() { issue_fatal("png output is not available in this build"); }

}  // namespace orbvis
