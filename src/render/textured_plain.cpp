// The textured row kernel in two-double lanes, the baseline of every
// 64-bit processor.
#define TEXTURE_LANES 2
#include "render/textured_kernel.h"

namespace orbvis {

void texture_row_plain(int y, const uint8_t* classes, uint8_t* row, const TextureFrame& frame) {
  texture_row_lanes(y, classes, row, frame);
}

}  // namespace orbvis
