// One picture from the settings to its rows, the same in every output
// mode: the moment and the positions, the scan runs and the dots, then
// the rows, each handed to the back end as soon as it is made. The back
// ends (the file writers, the X11 frame) only consume rows.
#pragma once

#include <functional>

#include "render/render.h"

namespace orbvis {

// A back end's part in one picture. `overlay`, when given, runs first
// once the picture's positions, runs and dots are ready: it lays out what
// is drawn over the picture (the file modes' markers and label) and
// returns the sink through which the rows reach `row`. `begin` runs next,
// before the first row (a header, per-picture buffers); `row` takes every
// row, top first; `end` runs after the last row. Any of begin, end and
// overlay may be empty.
struct PictureSink {
  std::function<void()> begin;
  RowSink row;
  std::function<void()> end;
  std::function<RowSink(RowSink row)> overlay = nullptr;
};

// update_positions, build_scan_runs, build_scan_points, sink.overlay,
// sink.begin, every row through the overlay's sink or sink.row, sink.end.
void render_picture(const PictureSink& sink);

// The images a picture of the current settings needs, read now (the
// positions of its moment first, which pick the month): for a back end
// that must know that its pictures can be made before it changes what is
// shown. A PictureFailure when an image cannot be read.
void picture_images_prepare();

}  // namespace orbvis
