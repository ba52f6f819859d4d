#include "render/textured.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "astro/sunpos.h"
#include "core/angles.h"
#include "core/messages.h"
#include "core/settings.h"
#include "render/shade.h"
#include "scan/dots.h"
#include "scan/scan.h"
#include "texture/image_file.h"
#include "texture/month_file.h"

namespace orbvis {

namespace {

// One image and the name of the file it was read from.
struct SurfaceMap {
  std::string file;
  Texture texture;
  bool held = false;
};

// Never freed: worker threads may still read them while the program
// ends from the sink (a failed write) in the middle of a picture.
SurfaceMap& day_map = *new SurfaceMap;
SurfaceMap& night_map = *new SurfaceMap;

// Reads `pattern`'s file for `month` into `map` unless it holds it.
void load_map(SurfaceMap& map, const std::string& pattern, int month, const char* option) {
  const std::string file = month_file(pattern, month);
  if (map.held && map.file == file) return;
  // The old image goes first, so that two are never held at once.
  map = SurfaceMap{};
  RgbImage image;
  std::string error;
  if (!read_image_file(file, image, error)) {
    issue_fatal(("cannot read " + std::string(option) + " image " + file + " (" + error + ")").c_str());
  }
  texture_from_image(image, map.texture);
  map.file = file;
  map.held = true;
}

// The Earth point (unit vector, x toward 0N 90E, y north, z toward 0N 0E)
// of a view point: view_rotate turned back.
template <class T>
inline __attribute__((always_inline)) void view_to_earth(T X, T Y, T Z, T& x, T& y, T& z) {
  const ViewFrame& f = view_frame;
  const T x1 = X * f.rot_cos + Y * f.rot_sin;
  const T y1 = Y * f.rot_cos - X * f.rot_sin;
  y = y1 * f.lat_cos + Z * f.lat_sin;
  const T z1 = Z * f.lat_cos - y1 * f.lat_sin;
  x = x1 * f.lon_cos + z1 * f.lon_sin;
  z = z1 * f.lon_cos - x1 * f.lon_sin;
}

// The view latitude of a map row's centre.
double map_row_phi(int y, Projection proj) {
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
#pragma GCC diagnostic ignored "-Wpsabi"
#define LANES_INLINE inline __attribute__((always_inline))
using Lanes = double __attribute__((vector_size(32)));
using LaneMask = long long __attribute__((vector_size(32)));
constexpr int lanes = 4;

LANES_INLINE Lanes splat(double x) { return Lanes{x, x, x, x}; }
LANES_INLINE Lanes select(LaneMask m, Lanes a, Lanes b) { return m ? a : b; }
LANES_INLINE Lanes lane_abs(Lanes x) {
  const LaneMask sign = reinterpret_cast<LaneMask>(splat(-0.0));
  return reinterpret_cast<Lanes>(reinterpret_cast<LaneMask>(x) & ~sign);
}
LANES_INLINE Lanes lane_max(Lanes a, Lanes b) { return select(a > b, a, b); }
LANES_INLINE Lanes lane_min(Lanes a, Lanes b) { return select(a < b, a, b); }
LANES_INLINE Lanes lane_sqrt(Lanes x) {
  return Lanes{std::sqrt(x[0]), std::sqrt(x[1]), std::sqrt(x[2]), std::sqrt(x[3])};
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
  if (!(on[0] && on[1] && on[2] && on[3])) {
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

}  // namespace

bool surface_maps_on() { return !settings.daymap.empty(); }

void check_surface_maps() {
  if (settings.daymap.empty() && !settings.nightmap.empty()) {
    issue_warning("-nightmap without -daymap is ignored");
    settings.nightmap.clear();
  }
  if (!settings.daymap.empty() && settings.output_mode == OutputModeGIF)
    issue_fatal("-daymap not supported with GIF output");
}

void surface_maps_prepare() {
  const int month = utc_fields(settings.current_time).month;
  load_map(day_map, settings.daymap, month, "-daymap");
  if (!settings.nightmap.empty()) load_map(night_map, settings.nightmap, month, "-nightmap");
}

const Texture* surface_day_map() { return day_map.held ? &day_map.texture : nullptr; }
const Texture* surface_night_map() { return night_map.held ? &night_map.texture : nullptr; }

// Built twice, for processors with AVX2 (whose four-double registers hold
// the lanes whole) and for the rest; the loader picks one.
__attribute__((target_clones("avx2", "default")))
void texture_row(int y, const uint8_t* classes, uint8_t* row, const TextureFrame& tf) {
  const int w = settings.wdth;
  const double upp = view_frame.units_per_pixel;
  const bool globe = tf.proj == ProjectionOrthographic;
  // Per row: the globe's Y, or the map's parallel.
  const double row_Y = (view_frame.origin_y - (y + 0.5)) * upp;
  double map_s = 0, map_c = 0;
  if (!globe) {
    const double phi = map_row_phi(y, tf.proj);
    map_s = std::sin(phi);
    map_c = std::cos(phi);
  }
  const double map_ground = upp * map_c;
  // The flat shading's brightness v runs from the night level to the day
  // level; (v - night) / (day - night) is how far the day has come.
  const float night_level = static_cast<float>(tf.night_level);
  const float span = static_cast<float>(tf.day_level - tf.night_level);
  const float to_day = span != 0 ? 1.0f / span : 0.0f;
  const uint8_t* day_texels = tf.day->levels[0].rgb.data();
  const bool night_like_day = tf.night && tf.night->levels[0].width == tf.day->levels[0].width &&
                              tf.night->levels[0].height == tf.day->levels[0].height;
  const uint8_t* night_texels = tf.night ? tf.night->levels[0].rgb.data() : nullptr;
  // The row's land and water lie between these columns.
  int first = 0, end = w;
  while (first < end && classes[first] != PixelLand && classes[first] != PixelWater) first++;
  while (end > first && classes[end - 1] != PixelLand && classes[end - 1] != PixelWater) end--;
  const Lanes step = Lanes{0.5, 1.5, 2.5, 3.5};
  for (int i0 = first; i0 < end; i0 += lanes) {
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
    view_to_earth(X, Y, Z, ex, ey, ez);
    const Lanes coslat = lane_sqrt(ex * ex + ez * ez);
    const Lanes lat = lane_atan2(ey, coslat), lon = lane_atan2(ex, ez);
    // The maps are conformal or nearly so: the same ground each way.
    Lanes north = splat(map_ground), east = north;
    if (globe) lane_globe_ground(X, Y, Z, tf.pole, upp, north, east);
    for (int j = 0; j < lanes && i0 + j < end; j++) {
      const int i = i0 + j;
      const uint8_t k = classes[i];
      if (k != PixelLand && k != PixelWater) continue;
      // The flat brightness here, and how far the pixel is on the night side
      // of the shading's rise; wholly lit, the day image alone shows, and
      // wholly dark (at the night brightness) the night image alone.
      uint8_t* out = row + 3 * i;
      const float v = tf.shade ? (k == PixelLand ? out[1] : out[2]) : 255.0f;
      const float dark = tf.shade && tf.night && span != 0
                             ? 1 - std::clamp((v - night_level) * to_day, 0.0f, 1.0f)
                             : 0.0f;
      const bool want_day = !(dark == 1 && v == night_level), want_night = dark > 0;
      // Most pixels need one bilinear sample of the full image, and a night
      // image of the day image's size samples where the day image does.
      const TexturePoint at = texture_point(*tf.day, lat[j], lon[j], coslat[j], north[j], east[j]);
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
        n = texture_at(*tf.night, lat[j], lon[j], coslat[j], north[j], east[j]);
      Rgbf c = d;
      if (tf.shade) {
        c = d * (v * (1.0f / 255));
        // The night image takes the place of the dimmed day image in the
        // part of the brightness that the night side has.
        if (want_night) c = want_day ? c + dark * (n - d * (night_level * (1.0f / 255))) : n;
      }
      out[0] = to_byte(c[0]);
      out[1] = to_byte(c[1]);
      out[2] = to_byte(c[2]);
    }
  }
}

namespace {

// The rows of a textured picture are built by worker threads, each taking
// the next row not yet taken, into a ring of row buffers; the calling
// thread hands them to the sink in order as they are finished. A worker
// waits while the ring has no free buffer; the sink never waits on more
// than the row it needs next.
class RowPipeline {
 public:
  template <class Build>
  RowPipeline(int threads, int height, int ring, const Build& build)
      : height_(height), ring_(ring), done_(ring) {
    for (std::atomic<int>& d : done_) d.store(-1);
    build_ = [](const void* b, int y, int slot) { (*static_cast<const Build*>(b))(y, slot); };
    build_arg_ = &build;
    for (int t = 0; t < threads; t++) threads_.emplace_back([this] { work(); });
  }
  // Stops the workers (also when the sink ends the run by an exception).
  ~RowPipeline() {
    stop_.store(true);
    emitted_.store(height_ + ring_);
    emitted_.notify_all();
    for (std::thread& t : threads_) t.join();
  }
  // Waits for row y (rows are asked for in order) and returns its slot.
  int wait_for(int y) {
    std::atomic<int>& d = done_[y % ring_];
    for (int seen; (seen = d.load(std::memory_order_acquire)) != y;) d.wait(seen);
    return y % ring_;
  }
  // Row y is with the sink: its slot may take row y + ring.
  void release(int y) {
    emitted_.store(y + 1, std::memory_order_release);
    emitted_.notify_all();
  }

 private:
  void work() {
    for (int y; (y = next_.fetch_add(1)) < height_;) {
      for (int e; y >= (e = emitted_.load(std::memory_order_acquire)) + ring_;) emitted_.wait(e);
      if (stop_.load()) return;
      build_(build_arg_, y, y % ring_);
      done_[y % ring_].store(y, std::memory_order_release);
      done_[y % ring_].notify_one();
    }
  }
  int height_, ring_;
  std::vector<std::atomic<int>> done_;  // per slot: the row it holds, once finished
  std::atomic<int> next_{0};            // the next row to take
  std::atomic<int> emitted_{0};         // rows handed to the sink
  std::atomic<bool> stop_{false};
  void (*build_)(const void*, int, int) = nullptr;
  const void* build_arg_ = nullptr;
  std::vector<std::thread> threads_;
};

// Rows in the ring: enough for every worker to be a few rows ahead, few
// enough that the buffers stay small whatever the picture's height.
constexpr int ring_rows = 64;

int worker_count() {
  const unsigned n = std::thread::hardware_concurrency();
  return static_cast<int>(std::clamp(n, 1u, 8u));
}

// A cursor standing at the first element of `list` in row y or later.
template <class T>
ListCursor cursor_at_row(const std::vector<T>& list, int y) {
  const auto it = std::partition_point(list.begin(), list.end(), [y](const T& e) { return e.row < y; });
  const int32_t next = static_cast<int32_t>(it - list.begin());
  return ListCursor{static_cast<int32_t>(list.size()) - next, next};
}

}  // namespace

void render_textured(RowSink sink, const ViewVec& sun_view, const double* inv_x) {
  surface_maps_prepare();
  const int h = settings.hght;
  const std::size_t w = static_cast<std::size_t>(std::max(settings.wdth, 0));
  TextureFrame tf;
  tf.day = surface_day_map();
  tf.night = settings.nightmap.empty() ? nullptr : surface_night_map();
  tf.proj = settings.proj;
  tf.pole = view_rotate(0, 1, 0);
  tf.shade = settings.shade != 0;
  if (tf.shade) {
    tf.night_level = night_shade;
    tf.day_level = static_cast<int>(std::min(settings.day * percent_to_level, 255.0));
  }
  std::vector<double> col_sin, col_cos;
  if (tf.proj != ProjectionOrthographic) {
    col_sin.resize(w + lanes);
    col_cos.resize(w + lanes);
    for (std::size_t i = 0; i < w; i++) {
      const double lam = (static_cast<double>(i) + 0.5 - view_frame.origin_x) * view_frame.units_per_pixel;
      col_sin[i] = std::sin(lam);
      col_cos[i] = std::cos(lam);
    }
    tf.col_sin = col_sin.data();
    tf.col_cos = col_cos.data();
  }

  std::vector<uint8_t> rows(ring_rows * 3 * w);
  auto build = [&](int y, int slot) {
    // Every worker thread has a class row of its own.
    thread_local std::vector<uint8_t> classes;
    classes.resize(w);
    uint8_t* c = classes.data();
    uint8_t* r = rows.data() + slot * 3 * w;
    ListCursor runs = cursor_at_row(scanrun_list, y), points = cursor_at_row(scanpoint_list, y);
    fill_class_row(c, y, runs, points);
    if (!tf.shade)
      flat_colour_row(c, r);
    else if (tf.proj == ProjectionOrthographic)
      shade_row_orthographic(y, c, sun_view, inv_x, r);
    else if (tf.proj == ProjectionMercator)
      shade_row_mercator(y, c, sun_view, r);
    else
      shade_row_cylindrical(y, c, sun_view, r);
    texture_row(y, c, r, tf);
  };
  RowPipeline pipeline(worker_count(), h, ring_rows, build);
  for (int y = 0; y < h; y++) {
    sink(rows.data() + pipeline.wait_for(y) * 3 * w);
    pipeline.release(y);
  }
}

}  // namespace orbvis
