// GIF mode: one picture to standard output as a GIF87a image, each row
// dithered to the colour map and LZW-encoded as soon as it is rendered.
#pragma once

namespace orbvis {

void write_gif_picture();

}  // namespace orbvis
