// The textured row kernel in four-double lanes, for processors with AVX2;
// built with -mavx2 (and without fused multiply-add) on x86-64 only.
#if defined(__x86_64__) && !defined(__AVX2__)
#error "textured_avx2.cpp must be built with -mavx2"
#endif
#define TEXTURE_LANES 4
#include "render/textured_kernel.h"

namespace orbvis {

void texture_row_avx2(int y, const uint8_t* classes, uint8_t* row, const TextureFrame& frame) {
#if defined(__x86_64__)
  texture_row_lanes(y, classes, row, frame);
#else
  texture_row_plain(y, classes, row, frame);
#endif
}

}  // namespace orbvis
