#include "render/shade.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "driver/settings.h"
#include "render/render.h"
#include "scan/view.h"

namespace orbvis {
namespace {

void set_percentages(int day, int night, int term) {
  settings.day = day;
  settings.night = night;
  settings.term = term;
  shade_values_setup();
}

struct ValuesCase {
  int day, night, term;
  int night_shade, edge_shade;
  double span;
};

TEST(ShadeValues, FromPercentages) {
  const ValuesCase cases[] = {
      {100, 5, 1, 12, 15, 240.99},  // the defaults
      {100, 5, 100, 12, 255, 0.99}, // terminator at full day: a sharp edge
      {0, 0, 0, 0, 0, 0},           // everything black
      {100, 5, 0, 12, 12, 243.99},  // no step at the terminator
      {0, 100, 0, 255, 255, -255},  // darker toward the Sun
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.day << " " << c.night << " " << c.term);
    set_percentages(c.day, c.night, c.term);
    EXPECT_EQ(night_shade, c.night_shade);
    EXPECT_EQ(edge_shade, c.edge_shade);
    EXPECT_NEAR(shade_span, c.span, 1e-9);
  }
  EXPECT_DOUBLE_EQ(percent_to_level, 2.5599000000000003);
}

struct LevelCase {
  int day, night, term;
  double d;
  int level;
};

TEST(ShadeLevel, BrightnessRule) {
  const LevelCase cases[] = {
      {100, 5, 1, 1.0, 255},      // under the Sun: 255.99 truncates to 255
      {100, 5, 1, 1.0000000002, 255},
      {100, 5, 1, 0.0, 15},       // the terminator belongs to the day side
      {100, 5, 1, -1e-300, 12},   // just beyond it, night
      {100, 5, 1, -1.0, 12},
      {100, 5, 1, 0.5, 135},      // trunc(120.495 + 15)
      {0, 0, 1, 1.0, 0},
      {0, 0, 1, -0.5, 0},
      {100, 5, 100, 1e-9, 255},   // the whole day side at full brightness
      {0, 100, 0, 0.0, 255},
      {0, 100, 0, 1.0, 0},
      // A rim pixel of a tiny globe can lie outside the unit sphere: with
      // day < night that would be below black, and is kept at black.
      {0, 100, 0, 1.2, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.day << " " << c.night << " " << c.term << " d=" << c.d);
    set_percentages(c.day, c.night, c.term);
    EXPECT_EQ(shade_level(c.d), c.level);
  }
}

TEST(ShadeLevelDeathTest, NotANumberStops) {
  set_percentages(100, 5, 1);
  EXPECT_DEATH(shade_level(std::nan("")), "Failed assertion val >= 0 at line [0-9]+ of `shade.cpp'");
}

struct SunCase {
  double view_lat, view_lon, rot, sun_lat, sun_lon;
  ViewVec expected;
};

TEST(SunDirection, TurnedIntoTheView) {
  const SunCase cases[] = {
      {0, 0, 0, 0, 0, {0, 0, 1}},     // the Sun behind the viewer
      {0, 0, 0, 0, 180, {0, 0, -1}},  // behind the Earth
      {0, 0, 0, 0, 90, {1, 0, 0}},    // east is to the right
      {0, 0, 0, 90, 0, {0, 1, 0}},
      {0, 90, 0, 0, 90, {0, 0, 1}},   // the view turned to 90 E
      {90, 0, 0, 90, 0, {0, 0, 1}},   // looking down on the north pole
      {0, 0, 90, 0, 90, {0, 1, 0}},   // the picture turned a quarter
  };
  for (const auto& c : cases) {
    settings.view_lat = c.view_lat;
    settings.view_lon = c.view_lon;
    settings.rot = c.rot;
    settings.sun_lat = c.sun_lat;
    settings.sun_lon = c.sun_lon;
    settings.wdth = settings.hght = 10;
    settings.mag = 1;
    settings.proj = ProjectionOrthographic;
    setup_view_frame();
    ViewVec v;
    sun_direction(v);
    SCOPED_TRACE(testing::Message() << c.view_lat << " " << c.view_lon << " " << c.rot << " sun "
                                    << c.sun_lat << " " << c.sun_lon);
    EXPECT_NEAR(v.X, c.expected.X, 1e-12);
    EXPECT_NEAR(v.Y, c.expected.Y, 1e-12);
    EXPECT_NEAR(v.Z, c.expected.Z, 1e-12);
  }
}

// Rows of a few pixels whose view coordinates the test chooses directly:
// origin_y 0 and one unit per pixel put row 0 on the equator of the view.
class ShadeRow : public testing::Test {
 protected:
  void SetUp() override {
    set_percentages(100, 5, 1);
    view_frame.origin_x = 0;
    view_frame.origin_y = 0;
    view_frame.units_per_pixel = 1;
  }
  std::vector<uint8_t> ortho(const std::vector<uint8_t>& classes, const std::vector<double>& inv_x,
                             ViewVec sun, int y = 0) {
    settings.wdth = static_cast<int>(classes.size());
    std::vector<uint8_t> row(3 * classes.size(), 0xAA);
    shade_row_orthographic(y, classes.data(), sun, inv_x.data(), row.data());
    return row;
  }
};

TEST_F(ShadeRow, OrthographicSunBehindViewer) {
  // The centre of the disc: q = 1, Z = 1.0000000002, clamped to 255.
  auto row = ortho({PixelLand, PixelWater}, {0, 0}, {0, 0, 1});
  EXPECT_EQ(row, (std::vector<uint8_t>{0, 255, 0, 0, 0, 255}));
}

TEST_F(ShadeRow, OrthographicSquareRootApproximation) {
  // Both pieces of the approximation, which differ from the true square
  // root enough to show in the brightness (185 and 91 with sqrt).
  const double half = std::sqrt(0.5), nine_tenths = std::sqrt(0.9);
  auto row = ortho({PixelLand, PixelLand}, {half, nine_tenths}, {0, 0, 1});
  EXPECT_EQ(row[1], 184);
  EXPECT_EQ(row[4], 93);
  // On the rim q <= 0 counts as Z = 0: only X and Y matter, so the Sun
  // behind the viewer gives the terminator brightness, not more.
  row = ortho({PixelWater, PixelWater}, {1.0, -1.5}, {0, 0, 1});
  EXPECT_EQ(row, (std::vector<uint8_t>{0, 0, 15, 0, 0, 15}));
}

TEST_F(ShadeRow, OrthographicUsesRowIndexForY) {
  // Row 1 with origin_y 1.5 and half a unit per pixel: Y = 0.25, not the
  // pixel centre's 0. The Sun toward view north shows the difference.
  view_frame.origin_y = 1.5;
  view_frame.units_per_pixel = 0.5;
  auto row = ortho({PixelLand}, {0}, {0, 1, 0}, 1);
  EXPECT_EQ(row[1], static_cast<int>(0.25 * 240.99 + 15));
}

TEST_F(ShadeRow, OtherClassesAreNotShaded) {
  auto row = ortho({PixelSpace, PixelStar, PixelGridLand, PixelGridWater}, {0, 0, 0, 0}, {0, 0, -1});
  EXPECT_EQ(row, (std::vector<uint8_t>{0, 0, 0, 255, 255, 255, 255, 255, 255, 255, 255, 255}));
}

TEST_F(ShadeRow, LandAndWaterSameBrightness) {
  std::vector<double> xs = {-0.9, -0.5, 0, 0.3, 0.7};
  const ViewVec sun{0.6, 0, 0.8};
  auto land = ortho(std::vector<uint8_t>(5, PixelLand), xs, sun);
  auto water = ortho(std::vector<uint8_t>(5, PixelWater), xs, sun);
  for (int i = 0; i < 5; i++) {
    EXPECT_EQ(land[3 * i + 1], water[3 * i + 2]);
    EXPECT_EQ(land[3 * i + 2], 0);
    EXPECT_EQ(water[3 * i + 1], 0);
  }
}

class ShadeMapRow : public ShadeRow {
 protected:
  // Eight columns a quarter of pi apart, column 4 at view longitude 0.
  void use_eight_columns() {
    settings.wdth = 8;
    view_frame.units_per_pixel = two_pi / 8;
    view_frame.origin_x = 4;
    view_frame.origin_y = 0;
  }
};

TEST_F(ShadeMapRow, LongitudeAdvancesAcrossEveryColumn) {
  use_eight_columns();
  // Only column 6 (90 degrees east, under the Sun) and column 7 are land:
  // the point must have been turned through the space columns before them.
  std::vector<uint8_t> classes = {0, 0, 0, 0, 0, 0, PixelLand, PixelWater};
  std::vector<uint8_t> row(24);
  for (auto fn : {shade_row_mercator, shade_row_cylindrical}) {
    fn(0, classes.data(), ViewVec{1, 0, 0}, row.data());
    EXPECT_EQ(row[19], 255);
    EXPECT_EQ(row[23], static_cast<int>(std::sqrt(0.5) * 240.99 + 15));
    EXPECT_EQ(row[0], 0);
  }
  // The western half is on the night side.
  classes = {PixelLand, PixelLand, PixelLand, PixelLand, 0, 0, 0, 0};
  shade_row_mercator(0, classes.data(), ViewVec{1, 0, 0}, row.data());
  for (int i = 0; i < 4; i++) EXPECT_EQ(row[3 * i + 1], 12) << "column " << i;
}

TEST_F(ShadeMapRow, RowLatitudeByProjection) {
  use_eight_columns();
  // Y = 1: Mercator latitude 2 atan(e) - pi/2 (49.6 degrees), cylindrical
  // atan(1) (45 degrees); the Sun over the view's north pole sees sin.
  view_frame.origin_y = 1;
  view_frame.units_per_pixel = 1;
  std::vector<uint8_t> classes(8, PixelLand), row(24);
  shade_row_mercator(0, classes.data(), ViewVec{0, 1, 0}, row.data());
  const double merc = std::sin(2 * std::atan(std::exp(1.0)) - pi / 2);
  EXPECT_EQ(row[1], static_cast<int>(merc * 240.99 + 15));
  shade_row_cylindrical(0, classes.data(), ViewVec{0, 1, 0}, row.data());
  EXPECT_EQ(row[1], static_cast<int>(std::sqrt(0.5) * 240.99 + 15));
}

}  // namespace
}  // namespace orbvis
