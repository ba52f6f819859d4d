// The twilight lines (-twilightlines): thin lines over the land and water
// where the Sun stands at 0, -6, -12 and -18 degrees, drawn into a row
// already coloured. A pixel is on a line when the Sun's altitude there
// and at the pixel to its right or below it lie on either side of the
// line's altitude, so a line is one or two pixels wide and runs within a
// pixel of the exact contour. The Sun's altitude is taken at the same
// points of the pixels as the shading takes it.
#pragma once

#include <cstdint>

#include "render/shade.h"
#include "scan/view.h"

namespace orbvis {

// The sine of the Sun's altitude at the pixel (x, y) of the picture
// `shade` was set up for (its view and its Sun), in projection proj;
// columns and rows beyond the picture's are allowed. On the globe, a point
// off the disc is taken on its rim.
double sun_sine_at(const ShadeSetup& shade, Projection proj, int x, int y);

// Draws the lines into row y (RGB triples) over its land and water pixels
// (classes as the row's).
void twilight_lines_row(const ShadeSetup& shade, Projection proj, int y, const uint8_t* classes,
                        uint8_t* row);

}  // namespace orbvis
