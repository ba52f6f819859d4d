#include "render/render.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "render/atmosphere.h"
#include "render/pixel_pack.h"
#include "render/row_bands.h"
#include "render/shade.h"
#include "render/textured.h"
#include "render/twilight_lines.h"

namespace orbvis {

namespace {

// What a dot turns a class into: stars show only on space, grid dots
// only on land and water.
const uint8_t star_on[6] = {PixelStar, PixelLand, PixelWater, PixelStar, PixelGridLand,
                            PixelGridWater};
const uint8_t grid_on[6] = {PixelSpace, PixelGridLand, PixelGridWater, PixelStar,
                            PixelGridLand, PixelGridWater};

template <class T>
ListCursor whole_list(const std::vector<T>& list) {
  return ListCursor{static_cast<int32_t>(list.size()), 0};
}

// Sixteen pixels at a time: the row loops below are most of the work of a
// flat picture, and byte by byte they would be.
using Bytes16 = uint8_t __attribute__((vector_size(16)));

inline Bytes16 load16(const uint8_t* p) {
  Bytes16 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

inline void store16(uint8_t* p, Bytes16 v) { std::memcpy(p, &v, sizeof v); }

// Adds w to p[0..n-1], modulo 256.
void add_weight(uint8_t* p, int n, uint8_t w) {
  const Bytes16 wv = Bytes16{} + w;
  int i = 0;
  for (; i + 16 <= n; i += 16) store16(p + i, load16(p + i) + wv);
  for (; i < n; i++) p[i] = static_cast<uint8_t>(p[i] + w);
}

// Replaces every sum by its class. The vector part computes what
// sum_to_class holds (0 space, 1..64 water, 65..255 land) by comparisons,
// which is faster than sixteen separate table reads.
void classify(uint8_t* p, int n) {
  int i = 0;
  for (; i + 16 <= n; i += 16) {
    const Bytes16 b = load16(p + i);
    const Bytes16 covered = reinterpret_cast<Bytes16>(b != 0) & static_cast<uint8_t>(PixelLand);
    const Bytes16 water = reinterpret_cast<Bytes16>(b <= 64) & covered;
    store16(p + i, covered + water);
  }
  for (; i < n; i++) p[i] = sum_to_class[p[i]];
}

}  // namespace

ListCursors whole_lists(const Picture& picture) {
  return {whole_list(picture.runs), whole_list(picture.dots)};
}

namespace {

// A cursor standing at the first element of `list` in row y or later
// (the lists are sorted by row).
template <class T>
ListCursor cursor_at_row(const std::vector<T>& list, int y) {
  const auto it = std::partition_point(list.begin(), list.end(), [y](const T& e) { return e.row < y; });
  const int32_t next = static_cast<int32_t>(it - list.begin());
  return ListCursor{static_cast<int32_t>(list.size()) - next, next};
}

// Pixels in a band of rows: enough that a band's hand-over costs nothing
// beside its work, few enough that every worker gets many bands. Half as
// many from four workers on, whose ring holds three bands for each: its
// pages are first touched and given back with the process, and for a
// 4K picture (8 threads) half the bands took a third fewer page faults
// and 7 % less processor time in the same time (a 1080p picture, on
// 2 threads, took 0.3-0.5 ms longer as PNG with the smaller bands).
constexpr std::size_t band_pixels = 64 * 1024;
constexpr std::size_t band_pixels_many_workers = 32 * 1024;
constexpr int many_workers = 4;

}  // namespace

ListCursors cursors_at_row(const Picture& picture, int y) {
  return {cursor_at_row(picture.runs, y), cursor_at_row(picture.dots, y)};
}

void fill_class_row(const Picture& picture, uint8_t* buffer, int y, ListCursor& run_cursor,
                    ListCursor& point_cursor) {
  const int w = picture.width;
  std::memset(buffer, 0, static_cast<std::size_t>(w));

  // The cursors and lists are read into locals: the row's bytes may alias
  // anything, and every store into them would otherwise reload these.
  if (run_cursor.left > 0) {
    const ScanRun* const runs = picture.runs.data();
    int32_t left = run_cursor.left, next = run_cursor.next;
    while (left > 0 && runs[next].row == y) {
      const ScanRun& r = runs[next];
      // The scan converter clips to the picture; limiting here as well
      // costs nothing per pixel and keeps a stray run inside the buffer.
      const int first = std::max(r.first_col, 0);
      const int last = std::min(r.last_col, w - 1);
      // Sums are kept modulo 256: a water outline's -1 adds 255.
      if (first <= last) add_weight(buffer + first, last - first + 1, static_cast<uint8_t>(r.weight));
      left--;
      next++;
    }
    run_cursor = ListCursor{left, next};
  }

  classify(buffer, w);

  if (point_cursor.left > 0) {
    const ScanPoint* const points = picture.dots.data();
    int32_t left = point_cursor.left, next = point_cursor.next;
    while (left > 0 && points[next].row == y) {
      const ScanPoint& p = points[next];
      if (p.col >= 0 && p.col < w) {
        uint8_t& c = buffer[p.col];
        c = p.kind == ScanPointStar ? star_on[c] : grid_on[c];
      }
      left--;
      next++;
    }
    point_cursor = ListCursor{left, next};
  }
}

void flat_colour_row(int w, const uint8_t* classes, uint8_t* row) {
  int x = flat_colour_groups(w, classes, row);
  for (; x < w; x++) {
    const uint8_t c = classes[x];
    OV_ASSERT(c <= PixelGridWater);
    store_pixel(row, x, w, class_flat[c]);
  }
}

int row_workers_of(const Settings& settings) {
  const std::size_t pixels = static_cast<std::size_t>(std::max(settings.wdth, 0)) *
                             static_cast<std::size_t>(std::max(settings.hght, 0));
  return surface_maps_on(settings) ? textured_row_workers(pixels) : row_workers_for(pixels);
}

void render_image(const Settings& settings, const Picture& picture, RowSink sink) {
  // The twilight is a shading of its own, on flat pictures too.
  const bool shade = settings.shade || settings.twilight;
  const bool lines = settings.twilight_lines;
  const bool rim = settings.proj == ProjectionOrthographic &&
                   atmosphere_on(settings.atmosphere, surface_maps_on(settings));
  const Projection proj = settings.proj;
  const bool textured = surface_maps_on(settings);
  // Shaded map rows are coloured a few at a time (see shade_rows_mercator);
  // every other picture needs one row.
  const bool map_rows = shade && proj != ProjectionOrthographic && !textured;
  const std::size_t group = map_rows ? map_rows_at_once : 1;
  const int width = picture.width, height = picture.height;
  const std::size_t w = static_cast<std::size_t>(std::max(width, 0));

  // The twilight lines take the Sun's direction from the shading's set-up.
  ShadeSetup shading;
  if (shade || lines || rim)
    shading = shade_setup(settings, picture.view, picture.positions.sun_lat,
                          picture.positions.sun_lon);

  if (textured) {
    render_textured(settings, picture, shade || lines || rim ? &shading : nullptr, sink);
    return;
  }

  // Bands of whole rows, on as many workers as the picture's size pays
  // for; a shaded map's band is whole groups of its rows, the same groups
  // one thread would colour (they start at the multiples of the group).
  const int h = std::max(height, 0);
  const int workers = row_workers_of(settings);
  const std::size_t rows_per_band =
      workers == 0 ? 1
                   : std::clamp<std::size_t>((workers >= many_workers ? band_pixels_many_workers : band_pixels) /
                                                 std::max<std::size_t>(w, 1),
                                             1, 64);
  const int band = static_cast<int>(map_rows ? std::max<std::size_t>(1, rows_per_band / group) * group : rows_per_band);
  // Every thread colours from class rows of its own, made here (a worker
  // that allocates gets a memory arena of its own): one group's, which
  // are coloured as soon as they are made, while they are in the cache.
  std::vector<std::vector<uint8_t>> classes_of(static_cast<std::size_t>(workers) + 1,
                                               std::vector<uint8_t>(group * w));
  auto build = [&](int first, int count, uint8_t* out, int worker) {
    uint8_t* const classes = classes_of[static_cast<std::size_t>(worker)].data();
    ListCursors at = cursors_at_row(picture, first);
    for (int g = 0; g < count; g += static_cast<int>(group)) {
      const int n = std::min(static_cast<int>(group), count - g);
      for (int k = 0; k < n; k++) fill_class_row(picture, classes + k * w, first + g + k, at.runs, at.points);
      if (map_rows) {
        const uint8_t* c[map_rows_at_once];
        uint8_t* r[map_rows_at_once];
        for (int k = 0; k < n; k++) {
          c[k] = classes + static_cast<std::size_t>(k) * w;
          r[k] = out + static_cast<std::size_t>(g + k) * 3 * w;
        }
        if (proj == ProjectionMercator)
          shade_rows_mercator(shading, first + g, n, c, r);
        else
          shade_rows_cylindrical(shading, first + g, n, c, r);
        if (lines)
          for (int k = 0; k < n; k++) twilight_lines_row(shading, proj, first + g + k, c[k], r[k]);
        continue;
      }
      const int y = first + g;
      uint8_t* r = out + static_cast<std::size_t>(g) * 3 * w;
      if (!shade)
        flat_colour_row(width, classes, r);
      else
        shade_row_orthographic(shading, y, classes, r);
      if (lines) twilight_lines_row(shading, proj, y, classes, r);
      if (rim) atmosphere_row(shading, y, classes, r);
    }
  };
  build_rows_in_bands(BandPlan{h, 3 * w, band, workers, picture.ring}, build, sink);
}

}  // namespace orbvis
