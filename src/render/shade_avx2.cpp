// The row-colouring kernels four doubles at a time, for x86-64 processors
// with AVX2 (built with -mavx2; shade.cpp uses them only where the
// processor has it).
#if defined(__x86_64__)
#include "render/shade_lanes_avx2.h"

namespace orbvis {

const ShadeKernels shade_kernels_avx2 = kernels_of<avx2::Set>();

}  // namespace orbvis
#endif
