// PNG mode: one picture to standard output as an 8-bit RGB PNG, written
// row by row as the renderer produces it.
#pragma once

namespace orbvis {

void write_png_picture();

}  // namespace orbvis
