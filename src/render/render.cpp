#include "render/render.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>

#include "driver/messages.h"
#include "driver/settings.h"
#include "render/shade.h"
#include "scan/dots.h"
#include "scan/scan.h"
#include "scan/view.h"

namespace orbvis {

uint8_t sum_to_class[256];
ListCursor run_cursor;
ListCursor point_cursor;

namespace {

const uint8_t flat_colours[6][3] = {
    {0, 0, 0},        // PixelSpace
    {0, 255, 0},      // PixelLand
    {0, 0, 255},      // PixelWater
    {255, 255, 255},  // PixelStar
    {255, 255, 255},  // PixelGridLand
    {255, 255, 255},  // PixelGridWater
};

// What a dot turns a class into: stars show only on space, grid dots
// only on land and water.
const uint8_t star_on[6] = {PixelStar, PixelLand, PixelWater, PixelStar, PixelGridLand,
                            PixelGridWater};
const uint8_t grid_on[6] = {PixelSpace, PixelGridLand, PixelGridWater, PixelStar,
                            PixelGridLand, PixelGridWater};

ListCursor whole_list(const ExtArr* list) { return ListCursor{list ? list->length : 0, 0}; }

}  // namespace

void render_reset_lists() {
  run_cursor = whole_list(scanrun_list);
  point_cursor = whole_list(scanpoint_list);
  sum_to_class[0] = PixelSpace;
  for (int i = 1; i <= 64; i++) sum_to_class[i] = PixelWater;
  for (int i = 65; i < 256; i++) sum_to_class[i] = PixelLand;
}

void fill_class_row(uint8_t* buffer, int y) {
  const int w = settings.wdth;
  std::memset(buffer, 0, static_cast<std::size_t>(w));

  if (run_cursor.left > 0) {
    const ScanRun* runs = extarr_items<ScanRun>(scanrun_list);
    while (run_cursor.left > 0 && runs[run_cursor.next].row == y) {
      const ScanRun& r = runs[run_cursor.next];
      // The scan converter clips to the picture; limiting here as well
      // costs nothing per pixel and keeps a stray run inside the buffer.
      const int first = std::max(r.first_col, 0);
      const int last = std::min(r.last_col, w - 1);
      // Sums are kept modulo 256: a water outline's -1 adds 255.
      const uint8_t weight = static_cast<uint8_t>(r.weight);
      for (int x = first; x <= last; x++) buffer[x] = static_cast<uint8_t>(buffer[x] + weight);
      run_cursor.left--;
      run_cursor.next++;
    }
  }

  for (int x = 0; x < w; x++) buffer[x] = sum_to_class[buffer[x]];

  if (point_cursor.left > 0) {
    const ScanPoint* points = extarr_items<ScanPoint>(scanpoint_list);
    while (point_cursor.left > 0 && points[point_cursor.next].row == y) {
      const ScanPoint& p = points[point_cursor.next];
      if (p.col >= 0 && p.col < w) {
        uint8_t& c = buffer[p.col];
        c = p.kind == ScanPointStar ? star_on[c] : grid_on[c];
      }
      point_cursor.left--;
      point_cursor.next++;
    }
  }
}

void flat_colour_row(const uint8_t* classes, uint8_t* row) {
  const int w = settings.wdth;
  for (int x = 0; x < w; x++, row += 3) {
    const uint8_t c = classes[x];
    OV_ASSERT_TEXT(c <= PixelGridWater, "0");
    row[0] = flat_colours[c][0];
    row[1] = flat_colours[c][1];
    row[2] = flat_colours[c][2];
  }
}

void render_image(RowSink sink) {
  const std::size_t w = static_cast<std::size_t>(std::max(settings.wdth, 0));
  std::unique_ptr<uint8_t[]> scanbuf(new (std::nothrow) uint8_t[w]);
  std::unique_ptr<uint8_t[]> row(new (std::nothrow) uint8_t[3 * w]);
  OV_ASSERT_TEXT((scanbuf != nullptr) && (row != nullptr), "(scanbuf != NULL) && (row != NULL)");

  render_reset_lists();

  std::unique_ptr<double[]> inv_x;
  ViewVec sun_view{0, 0, 0};
  const bool shade = settings.shade != 0;
  const Projection proj = settings.proj;
  if (shade) {
    if (proj == ProjectionOrthographic) {
      inv_x.reset(new (std::nothrow) double[w]);
      OV_ASSERT_TEXT(inv_x != nullptr, "inv_x != NULL");
      // The column index itself, not the pixel centre i + 0.5.
      for (std::size_t i = 0; i < w; i++)
        inv_x[i] = (static_cast<double>(i) - view_frame.origin_x) * view_frame.units_per_pixel;
    }
    sun_direction(sun_view);
    shade_values_setup();
  }

  for (int y = 0; y < settings.hght; y++) {
    fill_class_row(scanbuf.get(), y);
    if (!shade)
      flat_colour_row(scanbuf.get(), row.get());
    else if (proj == ProjectionOrthographic)
      shade_row_orthographic(y, scanbuf.get(), sun_view, inv_x.get(), row.get());
    else if (proj == ProjectionMercator)
      shade_row_mercator(y, scanbuf.get(), sun_view, row.get());
    else
      shade_row_cylindrical(y, scanbuf.get(), sun_view, row.get());
    sink(row.get());
  }
}

}  // namespace orbvis
