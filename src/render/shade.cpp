#include "render/shade.h"

#include <cmath>

#include "driver/messages.h"
#include "driver/settings.h"
#include "render/render.h"

namespace orbvis {

int night_shade = 0;
int edge_shade = 0;
double shade_span = 0;

namespace {

// val = trunc(d * shade_span + edge_shade), limited to 0..255. The limits
// are tested on the double before it is converted, which gives the same
// result as truncating first and keeps the conversion in the int range.
// A value below 0 happens only on a tiny globe with day < night, where a
// rim pixel's point lies a little outside the unit sphere: it is dark, not
// an error. Only a value that is not a number stops the program.
inline uint8_t level_of(double d) {
  if (d < 0) return static_cast<uint8_t>(night_shade);
  const double f = d * shade_span + edge_shade;
  if (f >= 256.0) return 255;
  if (f > -1.0) return static_cast<uint8_t>(static_cast<int>(f));
  OV_ASSERT_TEXT(f <= -1.0, "val >= 0");
  return 0;
}

// Space, stars and grid dots: the same colours as without shading.
inline void put_unshaded(uint8_t c, uint8_t* out) {
  if (c == PixelSpace) {
    out[0] = out[1] = out[2] = 0;
  } else {
    OV_ASSERT_TEXT(c <= PixelGridWater, "0");
    out[0] = out[1] = out[2] = 255;
  }
}

inline void put_shaded(uint8_t c, uint8_t v, uint8_t* out) {
  out[0] = 0;
  out[1] = c == PixelLand ? v : 0;
  out[2] = c == PixelLand ? 0 : v;
}

inline bool is_surface(uint8_t c) { return c == PixelLand || c == PixelWater; }

// The map projections: row y is the parallel of view latitude phi; the
// point of column 0 is turned along it one column at a time by an exact
// rotation, so no sine or cosine is evaluated per pixel.
void shade_row_map(int y, double phi, const uint8_t* classes, const ViewVec& sun, uint8_t* row) {
  (void)y;
  const double upp = view_frame.units_per_pixel;
  const double s = std::sin(phi);
  // c from s, not cos(phi): keeps s^2 + c^2 = 1 as the rotation assumes.
  const double c = std::sqrt(1 - s * s);
  const double lon0 = (0 - view_frame.origin_x) * upp;
  double x = std::sin(lon0) * c;
  double z = std::cos(lon0) * c;
  const double sd = std::sin(upp);
  const double cd = std::cos(upp);
  const double row_term = s * sun.Y;
  const int w = settings.wdth;
  for (int i = 0; i < w; i++, row += 3) {
    const uint8_t k = classes[i];
    if (is_surface(k)) {
      const double d = (x * sun.X + row_term) + z * sun.Z;
      put_shaded(k, level_of(d), row);
    } else {
      put_unshaded(k, row);
    }
    const double nx = x * cd + z * sd;
    const double nz = z * cd - x * sd;
    x = nx;
    z = nz;
  }
}

}  // namespace

uint8_t shade_level(double d) { return level_of(d); }

void sun_direction(ViewVec& out) {
  const double lat = settings.sun_lat * deg_to_rad;
  const double lon = settings.sun_lon * deg_to_rad;
  const double x = std::sin(lon) * std::cos(lat);
  const double y = std::sin(lat);
  const double z = std::cos(lon) * std::cos(lat);
  out = view_rotate(x, y, z);
}

void shade_values_setup() {
  const double t = settings.term / 100.0;
  night_shade = static_cast<int>(settings.night * percent_to_level);
  edge_shade =
      static_cast<int>((settings.night * (1 - t) + t * settings.day) * percent_to_level);
  shade_span = settings.day * percent_to_level - edge_shade;
}

void shade_row_orthographic(int y, const uint8_t* classes, const ViewVec& sun,
                            const double* inv_x, uint8_t* row) {
  // The row index itself, not the pixel centre: the same convention as inv_x.
  const double Y = (view_frame.origin_y - y) * view_frame.units_per_pixel;
  const double T = 1 - Y * Y;
  const double y_term = Y * sun.Y;
  const int w = settings.wdth;
  for (int i = 0; i < w; i++, row += 3) {
    const uint8_t k = classes[i];
    if (!is_surface(k)) {
      put_unshaded(k, row);
      continue;
    }
    const double X = inv_x[i];
    const double q = T - X * X;
    // Z = sqrt(q) by two quadratic pieces; a little high near the rim,
    // 1.0000000002 at the centre. Every globe picture is shaded from it.
    double Z;
    if (q > 0.13)
      Z = 0.2219037586 + q * (1.153263483 - 0.3751672414 * q);
    else if (q > 0)
      Z = 0.065372935 + q * (3.56143 - 9.637346154 * q);
    else
      Z = 0;
    const double d = (X * sun.X + y_term) + Z * sun.Z;
    put_shaded(k, level_of(d), row);
  }
}

void shade_row_mercator(int y, const uint8_t* classes, const ViewVec& sun, uint8_t* row) {
  const double Y = (view_frame.origin_y - y) * view_frame.units_per_pixel;
  const double a = std::atan(std::exp(Y));
  const double phi = (a - quarter_pi) + (a - quarter_pi);
  shade_row_map(y, phi, classes, sun, row);
}

void shade_row_cylindrical(int y, const uint8_t* classes, const ViewVec& sun, uint8_t* row) {
  const double Y = (view_frame.origin_y - y) * view_frame.units_per_pixel;
  shade_row_map(y, std::atan(Y), classes, sun, row);
}

}  // namespace orbvis
