// Where marker texts and label lines go, for a text of known ink and a
// font of known height, by every alignment and label corner.
#include "overlay/placement.h"

#include <gtest/gtest.h>

#include "core/settings.h"
#include "scan/scan.h"
#include "scan/view.h"

namespace orbvis {
namespace {

TEST(Placement, MarkerTextByAlignment) {
  // Ink from column 1 to 20 (exclusive), 9 above and 3 below the baseline.
  const TextInk ink{1, 21, 9, 3};
  const FontHeight font{11, 3};  // (A + D) / 3 = 4
  const PixelPoint at{100, 50};
  const struct {
    MarkerAlign align;
    PixelPoint origin;
  } cases[] = {
      {MarkerAlignDefault, {104, 54}},
      {MarkerAlignRight, {104, 54}},   // ink starts 3 + lbearing right of the dot
      {MarkerAlignLeft, {75, 54}},     // ink ends 4 left of it
      {MarkerAlignAbove, {90, 43}},    // centred, descent ends 4 above
      {MarkerAlignBelow, {90, 64}},    // centred, ascent starts 5 below
  };
  for (const auto& c : cases) {
    const PixelPoint o = marker_text_origin(c.align, at, ink, font);
    EXPECT_EQ(o.x, c.origin.x) << c.align;
    EXPECT_EQ(o.y, c.origin.y) << c.align;
  }
}

TEST(Placement, LabelLinesInTheirCorner) {
  const TextInk ink{2, 62, 10, 2};
  const FontHeight font{11, 3};  // lines 15 apart
  // Default "-5-5": ink ends 5 in from the right; the third line's descent
  // ends 5 above the bottom.
  const LabelPosition bottom_right;
  EXPECT_EQ(label_line_origin(bottom_right, 320, 240, 0, ink, font).x, 320 - 5 - 62);
  EXPECT_EQ(label_line_origin(bottom_right, 320, 240, 2, ink, font).y, 240 - 5 - 3);
  EXPECT_EQ(label_line_origin(bottom_right, 320, 240, 0, ink, font).y, 240 - 5 - 3 - 30);
  // "+0+0": ink starts at column 0, the font's ascent at row 0.
  LabelPosition top_left;
  top_left.x = top_left.y = 0;
  top_left.from_left = top_left.from_top = true;
  EXPECT_EQ(label_line_origin(top_left, 320, 240, 0, ink, font).x, -2);
  EXPECT_EQ(label_line_origin(top_left, 320, 240, 1, ink, font).y, 11 + 15);
  // Offsets far outside stay far outside, without wrapping.
  top_left.x = 2000000000;
  EXPECT_EQ(label_line_origin(top_left, 320, 240, 0, ink, font).x, 30000);
}

TEST(Placement, FarSideMarkersHaveNoPixel) {
  Settings settings = default_settings();
  settings.wdth = settings.hght = 200;
  settings.proj = ProjectionOrthographic;
  settings.mag = 1;
  settings.shift_x = settings.shift_y = 0;
  const ViewFrame view = make_view_frame(settings, 0, 0, 0);
  PixelPoint p;
  EXPECT_TRUE(marker_pixel(view, ProjectionOrthographic, MarkerInfo{0, 0, "", MarkerAlignDefault}, p));
  EXPECT_EQ(p.x, 100);
  EXPECT_EQ(p.y, 100);
  EXPECT_FALSE(marker_pixel(view, ProjectionOrthographic, MarkerInfo{0, 180, "", MarkerAlignDefault}, p));
}

}  // namespace
}  // namespace orbvis
