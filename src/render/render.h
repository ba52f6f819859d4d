// The row renderer and the shading model: the picture is built one row at
// a time from the run and dot lists, each pixel classified (space, land,
// water, star, grid dot) and coloured flat or shaded by the Sun, and every
// finished row of 24-bit RGB pixels is handed to the back end's row sink.
#pragma once

#include <cstdint>

#include "core/row_sink.h"

namespace orbvis {

enum PixelClass : uint8_t {
  PixelSpace = 0,
  PixelLand = 1,
  PixelWater = 2,
  PixelStar = 3,
  PixelGridLand = 4,
  PixelGridWater = 5,
};

// Renders the whole picture, calling `sink` once per row in order. Needs
// update_positions, build_scan_runs and build_scan_points first, as
// render_picture (picture.h) runs them.
void render_image(RowSink sink);

// Weight sum (8 bits) to class: 0 space, 1..64 water, 65..255 land. The
// disc or map adds 64, land outlines +1 and water outlines -1, so open sea
// sums to 64, land to 65, a lake in land to 64 again. Filled by
// render_image at the start of every picture.
extern uint8_t sum_to_class[256];

// How far render_image has read a list; only ever moves forward.
struct ListCursor {
  int32_t left;  // elements not yet consumed
  int32_t next;  // index of the next element
};
extern ListCursor run_cursor;    // over scanrun_list
extern ListCursor point_cursor;  // over scanpoint_list

// Sets both cursors to the whole of their lists and fills sum_to_class.
void render_reset_lists();

// The classes of row y into buffer (wdth bytes): the weights of the row's
// runs added modulo 256, classified, then the row's dots.
void fill_class_row(uint8_t* buffer, int y);
// The same with cursors of the caller's own, which must stand at the
// row's first run and dot (rows can then be built in any order).
void fill_class_row(uint8_t* buffer, int y, ListCursor& runs, ListCursor& points);

// Flat colours: space black, land (0, 255, 0), water (0, 0, 255), stars
// and grid dots white.
void flat_colour_row(const uint8_t* classes, uint8_t* row);

}  // namespace orbvis
