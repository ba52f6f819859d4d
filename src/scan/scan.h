// Scan conversion: once per picture the coastline table, seen through the
// picture's view, becomes a list of weighted horizontal pixel runs. The
// globe's disc (or the map's rectangle) weighs 64, every land outline +1
// and every water outline -1 over its interior; the renderer classifies a
// pixel by the sum of the weights that cover it. Outlines that leave the
// visible area are closed along the horizon (orthographic) or along the
// map's border (Mercator, cylindrical).
#pragma once

#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "scan/coast_table.h"
#include "scan/view.h"

namespace orbvis {

// One run of pixels in one row; columns are inclusive and inside the picture.
struct ScanRun {
  int32_t row;        // 0 = top
  int32_t first_col;  // >= 0
  int32_t last_col;   // <= wdth - 1, >= first_col
  int32_t weight;     // 64 background, else the outline's surface code
};

// How build_scan_runs finds its coastlines. The defaults draw the
// program's pictures; tests point the table elsewhere, fix a level of
// detail or turn the culling off to compare.
struct ScanOptions {
  // The coastline table walked at level 0 (coast_table unless a test
  // hands in its own; a table of the test's own is always drawn at level 0).
  const int16_t* table = coast_table;
  // Level of detail of the coastlines: -1 picks it from the picture's
  // pixel size; tests may fix one (0 .. 3).
  int level = -1;
  // Whether pieces of outlines the picture cannot show are skipped.
  bool culling = true;
  // Threads that share the outlines of the built-in table: 0 as many as
  // the picture's size pays for, 1 one (the calling thread).
  int threads = 0;
};

// The Earth's mean radius, which turns a pixel's size on the unit globe
// into kilometres for the choice of the level.
inline constexpr double earth_radius_km = 6371.0;

// The runs of a picture of these settings seen through `view`, sorted by
// row (order within a row unspecified). They are made in `storage`, whose
// elements are dropped: a run of pictures hands back the last picture's
// list, so that the next one needs no new memory.
std::vector<ScanRun> build_scan_runs(const Settings& settings, const ViewFrame& view,
                                     const ScanOptions& options = {},
                                     std::vector<ScanRun> storage = {});

// The threads build_scan_runs shares a whole globe's or map's outlines
// between (the calling thread among them) for a picture of `settings`:
// 1 below a size where sharing pays; zoomed views take 1 whatever this says.
int scan_threads_for(const Settings& settings, const ScanOptions& options = {});

}  // namespace orbvis
