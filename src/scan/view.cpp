#include "scan/view.h"

#include <algorithm>
#include <cmath>

namespace orbvis {

ViewFrame view_frame;

void setup_view_frame() {
  ViewFrame& f = view_frame;
  f.lat_cos = std::cos(settings.view_lat * deg_to_rad);
  f.lat_sin = std::sin(settings.view_lat * deg_to_rad);
  f.lon_cos = std::cos(settings.view_lon * deg_to_rad);
  f.lon_sin = std::sin(settings.view_lon * deg_to_rad);
  f.rot_cos = std::cos(settings.rot * deg_to_rad);
  f.rot_sin = std::sin(settings.rot * deg_to_rad);
  if (settings.proj == ProjectionOrthographic) {
    // The globe's radius: at magnification 1 it fills 99 % of the smaller side.
    f.pixels_per_unit = settings.mag / 2 * std::min(settings.wdth, settings.hght) * 0.99;
  } else {
    // 360 degrees of longitude span the width at magnification 1.
    f.pixels_per_unit = settings.mag * settings.wdth / two_pi;
  }
  f.origin_x = settings.wdth / 2.0 + settings.shift_x;
  f.origin_y = settings.hght / 2.0 + settings.shift_y;
  f.units_per_pixel = 1 / f.pixels_per_unit;
}

double map_v(double Y, Projection proj) {
  if (Y >= 0.9999999999) return pole_v;
  if (Y <= -0.9999999999) return -pole_v;
  if (proj == ProjectionMercator) return std::log(std::tan(std::asin(Y) / 2 + quarter_pi));
  return std::tan(std::asin(Y));
}

}  // namespace orbvis
