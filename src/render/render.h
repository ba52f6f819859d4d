// The row renderer and the shading model: the picture is built one row at
// a time from the run and dot lists, each pixel classified (space, land,
// water, star, grid dot) and coloured flat or shaded by the Sun, and every
// finished row of 24-bit RGB pixels is handed to the back end's row sink.
#pragma once

#include <cstdint>

namespace orbvis {

enum PixelClass : uint8_t {
  PixelSpace = 0,
  PixelLand = 1,
  PixelWater = 2,
  PixelStar = 3,
  PixelGridLand = 4,
  PixelGridWater = 5,
};

// Receives one row of wdth RGB triples, top row first; must use or copy
// it before returning. The result is ignored.
using RowSink = int (*)(const uint8_t* row);

// Renders the whole picture, calling `sink` once per row in order. Needs
// update_positions, build_scan_runs and build_scan_points first.
void render_image(RowSink sink);

}  // namespace orbvis
