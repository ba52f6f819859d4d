// The row-colouring kernels in plain C++, for every processor.
#include "render/shade_lanes_plain.h"

namespace orbvis {

const ShadeKernels shade_kernels_plain = kernels_of<plain::Set>();

}  // namespace orbvis
