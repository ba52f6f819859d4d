#include "render/twilight_lines.h"

#include <cmath>
#include <vector>

#include "core/angles.h"
#include "render/render.h"
#include "render/shade.h"

namespace orbvis {

double sun_sine_at(const ShadeSetup& shade, Projection proj, int x, int y) {
  const ViewFrame& view = shade.view;
  const ViewVec& sun = shade.sun;
  const double upp = view.units_per_pixel;
  // The pixel's index, not its centre: the shading's own points.
  const double u = (x - view.origin_x) * upp, v = (view.origin_y - y) * upp;
  if (proj == ProjectionOrthographic) {
    const double q = 1 - u * u - v * v;
    if (q >= 0) return u * sun.X + v * sun.Y + std::sqrt(q) * sun.Z;
    const double r = std::sqrt(u * u + v * v);
    return (u * sun.X + v * sun.Y) / r;
  }
  const double phi = proj == ProjectionMercator ? 2 * std::atan(std::exp(v)) - pi / 2 : std::atan(v);
  const double c = std::cos(phi);
  return std::sin(u) * c * sun.X + std::sin(phi) * sun.Y + std::cos(u) * c * sun.Z;
}

namespace {

// Which side of every line's altitude the Sun is at: bit k set when it
// is above line k.
inline unsigned sides_of(double s) {
  unsigned bits = 0;
  for (int k = 0; k < 4; k++) bits |= (s >= twilight_line_sines[k] ? 1u : 0u) << k;
  return bits;
}

}  // namespace

void twilight_lines_row(const ShadeSetup& shade, Projection proj, int y, const uint8_t* classes,
                        uint8_t* row) {
  const int w = shade.width;
  // Rows are drawn on several threads at once: each has its own buffer.
  thread_local std::vector<unsigned> below;
  below.resize(static_cast<std::size_t>(w) + 1);
  for (int x = 0; x <= w; x++) below[static_cast<std::size_t>(x)] = sides_of(sun_sine_at(shade, proj, x, y + 1));
  unsigned here = sides_of(sun_sine_at(shade, proj, 0, y));
  for (int x = 0; x < w; x++) {
    const unsigned right = sides_of(sun_sine_at(shade, proj, x + 1, y));
    const uint8_t k = classes[x];
    if ((k == PixelLand || k == PixelWater) && (here != right || here != below[static_cast<std::size_t>(x)])) {
      uint8_t* p = row + 3 * x;
      p[0] = twilight_line_rgb[0];
      p[1] = twilight_line_rgb[1];
      p[2] = twilight_line_rgb[2];
    }
    here = right;
  }
}

}  // namespace orbvis
