// One picture from the settings to its rows, the same in every output
// mode: the moment and the positions, the view, the scan runs and the
// dots, then the rows, each handed to the back end as soon as it is made.
// Each step takes the values it needs and returns what it makes; the
// back ends (the file writers, the X11 frame) only consume rows.
#pragma once

#include <functional>
#include <vector>

#include "astro/positions.h"
#include "core/row_sink.h"
#include "core/settings.h"
#include "markers/markers.h"
#include "render/row_bands.h"
#include "render/textured.h"
#include "scan/dots.h"
#include "scan/scan.h"
#include "scan/view.h"
#include "text/font.h"

namespace orbvis {

// What one picture computes before its rows.
struct Picture {
  int width = 0, height = 0;  // pixels
  Positions positions;
  ViewFrame view{};
  std::vector<ScanRun> runs;    // sorted by row
  std::vector<ScanPoint> dots;  // sorted by row
  // The day and night images, when the picture is coloured from them.
  const Texture* day_map = nullptr;
  const Texture* night_map = nullptr;
  const Texture* cloud_map = nullptr;
  // The run's memory for the bands of the rows (null: the picture's own).
  RowRing* ring = nullptr;
};

// What lasts from one picture of a run to the next: the clock (the time
// warp's origin) and the images read.
struct PictureRun {
  PictureClock clock;
  SurfaceMaps maps;
  ScanOptions scan;  // how the coastlines are found (the benchmark compares)
  // The last picture's lists, handed back by render_picture: the next
  // picture is made in them, without new memory for lists of a like size.
  std::vector<ScanRun> spare_runs;
  std::vector<ScanPoint> spare_dots;
  // The memory of the last picture's bands, for the next picture's.
  RowRing ring;
  // The marker list, read again for every picture that shows markers
  // (an unchanged file is not read twice).
  MarkerList markers;
  // The font of the markers and the label, opened once for the run.
  TextFont font;
};

// The steps before the rows: the positions (picture_positions), the view
// frame, the scan runs and the dots, in that order (the dots use the
// random generator after the positions), and the day and night images of
// the picture's month. An image that cannot be read stops the run.
Picture make_picture(const Settings& settings, PictureRun& run);

// A back end's part in one picture. `overlay`, when given, runs first
// once the picture's positions, runs and dots are ready: it lays out what
// is drawn over the picture (the file modes' markers and label) and
// returns the sink through which the rows reach `row`. `begin` runs next,
// before the first row (a header, per-picture buffers); `row` takes every
// row, top first; `end` runs after the last row. Any of begin, end and
// overlay may be empty.
struct PictureSink {
  std::function<void(const Picture&)> begin;
  RowSink row;
  std::function<void(const Picture&)> end;
  std::function<RowSink(RowSink row, const Picture& picture)> overlay = nullptr;
};

// make_picture, sink.overlay, sink.begin, every row (render_image) through
// the overlay's sink or sink.row, sink.end.
void render_picture(const Settings& settings, PictureRun& run, const PictureSink& sink);

// The images a picture of `settings` needs, read now into the run (the
// positions of its moment first, which pick the month): for a back end
// that must know that its pictures can be made before it changes what is
// shown. A PictureFailure when an image cannot be read.
void picture_images_prepare(const Settings& settings, PictureRun& run);

// The images a picture of the current settings needs, read now (the
// positions of its moment first, which pick the month): for a back end
// that must know that its pictures can be made before it changes what is
// shown. A PictureFailure when an image cannot be read.
void picture_images_prepare();

}  // namespace orbvis
