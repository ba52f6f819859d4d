/*
 * Rebuilds an outline's points from 16-bit delta triples, summing them as integers so rounding
 * does not build up; `points` must have room for point_count entries.
 */
#include "scan/coast_table.h"

namespace orbvis {

void decode_outline(const CoastOutline& outline, CoastPoint* points) {
  constexpr double unit = 1.0 / 30000;  // 3.3333333333333335e-05
  int32_t x = 0, y = 0, z = 0;
  const int16_t* t = outline.triples;
  for (int k = 0; k < outline.point_count; ++k, t += 3) {
    x += t[0];
    y += t[1];
    z += t[2];
    points[k] = CoastPoint{x * unit, y * unit, z * unit};
  }
}

}  // namespace orbvis
