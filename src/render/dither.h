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
extern uint8_t* level;                  // per entry: its one non-zero channel (0 black, 255 white)
extern uint16_t green_index[256];       // green value -> nearest green entry (0 = black)
extern uint16_t blue_index[256];        // blue value -> nearest blue entry (0 = black)
// Builds the map for `ncolors` and zeroed error rows of settings.wdth
// cells; the next row runs left to right.
void dither_prepare(int ncolors);
// rgb: wdth RGB triples; out: wdth map indices.
void dither_line(const uint8_t* rgb, uint16_t* out);
void dither_release();

// Gives the error rows of whichever dither was prepared last `columns`
// cells, zeroed, when they have another number, so that pictures of
// several widths can follow one another; rows of that width stay as
// they are.
void dither_set_columns(int columns);

// Monochrome dither: 0 black, 1 white. mono_prepare seeds the first row's
// errors with noise drawn from random(); mono_line uses `out` as scratch.
void mono_prepare();
void mono_line(const uint8_t* rgb, uint16_t* out);
void mono_release();

}  // namespace orbvis
