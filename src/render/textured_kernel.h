// The textured row kernel, written once and built once per instruction
// set: included by textured_plain.cpp (two doubles a lane group, the
// baseline of every 64-bit processor) and textured_avx2.cpp (four), each
// compiled with its own flags and defining TEXTURE_LANES first. Everything
// here has internal linkage, so that no function built for AVX2 can stand
// in for the plain one at link time.
#pragma once

#ifndef TEXTURE_LANES
#error "define TEXTURE_LANES (the doubles in a lane group) before including textured_kernel.h"
#endif

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "core/angles.h"
#include "render/render.h"
#include "render/textured.h"
#include "scan/view.h"

namespace orbvis {
namespace {

// The Earth point (unit vector, x toward 0N 90E, y north, z toward 0N 0E)
// of a view point: view_rotate turned back.
template <class T>
inline __attribute__((always_inline)) void view_to_earth(const ViewFrame& f, T X, T Y, T Z, T& x, T& y, T& z) {
  const T x1 = X * f.rot_cos + Y * f.rot_sin;
  const T y1 = Y * f.rot_cos - X * f.rot_sin;
  y = y1 * f.lat_cos + Z * f.lat_sin;
  const T z1 = Z * f.lat_cos - y1 * f.lat_sin;
  x = x1 * f.lon_cos + z1 * f.lon_sin;
  z = z1 * f.lon_cos - x1 * f.lon_sin;
}

// The view latitude of a map row's centre.
double map_row_phi(const ViewFrame& view_frame, int y, Projection proj) {
  const double Y = (view_frame.origin_y - (y + 0.5)) * view_frame.units_per_pixel;
  return proj == ProjectionMercator ? 2 * std::atan(std::exp(Y)) - pi / 2 : std::atan(Y);
}

inline uint8_t to_byte(float v) { return static_cast<uint8_t>(std::clamp(v + 0.5f, 0.0f, 255.0f)); }

// Four pixels at a time: the inverse projection and the two arc tangents
// are long chains of dependent operations, and four independent chains
// side by side keep the processor busy where one would leave it waiting.
// The helpers taking and giving lanes are always inlined, into both builds
// of texture_row: called, they would pass lanes differently with AVX2 and
// without (which is what the warning ignored here is about).
#define LANES_INLINE inline __attribute__((always_inline))
constexpr int lanes = TEXTURE_LANES;
static_assert(lanes <= texture_max_lanes);
using Lanes = double __attribute__((vector_size(8 * TEXTURE_LANES)));
using LaneMask = long long __attribute__((vector_size(8 * TEXTURE_LANES)));

// Element by element: adding x to a zero vector would turn -0.0 into +0.0.
LANES_INLINE Lanes splat(double x) {
  Lanes v;
  for (int j = 0; j < lanes; j++) v[j] = x;
  return v;
}
LANES_INLINE Lanes select(LaneMask m, Lanes a, Lanes b) { return m ? a : b; }
LANES_INLINE Lanes lane_abs(Lanes x) {
  const LaneMask sign = reinterpret_cast<LaneMask>(splat(-0.0));
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(x) & ~sign);
}
LANES_INLINE Lanes lane_max(Lanes a, Lanes b) { return select(a > b, a, b); }
LANES_INLINE Lanes lane_min(Lanes a, Lanes b) { return select(a < b, a, b); }
LANES_INLINE Lanes lane_sqrt(Lanes x) {
  Lanes r;
  for (int j = 0; j < lanes; j++) r[j] = std::sqrt(x[j]);
  return r;
}
LANES_INLINE bool all_of(LaneMask m) {
  for (int j = 0; j < lanes; j++)
    if (!m[j]) return false;
  return true;
}

// atan(a) for 0 <= a <= 1, within 2e-8 (Abramowitz and Stegun 4.4.49):
// far cheaper than the library's and exact far beyond a texel of any
// image; and atan2(y, x) from it by the octant of (x, y).
LANES_INLINE Lanes lane_atan_unit(Lanes a) {
  const Lanes s = a * a;
  const Lanes p =
      ((((((((0.0028662257 * s - 0.0161657367) * s + 0.0429096138) * s - 0.0752896400) * s +
           0.1065626393) * s - 0.1420889944) * s + 0.1999355085) * s - 0.3333314528) * s + 1);
  return a * p;
}

LANES_INLINE Lanes lane_atan2(Lanes y, Lanes x) {
  const Lanes ax = lane_abs(x), ay = lane_abs(y);
  const Lanes hi = lane_max(ax, ay), lo = lane_min(ax, ay);
  const Lanes zero = splat(0);
  Lanes r = lane_atan_unit(lo / select(hi > zero, hi, splat(1)));
  r = select(ay > ax, splat(pi / 2) - r, r);
  r = select(x < zero, splat(pi) - r, r);
  return select(y < zero, -r, r);
}

// The view points of globe pixels' centres at view (X, Y); a centre just
// off the disc (the rim's pixels are partly on it) is taken on the rim.
LANES_INLINE void lane_globe_point(Lanes& X, Lanes& Y, Lanes& Z) {
  const Lanes q = 1 - X * X - Y * Y;
  const LaneMask on = q > splat(0);
  Z = lane_sqrt(lane_max(q, splat(0)));
  if (!all_of(on)) {
    const Lanes r = lane_sqrt(X * X + Y * Y);
    X = select(on, X, X / r);
    Y = select(on, Y, Y / r);
  }
}

// The ground that globe pixels cover, in radians, from south to north and
// from west to east. Seen at a slant, a pixel stretches to 1 / Z times its
// size along the line to the disc's centre (radial) and keeps its size
// across it: a patch of upp by upp / Z. With a and b the cosines between
// north and the across and radial directions (a^2 + b^2 = 1), the patch
// spans upp * sqrt(a^2 + b^2 / Z^2) along the meridian and upp *
// sqrt(b^2 + a^2 / Z^2) along the parallel. `pole` is the north pole in
// view coordinates; Z is held at sqrt(upp) and above, where a rim pixel's
// patch stops growing.
LANES_INLINE void lane_globe_ground(Lanes X, Lanes Y, Lanes Z, const ViewVec& pole, double upp, Lanes& north,
                                    Lanes& east) {
  const Lanes rho = lane_sqrt(X * X + Y * Y);
  const Lanes r = select(rho < splat(1e-12), splat(1), rho);
  // North's parts across and radial, then made a unit (their length is
  // the cosine of the latitude, which at the poles leaves no direction:
  // there, and at the centre of the disc, any direction serves).
  Lanes a = (pole.Y * X - pole.X * Y) / r;
  Lanes b = Z * (pole.X * X + pole.Y * Y) / r - pole.Z * rho;
  const Lanes n = lane_sqrt(a * a + b * b);
  const LaneMask none = (n < splat(1e-12)) | (rho < splat(1e-12));
  const Lanes m = select(none, splat(1), n);
  a = select(none, splat(1), a / m);
  b = select(none, splat(0), b / m);
  const Lanes z = lane_max(Z, splat(std::sqrt(upp)));
  const Lanes zz = z * z;
  north = upp * lane_sqrt(a * a + b * b / zz);
  east = upp * lane_sqrt(b * b + a * a / zz);
}

// lights_share of every lane, with the same arithmetic.
LANES_INLINE Lanes lane_lights_share(Lanes s) {
  constexpr double s6 = -0.10452846326765347, s12 = -0.20791169081775934;
  const Lanes a = (s6 - s) / (s6 - s12);
  const Lanes smooth = a * a * (3 - 2 * a);
  return select(a > splat(0), select(a >= splat(1), splat(1), smooth), splat(0));
}

// The points of a chunk of columns, worked out before their colours.
constexpr int chunk_columns = 64;
static_assert(chunk_columns % lanes == 0);
struct ChunkPoints {
  double lat[chunk_columns], lon[chunk_columns], coslat[chunk_columns], north[chunk_columns], east[chunk_columns];
  double u[chunk_columns], v[chunk_columns], du[chunk_columns], dv[chunk_columns], dark[chunk_columns];
};

LANES_INLINE void texture_row_lanes(int y, const uint8_t* classes, uint8_t* row, const TextureFrame& tf) {
  const int w = tf.width;
  const ViewFrame& view_frame = *tf.view;
  const double upp = view_frame.units_per_pixel;
  const bool globe = tf.proj == ProjectionOrthographic;
  // Per row: the globe's Y, or the map's parallel.
  const double row_Y = (view_frame.origin_y - (y + 0.5)) * upp;
  double map_s = 0, map_c = 0;
  if (!globe) {
    const double phi = map_row_phi(view_frame, y, tf.proj);
    map_s = std::sin(phi);
    map_c = std::cos(phi);
  }
  const double map_ground = upp * map_c;
  // The flat shading's brightness v runs from the night level to the day level.
  const float night_level = static_cast<float>(tf.night_level);
  const uint8_t* day_texels = tf.day->levels[0].rgb.data();
  const bool night_like_day = tf.night && tf.night->levels[0].width == tf.day->levels[0].width &&
                              tf.night->levels[0].height == tf.day->levels[0].height;
  const uint8_t* night_texels = tf.night ? tf.night->levels[0].rgb.data() : nullptr;
  const bool clouds_like_day = tf.clouds && tf.clouds->levels[0].width == tf.day->levels[0].width &&
                               tf.clouds->levels[0].height == tf.day->levels[0].height;
  const uint8_t* cloud_texels = tf.clouds ? tf.clouds->levels[0].rgb.data() : nullptr;
  // The row's land and water lie between these columns.
  int first = 0, end = w;
  while (first < end && classes[first] != PixelLand && classes[first] != PixelWater) first++;
  while (end > first && classes[end - 1] != PixelLand && classes[end - 1] != PixelWater) end--;
  Lanes step;
  for (int j = 0; j < lanes; j++) step[j] = j + 0.5;
  const double per_rad_lat = tf.day->per_rad_lat, per_rad_lon = tf.day->per_rad_lon;
  const bool lights = tf.shade && tf.night;
  // The bounds of a globe's footprint surely within one texel (below),
  // with a margin far above the rounding of the footprint's arithmetic.
  const double root_upp = std::sqrt(upp);
  const bool sure_within =
      globe && (!tf.night || night_like_day) && (!tf.clouds || clouds_like_day) && root_upp < 1;
  const double sure_lat = upp * per_rad_lat * (1 + 1e-9), sure_lon = upp * per_rad_lon * (1 + 1e-9);
  // The columns go in chunks: first every point of the chunk, in lane
  // groups that follow one another without a branch (so that the long
  // chains of the inverse projection and the arc tangents of several
  // groups run side by side), then every pixel's colour from them.
  for (int c0 = first; c0 < end; c0 += chunk_columns) {
    const int c1 = std::min(end, c0 + chunk_columns);
    ChunkPoints pts;
    for (int g = 0; c0 + g < c1; g += lanes) {
      const int i0 = c0 + g;
      Lanes X, Y, Z;
      if (globe) {
        X = (i0 + step - view_frame.origin_x) * upp;
        Y = splat(row_Y);
        lane_globe_point(X, Y, Z);
      } else {
        // The tables have room for a whole group past the last column.
        Lanes cs, cc;
        std::memcpy(&cs, tf.col_sin + i0, sizeof cs);
        std::memcpy(&cc, tf.col_cos + i0, sizeof cc);
        X = cs * map_c;
        Y = splat(map_s);
        Z = cc * map_c;
      }
      Lanes ex, ey, ez;
      view_to_earth(view_frame, X, Y, Z, ex, ey, ez);
      // The sine of the Sun's altitude, for the lights of the night image.
      const Lanes sun_sine = X * tf.sun.X + Y * tf.sun.Y + Z * tf.sun.Z;
      const Lanes coslat = lane_sqrt(ex * ex + ez * ez);
      const Lanes lat = lane_atan2(ey, coslat), lon = lane_atan2(ex, ez);
      // The point in the day image and its footprint, as texture_point
      // gives them. The maps are conformal or nearly so: the same ground
      // each way.
      const Lanes u = (lon + pi) * (1 / (2 * pi)), v = (pi / 2 - lat) * (1 / pi);
      Lanes north = splat(map_ground), east = north, du = splat(0), dv = du;
      // A globe pixel's ground is at most upp / z each way (z as
      // lane_globe_ground holds it, at most 1): where that is surely within
      // a texel of the day image, and every image is sampled at the day
      // image's point and size, the footprint is one bilinear sample
      // whatever its exact size, which is then left 0.
      const bool sure = sure_within && all_of((splat(sure_lat) <= lane_max(Z, splat(root_upp))) &
                                              (splat(sure_lon) <= lane_max(Z, splat(root_upp)) *
                                                                      lane_max(coslat, splat(1e-9))));
      if (!sure) {
        if (globe) lane_globe_ground(X, Y, Z, tf.pole, upp, north, east);
        du = east * per_rad_lon / select(coslat < splat(1e-9), splat(1e-9), coslat);
        dv = north * per_rad_lat;
      }
      std::memcpy(pts.lat + g, &lat, sizeof lat);
      std::memcpy(pts.lon + g, &lon, sizeof lon);
      std::memcpy(pts.coslat + g, &coslat, sizeof coslat);
      std::memcpy(pts.north + g, &north, sizeof north);
      std::memcpy(pts.east + g, &east, sizeof east);
      std::memcpy(pts.u + g, &u, sizeof u);
      std::memcpy(pts.v + g, &v, sizeof v);
      std::memcpy(pts.du + g, &du, sizeof du);
      std::memcpy(pts.dv + g, &dv, sizeof dv);
      if (lights) {
        const Lanes dark = lane_lights_share(sun_sine);
        std::memcpy(pts.dark + g, &dark, sizeof dark);
      }
    }
    for (int i = c0; i < c1; i++) {
      const int j = i - c0;
      const uint8_t k = classes[i];
      if (k != PixelLand && k != PixelWater) continue;
      // The flat brightness here, and how far the night image (the lights)
      // takes the place of the dimmed day image: by the Sun's altitude,
      // whatever the shading's rise, so that the lights come on in the
      // night and not at dusk.
      uint8_t* out = row + 3 * i;
      const float v = tf.shade ? (k == PixelLand ? out[1] : out[2]) : 255.0f;
      const float dark = lights ? static_cast<float>(pts.dark[j]) : 0.0f;
      const bool want_day = !(dark == 1 && v == night_level), want_night = dark > 0;
      // Most pixels need one bilinear sample of the full image, and a night
      // image of the day image's size samples where the day image does.
      const TexturePoint at{pts.u[j], pts.v[j], pts.du[j], pts.dv[j]};
      Rgbf d{0, 0, 0, 0}, n{0, 0, 0, 0};
      if (within_one_texel(at) && (want_day || night_like_day)) {
        const BilinearTap tap = level0_tap(*tf.day, at.u, at.v);
        if (want_day) d = tap_colour(day_texels, tap);
        if (want_night && night_like_day) n = tap_colour(night_texels, tap);
      } else if (night_like_day && want_day && want_night) {
        texture_sample2(*tf.day, *tf.night, at.u, at.v, at.du, at.dv, d, n);
      } else if (want_day) {
        d = texture_sample(*tf.day, at.u, at.v, at.du, at.dv);
      } else if (night_like_day) {
        n = texture_sample(*tf.night, at.u, at.v, at.du, at.dv);
      }
      if (want_night && !night_like_day)
        n = texture_at(*tf.night, pts.lat[j], pts.lon[j], pts.coslat[j], pts.north[j], pts.east[j]);
      Rgbf c = d;
      if (tf.shade) {
        c = d * (v * (1.0f / 255));
        // The night image takes the place of the dimmed day image in the
        // part of the brightness that the night side has.
        if (want_night) c = want_day ? c + dark * (n - d * (night_level * (1.0f / 255))) : n;
      }
      if (tf.clouds) {
        // The cover (the cloud image's brightness, 0 .. 1; a PNG's alpha
        // comes as grey) lays white over the ground, lit as the ground is:
        // the shading's brightness by day, the night brightness (dim) by
        // night. The same sampling as the day image, from the same point.
        Rgbf cl;
        if (clouds_like_day && within_one_texel(at))
          cl = tap_colour(cloud_texels, level0_tap(*tf.clouds, at.u, at.v));
        else if (clouds_like_day)
          cl = texture_sample(*tf.clouds, at.u, at.v, at.du, at.dv);
        else
          cl = texture_at(*tf.clouds, pts.lat[j], pts.lon[j], pts.coslat[j], pts.north[j], pts.east[j]);
        const float cover = (cl[0] + cl[1] + cl[2]) * (1.0f / (3 * 255));
        c += cover * (v - c);
      }
      out[0] = to_byte(c[0]);
      out[1] = to_byte(c[1]);
      out[2] = to_byte(c[2]);
    }
  }
}

}  // namespace
}  // namespace orbvis
