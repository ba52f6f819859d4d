// Pictures coloured from images of the Earth (-daymap, -nightmap): every
// land and water pixel takes the day image's colour at its latitude and
// longitude, lit as the flat picture's shading lights that pixel, and on
// the night side (and across the terminator, as the shading rises from
// the night to the day brightness) the night image's colour, or the day
// image at the night brightness when there is no night image. Stars and
// grid dots stay white, space black.
//
// The images are read when the first picture needs them and again only
// when the month of "%m" in a name picks another file. Worker threads
// build the rows, each taking the next row into a ring of a few dozen
// rows; the rows still go to the sink one by one, top to bottom, and the
// memory stays the same whatever the picture's height.
#pragma once

#include <cstdint>

#include "render/render.h"
#include "scan/view.h"
#include "texture/texture.h"

namespace orbvis {

// Whether the pictures are coloured from images (a day image is set).
bool surface_maps_on();

// The checks of -daymap and -nightmap against the other settings, once
// they are all read: GIF pictures refuse a day image (their colour table
// holds the flat colours only); a night image without a day image is
// ignored with a warning.
void check_surface_maps();

// Reads the day and night images for the moment of the current picture,
// unless they are held: every image file is read once per run and shared
// by all the pictures (monitors, outputs) that name it, and read again
// only when the month of "%m" picks another file. An image that cannot
// be read is a PictureFailure naming the file and the reason.
void surface_maps_prepare();

// The images of the current picture (null when none), and how many
// images are held: for tests and the benchmark.
const Texture* surface_day_map();
const Texture* surface_night_map();
int surface_images_held();

// What the texture pass of one picture needs besides the row.
struct TextureFrame {
  const Texture* day = nullptr;
  const Texture* night = nullptr;  // null: the dimmed day image
  Projection proj = ProjectionOrthographic;
  ViewVec pole{0, 1, 0};                 // the north pole in view coordinates
  bool shade = false;
  int night_level = 0, day_level = 255;  // the flat shading's night and day brightness
  const double* col_sin = nullptr;       // map projections: sine and cosine of every
  const double* col_cos = nullptr;       // column's view longitude
};

// Overwrites the land and water pixels of row y (already coloured flat or
// shaded from `classes`, which is where their brightness is read) with
// the images' colours.
void texture_row(int y, const uint8_t* classes, uint8_t* row, const TextureFrame& frame);
// The widest lane group of the row kernels, in doubles: the map's column
// tables have this much room past their last column.
inline constexpr int texture_max_lanes = 4;
// texture_row's loop as built for each instruction set (the same results
// from both); texture_row calls the widest the processor has.
void texture_row_plain(int y, const uint8_t* classes, uint8_t* row, const TextureFrame& frame);
void texture_row_avx2(int y, const uint8_t* classes, uint8_t* row, const TextureFrame& frame);

// render_image's road for textured pictures: classes and flat or shaded
// colours row by row as ever, then the images' colours over them.
// inv_x as for shade_row_orthographic (shaded globes only).
void render_textured(RowSink sink, const ViewVec& sun_view, const double* inv_x);

}  // namespace orbvis
