#include "scan/view.h"

#include <algorithm>
#include <cmath>

namespace orbvis {

ViewFrame make_view_frame(const Settings& settings, double view_lat, double view_lon, double rot) {
  ViewFrame f;
  f.view_lat = view_lat;
  f.view_lon = view_lon;
  f.lat_cos = std::cos(view_lat * deg_to_rad);
  f.lat_sin = std::sin(view_lat * deg_to_rad);
  f.lon_cos = std::cos(view_lon * deg_to_rad);
  f.lon_sin = std::sin(view_lon * deg_to_rad);
  f.rot_cos = std::cos(rot * deg_to_rad);
  f.rot_sin = std::sin(rot * deg_to_rad);
  if (settings.proj == ProjectionOrthographic) {
    // The globe's radius: at magnification 1 it fills 99 % of the smaller side.
    f.pixels_per_unit = settings.mag / 2 * std::min(settings.wdth, settings.hght) * 0.99;
  } else {
    // 360 degrees of longitude span the width at magnification 1.
    f.pixels_per_unit = settings.mag * settings.wdth / two_pi;
  }
  // A magnification near the largest double would scale the map's poles
  // (a million units out) to infinity, and infinities to NaN in the scan
  // converter's arithmetic; this bound keeps every pixel coordinate finite
  // and is far beyond any picture anyone can look at.
  if (!(f.pixels_per_unit <= max_pixels_per_unit)) f.pixels_per_unit = max_pixels_per_unit;
  f.origin_x = settings.wdth / 2.0 + settings.shift_x;
  f.origin_y = settings.hght / 2.0 + settings.shift_y;
  f.units_per_pixel = 1 / f.pixels_per_unit;
  return f;
}

template <Projection P>
double map_v(double Y) {
  if (Y >= 0.9999999999) return pole_v;
  if (Y <= -0.9999999999) return -pole_v;
  if constexpr (P == ProjectionMercator) return std::log(std::tan(std::asin(Y) / 2 + quarter_pi));
  return std::tan(std::asin(Y));
}
template double map_v<ProjectionMercator>(double Y);
template double map_v<ProjectionCylindrical>(double Y);

double map_v(double Y, Projection proj) {
  return proj == ProjectionMercator ? map_v<ProjectionMercator>(Y)
                                    : map_v<ProjectionCylindrical>(Y);
}

}  // namespace orbvis
