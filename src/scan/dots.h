// Single-pixel dots of a picture: stars scattered over the whole picture
// (shown only on space) and the points of the latitude/longitude grid
// (shown only on land and water).
#pragma once

#include <cstdint>
#include <vector>

namespace orbvis {

enum ScanPointKind : uint8_t { ScanPointStar = 0, ScanPointGrid = 1 };

struct ScanPoint {
  int32_t col;   // 0 .. wdth - 1
  int32_t row;   // 0 .. hght - 1
  uint8_t kind;  // ScanPointKind
};

// The picture's dots, sorted by row.
extern std::vector<ScanPoint> scanpoint_list;

// Fills `scanpoint_list`; runs after build_scan_runs in every picture.
void build_scan_points();

}  // namespace orbvis
