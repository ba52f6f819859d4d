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

namespace orbvis {

// One run of pixels in one row; columns are inclusive and inside the picture.
struct ScanRun {
  int32_t row;        // 0 = top
  int32_t first_col;  // >= 0
  int32_t last_col;   // <= wdth - 1, >= first_col
  int32_t weight;     // 64 background, else the outline's surface code
};

// The picture's runs, sorted by row (order within a row unspecified).
extern std::vector<ScanRun> scanrun_list;

// The coastline table that build_scan_runs walks (coast_table unless a
// test points it elsewhere).
extern const int16_t* scan_table;

// Level of detail of the coastlines: -1 (the default) picks it from the
// picture's pixel size; tests may fix one (0 .. 3).
extern int scan_level;
// Whether pieces of outlines the picture cannot show are skipped; tests
// turn it off to compare.
extern bool scan_culling;

// The Earth's mean radius, which turns a pixel's size on the unit globe
// into kilometres for the choice of the level.
inline constexpr double earth_radius_km = 6371.0;

// Sets up `view_frame` and fills `scanrun_list` for this picture.
void build_scan_runs();

}  // namespace orbvis
