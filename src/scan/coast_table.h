// The built-in coastline table and its decoder. The table is a flat run of
// signed 16-bit integers: for each outline its point count, its surface
// code (+1 land, -1 water) and one (dx, dy, dz) triple per point, the
// change from the previous point; a point count of 0 ends the table.
// Running sums times 1/30000 give unit vectors with x toward 0N 90E,
// y toward the north pole and z toward 0N 0E. Every outline is closed and
// runs counter-clockwise around its interior seen from outside the sphere,
// and no edge crosses or touches another, so the scan converter can add up
// the outlines' weights. The built-in table (coast_table.cpp) is generated
// from GSHHG by tools/coast/make_coast_table.py.
#pragma once

#include <cstdint>

namespace orbvis {

extern const int16_t coast_table[];

struct CoastPoint {
  double x, y, z;
};

// One outline record as it sits in a table.
struct CoastOutline {
  int cidx;              // index of the outline in table order, from 0
  int surface_code;      // +1 land, -1 water
  int point_count;       // n >= 1
  const int16_t* triples;  // 3 * n deltas
};

// Points of an outline: running sums of its triples times 1/30000
// (a multiplication by the double 1/30000, not a division).
void decode_outline(const CoastOutline& outline, CoastPoint* points);

// Calls fn(const CoastOutline&) for every outline of `table` in order.
template <class F>
void for_each_outline(const int16_t* table, F&& fn) {
  const int16_t* p = table;
  for (int cidx = 0;; ++cidx) {
    const int n = p[0];
    if (n == 0) break;
    CoastOutline outline{cidx, p[1], n, p + 2};
    fn(outline);
    p += 2 + 3 * n;
  }
}

}  // namespace orbvis
