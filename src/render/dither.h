// Error-diffusion dithers (serpentine Floyd-Steinberg on integers) that
// reduce rendered rows to a small colour map (GIF, X11 with a limited
// palette) or to black and white (X11 monochrome). The error rows and the
// direction of travel carry on from row to row and picture to picture.
#pragma once

#include <cstdint>

namespace orbvis {

// Colour dither.
extern int dither_ncolors;              // entries of the map: 2n + 2, n = (ncolors - 2) / 2
extern uint8_t* dither_colormap;        // dither_ncolors RGB triples
void dither_prepare(int ncolors);
void dither_line(const uint8_t* rgb, uint16_t* out);
void dither_release();

// Monochrome dither: 0 black, 1 white.
void mono_prepare();
void mono_line(const uint8_t* rgb, uint16_t* out);
void mono_release();

}  // namespace orbvis
