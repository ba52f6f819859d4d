// The row-colouring kernels two doubles at a time, for x86-64 (built with
// -msse2, which every x86-64 processor has).
#if defined(__x86_64__)
#include "render/shade_lanes_sse2.h"

namespace orbvis {

const ShadeKernels shade_kernels_sse2 = kernels_of<sse2::Set>();

}  // namespace orbvis
#endif
