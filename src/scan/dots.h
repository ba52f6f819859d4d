// Single-pixel dots of a picture: stars scattered over the whole picture
// (shown only on space) and the points of the latitude/longitude grid
// (shown only on land and water).
#pragma once

#include <cstdint>
#include <vector>

#include "core/settings.h"
#include "scan/view.h"

namespace orbvis {

enum ScanPointKind : uint8_t { ScanPointStar = 0, ScanPointGrid = 1 };

struct ScanPoint {
  int32_t col;   // 0 .. wdth - 1
  int32_t row;   // 0 .. hght - 1
  uint8_t kind;  // ScanPointKind
};

// The dots of a picture of these settings seen through `view`, sorted by
// row. The stars draw from random(), after the positions' draws.
// They are made in `storage`, as build_scan_runs makes its runs.
std::vector<ScanPoint> build_scan_points(const Settings& settings, const ViewFrame& view,
                                         std::vector<ScanPoint> storage = {});

}  // namespace orbvis
