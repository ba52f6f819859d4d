/*
 * Draws marker dots, outlined text and satellite lines over a picture while its RGB rows pass to a
 * writer. Layout runs once per picture: it turns everything into coverage shapes, placed stamps
 * and per-row lists of line columns, all held in the Annotator. Each row is then copied, painted
 * with its line pixels and the stamps that cross it, and handed on. Rows carry no number, so they
 * must arrive from the top down without gaps. When nothing is to be drawn, the writer itself is
 * returned and rows skip the copy.
 */
#include "text/annotate.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/settings.h"
#include "markers/markers.h"
#include "overlay/placement.h"
#include "overlay/satellites.h"
#include "text/font.h"

namespace orbvis {

namespace {

using Shape = Annotator::Shape;
using Rgb = Annotator::Rgb;
using Stamp = Annotator::Stamp;

constexpr Rgb black{0, 0, 0}, white{255, 255, 255}, red{255, 0, 0};

// The dot with every cell `scale` by `scale` pixels.
Shape* dot_shape(std::vector<std::unique_ptr<Shape>>& shapes, const DotShape& dot, int scale) {
  auto shape = std::make_unique<Shape>();
  shape->width = shape->height = dot.size * scale;
  for (int r = 0; r < shape->height; ++r)
    for (int c = 0; c < shape->width; ++c)
      shape->coverage.push_back(dot.rows[r / scale][c / scale] == '#' ? 255 : 0);
  // The list owns each shape through a pointer, so the address returned stays good as the list
  // grows; stamps keep that address.
  shapes.push_back(std::move(shape));
  return shapes.back().get();
}

// The text as the screen draws it: the black outline `scale` pixels to
// the right, left, below and above, then the text in its colour.
void stamp_outlined_text(std::vector<Stamp>& stamps, const Shape* text, const TextInk& ink, Rgb colour,
                         PixelPoint origin, int scale) {
  // From the text origin to the bitmap's top left corner: origin (100, 50) with lbearing 1 and
  // ascent 9 gives (101, 41).
  const int x = origin.x + ink.lbearing, y = origin.y - ink.ascent;
  stamps.push_back({text, black, x + scale, y});
  stamps.push_back({text, black, x - scale, y});
  stamps.push_back({text, black, x, y + scale});
  stamps.push_back({text, black, x, y - scale});
  // Last of the five, since put_row paints stamps in order and the outline copies would otherwise
  // cover the text.
  stamps.push_back({text, colour, x, y});
}

const Shape* text_shape(std::vector<std::unique_ptr<Shape>>& shapes, TextBitmap&& bitmap) {
  auto shape = std::make_unique<Shape>();
  shape->width = bitmap.width;
  shape->height = bitmap.height;
  shape->coverage = std::move(bitmap.coverage);
  shapes.push_back(std::move(shape));
  return shapes.back().get();
}

// The pixels of a line from a to b, one per step along its longer side,
// kept where they fall on the picture.
void rasterize(std::vector<std::vector<int>>& rows, int width, int height, PixelPoint a, PixelPoint b) {
  const int dx = b.x - a.x, dy = b.y - a.y;
  const int steps = std::max(std::abs(dx), std::abs(dy));
  for (int i = 0; i <= steps; ++i) {
    // Equal end points give 0 steps, which must not be divided by; they yield one pixel. From (0,
    // 0) to (4, 2) the 4 steps give rows 0, 1, 1, 2, 2.
    const double s = steps == 0 ? 0.0 : static_cast<double>(i) / steps;
    const int x = static_cast<int>(std::lround(a.x + s * dx));
    const int y = static_cast<int>(std::lround(a.y + s * dy));
    // The row indexes `rows` and the column later indexes the row's bytes unchecked, so both are
    // bounded here.
    if (x < 0 || y < 0 || x >= width || y >= height) continue;
    rows[static_cast<std::size_t>(y)].push_back(x);
  }
}

// A marker's dot and text; `scale` as for the dots (dot_shape).
void stamp_marker(Annotator& annotator, const ViewFrame& view, Projection proj, const MarkerInfo& m,
                  const Shape* rim, const Shape* disc, const FontHeight& font, int scale) {
  PixelPoint at;
  if (!marker_pixel(view, proj, m, at)) return;
  std::vector<Stamp>& stamps = annotator.stamps;
  const int k = scale;
  // The rim goes under the disc. Offsets count dot cells, hence the factor k.
  stamps.push_back({rim, black, at.x + dot_rim.offset * k, at.y + dot_rim.offset * k});
  stamps.push_back({disc, red, at.x + dot_disc.offset * k, at.y + dot_disc.offset * k});
  TextBitmap text = annotator.text_font().render(m.label.c_str());
  const TextInk ink = text.ink;
  const PixelPoint origin = marker_text_origin(m.align, at, ink, font, k);
  stamp_outlined_text(stamps, text_shape(annotator.shapes, std::move(text)), ink, red, origin, k);
}

void lay_out(Annotator& annotator, const Settings& settings, const ViewFrame& view,
             const Positions& positions) {
  std::vector<std::unique_ptr<Shape>>& shapes = annotator.shapes;
  std::vector<Stamp>& stamps = annotator.stamps;
  // Stamps point into the shapes, so both lists are emptied together.
  shapes.clear();
  stamps.clear();
  annotator.line_columns.clear();
  // Text at the exact scale; dots, outlines and gaps in whole pixels.
  const double scale = settings.overlay_scale > 0 ? settings.overlay_scale : 1;
  // 1.4 gives 1 and 1.5 gives 2; 0.3 would round to 0, which would leave the dots without pixels,
  // so 1 is the least.
  const int k = std::max(1, static_cast<int>(std::lround(scale)));
  TextFont& text_font = annotator.text_font();
  // Opened before its height is read and before stamp_marker renders with the same font.
  text_font.open(settings.font_pattern, scale);
  const FontHeight font = text_font.height;
  const Shape* rim = dot_shape(shapes, dot_rim, k);
  const Shape* disc = dot_shape(shapes, dot_disc, k);

  if (settings.markers) {
    MarkerList& list = annotator.markers ? *annotator.markers : annotator.own_markers;
    list.load(settings.markerfile.empty() ? "built-in" : settings.markerfile.c_str());
    for (const MarkerInfo& m : list.markers) stamp_marker(annotator, view, settings.proj, m, rim, disc, font, k);
  }
  if (satellites_wanted(settings)) {
    const SatelliteOverlay sats = satellite_overlay(settings, view, positions.time);
    if (!sats.lines.empty()) {
      // Sized only when there are lines: an empty list tells put_row and annotate_screen_rows that
      // there are none.
      annotator.line_columns.assign(static_cast<std::size_t>(settings.hght), {});
      for (const std::vector<PixelPoint>& piece : sats.lines)
        for (std::size_t i = 1; i < piece.size(); ++i)
          rasterize(annotator.line_columns, settings.wdth, settings.hght, piece[i - 1], piece[i]);
    }
    for (const MarkerInfo& m : sats.markers) stamp_marker(annotator, view, settings.proj, m, rim, disc, font, k);
  }
  // The label is stamped last and so lies over markers and satellites.
  if (settings.label) {
    const LabelPosition& position = settings.label_position;
    const std::vector<std::string> lines = label_lines(positions);
    for (std::size_t line = 0; line < lines.size(); ++line) {
      TextBitmap text = text_font.render(lines[line].c_str());
      const TextInk ink = text.ink;
      const PixelPoint origin =
          label_line_origin(position, settings.wdth, settings.hght, static_cast<int>(line), ink, font, k);
      stamp_outlined_text(stamps, text_shape(shapes, std::move(text)), ink, white, origin, k);
    }
  }
  // Stamps wholly off the picture change nothing.
  std::erase_if(stamps, [&](const Stamp& s) {
    // The sums are 64-bit because a far-off position plus a width could overflow an int. A shape 8
    // wide at x = -8 is dropped; at x = -7 its last column still shows.
    return s.shape->width == 0 || s.shape->height == 0 || s.x >= settings.wdth ||
           s.y >= settings.hght || int64_t{s.x} + s.shape->width <= 0 ||
           int64_t{s.y} + s.shape->height <= 0;
  });
}

// Adding 127 rounds to the nearest value: 200 over 0 at coverage 200 gives 157, not 156. Coverage
// 255 gives exactly `over`.
inline uint8_t blend(uint8_t under, uint8_t over, unsigned a) {
  return static_cast<uint8_t>((over * a + under * (255 - a) + 127) / 255);
}

}  // namespace

void Annotator::put_row(const uint8_t* row) {
  const int width = static_cast<int>(row_copy.size() / 3);
  const int y = next_row++;
  std::memcpy(row_copy.data(), row, row_copy.size());
  if (static_cast<std::size_t>(y) < line_columns.size()) {
    for (int x : line_columns[static_cast<std::size_t>(y)]) {
      uint8_t* px = row_copy.data() + static_cast<std::size_t>(x) * 3;
      px[0] = px[1] = px[2] = 255;
    }
  }
  // In order: later stamps go over earlier ones, as on the screen.
  for (const Stamp& s : stamps) {
    if (y < s.y || y >= s.y + s.shape->height) continue;
    const uint8_t* cover = s.shape->coverage.data() + static_cast<std::size_t>(y - s.y) * s.shape->width;
    // Clips the shape's columns to the picture: at x = -3 it starts with column 3, and at x = 636
    // in a picture 640 wide it stops after 4 columns.
    const int c0 = std::max(0, -s.x), c1 = std::min(s.shape->width, width - s.x);
    for (int c = c0; c < c1; ++c) {
      const unsigned a = cover[c];
      if (a == 0) continue;
      uint8_t* px = row_copy.data() + static_cast<std::size_t>(s.x + c) * 3;
      px[0] = blend(px[0], s.colour.r, a);
      px[1] = blend(px[1], s.colour.g, a);
      px[2] = blend(px[2], s.colour.b, a);
    }
  }
  // The next call overwrites this buffer, so the sink has to be done with the row when it returns.
  next_sink(row_copy.data());
}

bool annotate_wanted(const Settings& settings) {
  return (settings.markers || settings.label || satellites_wanted(settings)) &&
         (settings.run.output_mode == OutputModePPM || settings.run.output_mode == OutputModePNG);
}

// Adds the output mode condition for picture files; annotate_screen_rows does the same work
// without it.
RowSink annotate_rows(Annotator& annotator, const Settings& settings, const ViewFrame& view,
                      const Positions& positions, RowSink writer) {
  if (!annotate_wanted(settings)) return writer;
  return annotate_screen_rows(annotator, settings, view, positions, writer);
}

RowSink annotate_screen_rows(Annotator& annotator, const Settings& settings, const ViewFrame& view,
                             const Positions& positions, RowSink writer) {
  if (!settings.markers && !settings.label && !satellites_wanted(settings)) return writer;
  lay_out(annotator, settings, view, positions);
  // Everything may have fallen off the picture, even with markers or label switched on.
  if (annotator.stamps.empty() && annotator.line_columns.empty()) return writer;
  // The buffer's size is also where put_row gets the picture's width from.
  annotator.row_copy.assign(static_cast<std::size_t>(settings.wdth) * 3, 0);
  annotator.next_row = 0;
  annotator.next_sink = writer;
  return row_sink_to(annotator);
}

}  // namespace orbvis
