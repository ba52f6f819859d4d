#include "render/render.h"

namespace orbvis {

void render_image(RowSink) {}

}  // namespace orbvis
