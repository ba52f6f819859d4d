#include "render/shade.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/messages.h"
#include "core/settings.h"
#include "render/pixel_pack.h"
#include "render/render.h"
#include "render/shade_kernels.h"
#include "render/shade_lanes_plain.h"
#include "render/textured.h"

namespace orbvis {

namespace {

// The instruction sets of this build and processor, and the one in use,
// chosen once when the program starts: the shading's kernels and the
// textured rows' kernel of that set.
struct LaneChoice {
  ShadeLanes available[3];
  int count;
  ShadeLanes lanes;
  const ShadeKernels* kernels;
  TextureRowKernel texture_row;
};

TextureRowKernel texture_kernel_for(ShadeLanes lanes) {
  return lanes == ShadeLanesAvx2 ? texture_row_avx2 : texture_row_plain;
}

const ShadeKernels* kernels_for(ShadeLanes lanes) {
  switch (lanes) {
#if defined(__x86_64__)
    case ShadeLanesSse2:
      return &shade_kernels_sse2;
    case ShadeLanesAvx2:
      return &shade_kernels_avx2;
#endif
    default:
      return &shade_kernels_plain;
  }
}

LaneChoice start_up_lanes() {
  LaneChoice c{{ShadeLanesPlain}, 1, ShadeLanesPlain, nullptr, nullptr};
#if defined(__x86_64__)
  c.available[c.count++] = ShadeLanesSse2;
  __builtin_cpu_init();
  if (__builtin_cpu_supports("avx2")) c.available[c.count++] = ShadeLanesAvx2;
#endif
  c.lanes = c.available[c.count - 1];
  // A narrower set on request, to compare or to time them.
  if (const char* wanted = std::getenv("ORBVIS_SHADE_LANES")) {
    bool found = false;
    std::string names;
    for (int i = 0; i < c.count; i++) {
      names += std::string(i ? ", " : "") + shade_lanes_name(c.available[i]);
      if (std::strcmp(wanted, shade_lanes_name(c.available[i])) == 0) {
        c.lanes = c.available[i];
        found = true;
      }
    }
    // A value that names no set this processor has (a typo, or AVX2 on a
    // processor without it) is said, not ignored without a word.
    if (!found)
      issue_warning(("ORBVIS_SHADE_LANES=" + std::string(wanted) + " is not one of " + names + "; " +
                     shade_lanes_name(c.lanes) + " is used")
                        .c_str());
  }
  c.kernels = kernels_for(c.lanes);
  c.texture_row = texture_kernel_for(c.lanes);
  return c;
}

// Process-wide: the processor's instruction sets do not change, and the
// choice is made before any picture (tests switch it between pictures).
LaneChoice lane_choice = start_up_lanes();

using Plain = plain::Doubles;

inline bool is_surface(uint8_t c) { return c == PixelLand || c == PixelWater; }

// The level of one dot product; a brightness that is not a number stops
// the program. The rule is the lanes' own (LevelRule), one lane wide.
inline uint8_t level_of(const ShadeLevels& levels, double d) {
  Plain::Mask nan = Plain::Mask::none();
  const Plain v = LevelRule<Plain>(levels).level(Plain::all(d), nan);
  OV_ASSERT(!any(nan));
  return static_cast<uint8_t>(v.v);
}

// Pixels first .. w - 1 of a globe row, one at a time: what the kernels
// leave, and where they stop.
template <bool exact>
void globe_pixels(int first, const GlobeRow& r) {
  const GlobeDots<Plain, exact> dots(r);
  for (int i = first; i < r.w; i++) {
    const uint8_t k = r.classes[i];
    if (!is_surface(k)) {
      OV_ASSERT(k <= PixelGridWater);
      store_pixel(r.row, i, r.w, class_base[k]);
      continue;
    }
    const double d = dots.template dot<false>(Plain::all(r.inv_x[i])).v;
    store_pixel(r.row, i, r.w, shaded_colour(k, level_of(r.levels, d)));
  }
}

// The latitude of map row y in the view frame.
double map_row_latitude(const ViewFrame& view_frame, int y, bool mercator) {
  const double Y = (view_frame.origin_y - y) * view_frame.units_per_pixel;
  if (!mercator) return std::atan(Y);
  const double a = std::atan(std::exp(Y));
  return (a - quarter_pi) + (a - quarter_pi);
}

// The map projections: row y is the parallel of view latitude phi; the
// point of column 0 is turned along it one column at a time by an exact
// rotation, so no sine or cosine is evaluated per pixel. That rotation is
// a chain in which every step waits for the one before, so up to eight
// rows are coloured together, each row's chain in a lane of its own; each
// row's arithmetic is exactly what it would be alone. The dot product is
// worked out for every pixel and used for land and water only: cheaper
// than a jump at every coastline.
void shade_map_rows(const ShadeSetup& shade, int y, int n, bool mercator,
                    const uint8_t* const* classes, uint8_t* const* rows) {
  const ViewFrame& view_frame = shade.view;
  const ViewVec& sun = shade.sun;
  const double upp = view_frame.units_per_pixel;
  const double lon0 = (0 - view_frame.origin_x) * upp;
  const double sin0 = std::sin(lon0), cos0 = std::cos(lon0);
  MapRows m;
  m.w = shade.width;
  m.n = n;
  m.levels = shade.levels;
  // Lanes beyond the n rows repeat the first row and are not stored.
  for (int k = 0; k < map_rows_at_once; k++) {
    const double s = std::sin(map_row_latitude(view_frame, y + (k < n ? k : 0), mercator));
    // c from s, not cos(phi): keeps s^2 + c^2 = 1 as the rotation assumes.
    const double c = std::sqrt(1 - s * s);
    m.x[k] = sin0 * c;
    m.z[k] = cos0 * c;
    m.row_term[k] = s * sun.Y;
  }
  m.sd = std::sin(upp);
  m.cd = std::cos(upp);
  m.sun = sun;
  m.classes = classes;
  m.rows = rows;
  const ShadeTrouble t = lane_choice.kernels->map_rows(m);
  OV_ASSERT(t != ShadeTroubleNotANumber);
  OV_ASSERT(t != ShadeTroubleUnknownClass);
}

}  // namespace

uint8_t shade_level(const ShadeLevels& levels, double d) { return level_of(levels, d); }

ViewVec sun_direction(const ViewFrame& view, double sun_lat, double sun_lon) {
  const double lat = sun_lat * deg_to_rad;
  const double lon = sun_lon * deg_to_rad;
  const double x = std::sin(lon) * std::cos(lat);
  const double y = std::sin(lat);
  const double z = std::cos(lon) * std::cos(lat);
  return view_rotate(view, x, y, z);
}

ShadeLevels shade_levels(const Settings& settings) {
  const double t = settings.term / 100.0;
  ShadeLevels l;
  l.night = static_cast<int>(settings.night * percent_to_level);
  l.edge = static_cast<int>((settings.night * (1 - t) + t * settings.day) * percent_to_level);
  l.span = settings.day * percent_to_level - l.edge;
  if (settings.twilight) {
    // Full day wherever the Sun is up; the twilight does the rest.
    l.edge = static_cast<int>(settings.day * percent_to_level);
    l.span = 0;
    l.twilight = true;
    l.rise = l.edge - l.night;
  }
  return l;
}

ShadeSetup shade_setup(const Settings& settings, const ViewFrame& view, double sun_lat,
                       double sun_lon) {
  ShadeSetup s;
  s.width = settings.wdth;
  s.view = view;
  s.sun = sun_direction(view, sun_lat, sun_lon);
  s.levels = shade_levels(settings);
  if (settings.proj == ProjectionOrthographic) {
    const std::size_t w = static_cast<std::size_t>(std::max(settings.wdth, 0));
    s.inv_x.resize(w);
    // The column index itself, not the pixel centre i + 0.5.
    for (std::size_t i = 0; i < w; i++)
      s.inv_x[i] = (static_cast<double>(i) - view.origin_x) * view.units_per_pixel;
  }
  return s;
}

void shade_row_orthographic(const ShadeSetup& shade, int y, const uint8_t* classes, uint8_t* row) {
  // The row index itself, not the pixel centre: the same convention as inv_x.
  const ViewFrame& view_frame = shade.view;
  const ViewVec& sun = shade.sun;
  const double Y = (view_frame.origin_y - y) * view_frame.units_per_pixel;
  const double T = 1 - Y * Y;
  const double y_term = Y * sun.Y;
  const GlobeRow r{shade.width, shade.levels, classes, sun, T, y_term, shade.inv_x.data(), row};
  // The twilight takes the true square root, the usual shading the quick one.
  if (shade.levels.twilight)
    globe_pixels<true>(lane_choice.kernels->globe_groups_exact(r), r);
  else
    globe_pixels<false>(lane_choice.kernels->globe_groups(r), r);
}

int flat_colour_groups(int w, const uint8_t* classes, uint8_t* row) {
  return lane_choice.kernels->flat_groups(w, classes, row);
}

std::span<const ShadeLanes> shade_lanes_available() {
  return {lane_choice.available, static_cast<std::size_t>(lane_choice.count)};
}

ShadeLanes shade_lanes() { return lane_choice.lanes; }

bool shade_use_lanes(ShadeLanes lanes) {
  for (ShadeLanes l : shade_lanes_available())
    if (l == lanes) {
      lane_choice.lanes = lanes;
      lane_choice.kernels = kernels_for(lanes);
      lane_choice.texture_row = texture_kernel_for(lanes);
      return true;
    }
  return false;
}

const char* shade_lanes_name(ShadeLanes lanes) {
  switch (lanes) {
    case ShadeLanesSse2:
      return "sse2";
    case ShadeLanesAvx2:
      return "avx2";
    default:
      return "plain";
  }
}

void texture_row(int y, const uint8_t* classes, uint8_t* row, const TextureFrame& frame) {
  lane_choice.texture_row(y, classes, row, frame);
}

void shade_row_mercator(const ShadeSetup& shade, int y, const uint8_t* classes, uint8_t* row) {
  shade_map_rows(shade, y, 1, true, &classes, &row);
}

void shade_row_cylindrical(const ShadeSetup& shade, int y, const uint8_t* classes, uint8_t* row) {
  shade_map_rows(shade, y, 1, false, &classes, &row);
}

void shade_rows_mercator(const ShadeSetup& shade, int y, int n, const uint8_t* const* classes,
                         uint8_t* const* rows) {
  shade_map_rows(shade, y, n, true, classes, rows);
}

void shade_rows_cylindrical(const ShadeSetup& shade, int y, int n, const uint8_t* const* classes,
                            uint8_t* const* rows) {
  shade_map_rows(shade, y, n, false, classes, rows);
}

}  // namespace orbvis
