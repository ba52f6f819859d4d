// The row renderer: the picture is built one row at a time from its run
// and dot lists, each pixel classified (space, land,
// water, star, grid dot) and coloured flat or shaded by the Sun, and every
// finished row of 24-bit RGB pixels is handed to the back end's row sink.
#pragma once

#include <array>
#include <cstdint>

#include "core/row_sink.h"
#include "core/settings.h"
#include "render/picture.h"

namespace orbvis {

enum PixelClass : uint8_t {
  PixelSpace = 0,
  PixelLand = 1,
  PixelWater = 2,
  PixelStar = 3,
  PixelGridLand = 4,
  PixelGridWater = 5,
};

// Renders the whole picture, calling `sink` once per row in order.
void render_image(const Settings& settings, const Picture& picture, RowSink sink);

// The worker threads render_image builds the rows of a picture of
// `settings` on (besides the calling thread), for a picture as large as
// the settings say.
int row_workers_of(const Settings& settings);

// Weight sum (8 bits) to class: 0 space, 1..64 water, 65..255 land. The
// disc or map adds 64, land outlines +1 and water outlines -1, so open sea
// sums to 64, land to 65, a lake in land to 64 again.
inline constexpr std::array<uint8_t, 256> sum_to_class = [] {
  std::array<uint8_t, 256> t{};
  t[0] = PixelSpace;
  for (int i = 1; i <= 64; i++) t[i] = PixelWater;
  for (int i = 65; i < 256; i++) t[i] = PixelLand;
  return t;
}();

// How far a reader of the picture's runs or dots has come; only ever
// moves forward.
struct ListCursor {
  int32_t left;  // elements not yet consumed
  int32_t next;  // index of the next element
};
// Cursors over the whole of the picture's runs and dots.
struct ListCursors {
  ListCursor runs, points;
};
ListCursors whole_lists(const Picture& picture);

// The classes of row y into buffer (picture.width bytes): the weights of
// the row's runs added modulo 256, classified, then the row's dots. The
// cursors must stand at the row's first run and dot (rows can then be
// built in any order) and are moved past them.
void fill_class_row(const Picture& picture, uint8_t* buffer, int y, ListCursor& runs,
                    ListCursor& points);
// Cursors standing at the first run and the first dot of row y or later.
ListCursors cursors_at_row(const Picture& picture, int y);

// Flat colours of `width` pixels: space black, land (0, 255, 0), water
// (0, 0, 255), stars and grid dots white.
void flat_colour_row(int width, const uint8_t* classes, uint8_t* row);

}  // namespace orbvis
