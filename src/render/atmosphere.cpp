/*
 * Blends a glow into RGB rows that already hold their pixels, as each result starts from the
 * colour in place. atmosphere_row narrows the row to the columns within the outer radius, and
 * atmosphere_glow gives each pixel's blend weight. No state passes between rows.
 */
#include "render/atmosphere.h"

#include <algorithm>
#include <cmath>
#include <strings.h>

#include "render/render.h"

namespace orbvis {

bool atmosphere_on(const std::string& setting, bool daymap) {
  if (setting.empty()) return daymap;
  for (const char* yes : {"on", "true", "yes"})
    if (strcasecmp(setting.c_str(), yes) == 0) return true;
  // Any other word, not just "off", overrides daymap and means no rim.
  return false;
}

float atmosphere_glow(double r, double s) {
  if (!(r > 1) || r >= 1 + atmosphere_width) return 0;
  const double out = 1 - (r - 1) / atmosphere_width;
  // Lit from s = 0.3 (the Sun 17 degrees up there) down to none at -0.15.
  const double a = std::clamp((s + 0.15) / 0.45, 0.0, 1.0);
  // Squared falloff times a smoothstep: r = 1.0075 and s = 0.075 give 0.25 * 0.5 = 0.125.
  return static_cast<float>(out * out * a * a * (3 - 2 * a));
}

void atmosphere_row(const ShadeSetup& shade, int y, const uint8_t* classes, uint8_t* row) {
  const ViewFrame& view = shade.view;
  const double upp = view.units_per_pixel, outer = 1 + atmosphere_width;
  const double Y = (view.origin_y - (y + 0.5)) * upp;
  // This also keeps the square root's argument positive.
  if (std::fabs(Y) >= outer) return;
  // Only the columns the ring crosses in this row.
  const double reach = std::sqrt(outer * outer - Y * Y) / upp;
  const int first = std::max(0, static_cast<int>(std::floor(view.origin_x - reach)));
  const int last = std::min(shade.width - 1, static_cast<int>(std::ceil(view.origin_x + reach)));
  for (int x = first; x <= last; x++) {
    const uint8_t k = classes[x];
    if (k != PixelSpace && k != PixelStar) continue;
    const double X = (x + 0.5 - view.origin_x) * upp;
    const double r = std::sqrt(X * X + Y * Y);
    // The limb's normal lies in the picture plane, so the Sun's Z drops out.
    const float g = atmosphere_glow(r, (X * shade.sun.X + Y * shade.sun.Y) / r);
    if (g <= 0) continue;
    uint8_t* p = row + 3 * x;
    for (int c = 0; c < 3; c++)
      p[c] = static_cast<uint8_t>(std::lround(p[c] + g * (atmosphere_rgb[c] - p[c])));
  }
}

}  // namespace orbvis
