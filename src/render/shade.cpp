#include "render/shade.h"

#include <algorithm>
#include <cmath>

#include "driver/messages.h"
#include "driver/settings.h"
#include "render/pixel_pack.h"
#include "render/render.h"

namespace orbvis {

int night_shade = 0;
int edge_shade = 0;
double shade_span = 0;

namespace {

// val = trunc(d * shade_span + edge_shade), limited to 0..255. Limiting
// the double to 0..255 before the conversion gives the same result as
// truncating first and keeps the conversion in the int range. A value
// below 0 happens only on a tiny globe with day < night, where a rim
// pixel's point lies a little outside the unit sphere: it is dark, not an
// error. Only a value that is not a number stops the program.
inline uint8_t level_of(double d) {
  const double f = d * shade_span + edge_shade;
  OV_ASSERT_TEXT(f == f, "val >= 0");
  const int val = static_cast<int>(std::min(std::max(f, 0.0), 255.0));
  return static_cast<uint8_t>(d < 0 ? night_shade : val);
}

inline bool is_surface(uint8_t c) { return c == PixelLand || c == PixelWater; }

// The latitude of map row y in the view frame.
double map_row_latitude(int y, bool mercator) {
  const double Y = (view_frame.origin_y - y) * view_frame.units_per_pixel;
  if (!mercator) return std::atan(Y);
  const double a = std::atan(std::exp(Y));
  return (a - quarter_pi) + (a - quarter_pi);
}

// One map row's point while its row is coloured: the running point of
// the column and the row's constant share of the dot product.
struct MapLane {
  double x, z;
  double row_term;
  const uint8_t* classes;
  uint8_t* row;
};

inline void map_pixel(MapLane& l, int i, int w, const ViewVec& sun, double cd, double sd) {
  const uint8_t c = l.classes[i];
  OV_ASSERT_TEXT(c <= PixelGridWater, "0");
  // Worked out for every pixel, used for land and water only: cheaper
  // than a jump at every coastline.
  const double d = (l.x * sun.X + l.row_term) + l.z * sun.Z;
  store_pixel(l.row, i, w, shaded_colour(c, level_of(d)));
  const double nx = l.x * cd + l.z * sd;
  const double nz = l.z * cd - l.x * sd;
  l.x = nx;
  l.z = nz;
}

// The map projections: row y is the parallel of view latitude phi; the
// point of column 0 is turned along it one column at a time by an exact
// rotation, so no sine or cosine is evaluated per pixel. That rotation is
// a chain in which every step waits for the one before; the chains of up
// to four rows run side by side so that the processor can overlap them.
// Each row's arithmetic is exactly what it would be alone.
void shade_map_rows(int y, int n, bool mercator, const uint8_t* const* classes, const ViewVec& sun,
                    uint8_t* const* rows) {
  const double upp = view_frame.units_per_pixel;
  const double lon0 = (0 - view_frame.origin_x) * upp;
  const double sin0 = std::sin(lon0), cos0 = std::cos(lon0);
  MapLane lanes[map_rows_at_once];
  for (int k = 0; k < n; k++) {
    const double s = std::sin(map_row_latitude(y + k, mercator));
    // c from s, not cos(phi): keeps s^2 + c^2 = 1 as the rotation assumes.
    const double c = std::sqrt(1 - s * s);
    lanes[k] = MapLane{sin0 * c, cos0 * c, s * sun.Y, classes[k], rows[k]};
  }
  const double sd = std::sin(upp);
  const double cd = std::cos(upp);
  const int w = settings.wdth;
  MapLane& a = lanes[0];
  MapLane& b = lanes[1];
  MapLane& c = lanes[2];
  MapLane& e = lanes[3];
  if (n == 4) {
    for (int i = 0; i < w; i++) {
      map_pixel(a, i, w, sun, cd, sd);
      map_pixel(b, i, w, sun, cd, sd);
      map_pixel(c, i, w, sun, cd, sd);
      map_pixel(e, i, w, sun, cd, sd);
    }
  } else {
    for (int k = 0; k < n; k++)
      for (int i = 0; i < w; i++) map_pixel(lanes[k], i, w, sun, cd, sd);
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
  for (int i = 0; i < w; i++) {
    const uint8_t k = classes[i];
    if (!is_surface(k)) {
      OV_ASSERT_TEXT(k <= PixelGridWater, "0");
      store_pixel(row, i, w, class_base[k]);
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
    store_pixel(row, i, w, shaded_colour(k, level_of(d)));
  }
}

void shade_row_mercator(int y, const uint8_t* classes, const ViewVec& sun, uint8_t* row) {
  shade_map_rows(y, 1, true, &classes, sun, &row);
}

void shade_row_cylindrical(int y, const uint8_t* classes, const ViewVec& sun, uint8_t* row) {
  shade_map_rows(y, 1, false, &classes, sun, &row);
}

void shade_rows_mercator(int y, int n, const uint8_t* const* classes, const ViewVec& sun,
                         uint8_t* const* rows) {
  shade_map_rows(y, n, true, classes, sun, rows);
}

void shade_rows_cylindrical(int y, int n, const uint8_t* const* classes, const ViewVec& sun,
                            uint8_t* const* rows) {
  shade_map_rows(y, n, false, classes, sun, rows);
}

}  // namespace orbvis
