#include "render/shade.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <limits>
#include <random>
#include <vector>

#include "core/settings.h"
#include "render/render.h"
#include "scan/view.h"

namespace orbvis {
namespace {

// The picture the rows below belong to: its settings, its view and its
// shading levels, which the tests set directly as well.
Settings settings = default_settings();
ViewFrame view_frame{};
int night_shade = 0, edge_shade = 0;
double shade_span = 0;
bool twilight_on = false;
double twilight_rise = 0;

void shade_values_setup() {
  const ShadeLevels l = shade_levels(settings);
  night_shade = l.night;
  edge_shade = l.edge;
  shade_span = l.span;
  twilight_on = l.twilight;
  twilight_rise = l.rise;
}

void setup_view_frame() {
  view_frame = make_view_frame(settings, settings.view_lat, settings.view_lon, settings.rot);
}

void sun_in_view(ViewVec& v) { v = sun_direction(view_frame, settings.sun_lat, settings.sun_lon); }

ShadeLevels levels() { return ShadeLevels{night_shade, edge_shade, shade_span, twilight_on, twilight_rise}; }

uint8_t level_at(double d) { return shade_level(levels(), d); }

// The shading of a row of the picture with the Sun in direction `sun`.
ShadeSetup shading(const ViewVec& sun, const double* inv_x = nullptr) {
  ShadeSetup s;
  s.width = settings.wdth;
  s.view = view_frame;
  s.sun = sun;
  s.levels = levels();
  if (inv_x) s.inv_x.assign(inv_x, inv_x + settings.wdth);
  return s;
}

void ortho_row(int y, const uint8_t* classes, const ViewVec& sun, const double* inv_x, uint8_t* row) {
  shade_row_orthographic(shading(sun, inv_x), y, classes, row);
}
void mercator_row(int y, const uint8_t* classes, const ViewVec& sun, uint8_t* row) {
  shade_row_mercator(shading(sun), y, classes, row);
}
void cylindrical_row(int y, const uint8_t* classes, const ViewVec& sun, uint8_t* row) {
  shade_row_cylindrical(shading(sun), y, classes, row);
}
void mercator_rows(int y, int n, const uint8_t* const* classes, const ViewVec& sun, uint8_t* const* rows) {
  shade_rows_mercator(shading(sun), y, n, classes, rows);
}
void cylindrical_rows(int y, int n, const uint8_t* const* classes, const ViewVec& sun,
                      uint8_t* const* rows) {
  shade_rows_cylindrical(shading(sun), y, n, classes, rows);
}

void set_percentages(int day, int night, int term, bool twilight = false) {
  settings.day = day;
  settings.night = night;
  settings.term = term;
  settings.twilight = twilight;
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
    EXPECT_EQ(level_at(c.d), c.level);
  }
}

TEST(ShadeLevelDeathTest, NotANumberStops) {
  set_percentages(100, 5, 1);
  EXPECT_DEATH(level_at(std::nan("")), "Failed assertion !any\\(nan\\) at line [0-9]+ of `shade.cpp'");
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
    sun_in_view(v);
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
    ortho_row(y, classes.data(), sun, inv_x.data(), row.data());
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
  for (auto fn : {mercator_row, cylindrical_row}) {
    fn(0, classes.data(), ViewVec{1, 0, 0}, row.data());
    EXPECT_EQ(row[19], 255);
    EXPECT_EQ(row[23], static_cast<int>(std::sqrt(0.5) * 240.99 + 15));
    EXPECT_EQ(row[0], 0);
  }
  // The western half is on the night side.
  classes = {PixelLand, PixelLand, PixelLand, PixelLand, 0, 0, 0, 0};
  mercator_row(0, classes.data(), ViewVec{1, 0, 0}, row.data());
  for (int i = 0; i < 4; i++) EXPECT_EQ(row[3 * i + 1], 12) << "column " << i;
}

TEST_F(ShadeMapRow, RowLatitudeByProjection) {
  use_eight_columns();
  // Y = 1: Mercator latitude 2 atan(e) - pi/2 (49.6 degrees), cylindrical
  // atan(1) (45 degrees); the Sun over the view's north pole sees sin.
  view_frame.origin_y = 1;
  view_frame.units_per_pixel = 1;
  std::vector<uint8_t> classes(8, PixelLand), row(24);
  mercator_row(0, classes.data(), ViewVec{0, 1, 0}, row.data());
  const double merc = std::sin(2 * std::atan(std::exp(1.0)) - pi / 2);
  EXPECT_EQ(row[1], static_cast<int>(merc * 240.99 + 15));
  cylindrical_row(0, classes.data(), ViewVec{0, 1, 0}, row.data());
  EXPECT_EQ(row[1], static_cast<int>(std::sqrt(0.5) * 240.99 + 15));
}


// The shading written out straight from its formulas, one pixel at a
// time and with no tricks, to hold the row routines to: whatever they do
// to be fast, every byte they write must be the one computed here.
namespace reference {

// The point of the unit sphere a pixel shows, in view coordinates.
struct Point {
  double X, Y, Z;
};

// The globe's point at view (X, Y), Z from the two quadratic pieces, or
// with -twilight the square root itself.
double piece(const GlobeZPiece& p, double q) { return p.a0 + q * (p.a1 - p.a2 * q); }
Point globe_point(double X, double Y) {
  const double q = (1 - Y * Y) - X * X;
  double Z = 0;
  if (twilight_on)
    Z = std::sqrt(std::max(q, 0.0));
  else if (q > globe_z_bend)
    Z = piece(globe_z_outer, q);
  else if (q > 0)
    Z = piece(globe_z_rim, q);
  return {X, Y, Z};
}

double row_Y(int y) { return (view_frame.origin_y - y) * view_frame.units_per_pixel; }

std::vector<Point> globe_points(int y, const std::vector<double>& inv_x) {
  std::vector<Point> points;
  for (double X : inv_x) points.push_back(globe_point(X, row_Y(y)));
  return points;
}

// The points of map row y: the parallel's sine, and column 0's point
// turned on by one exact rotation per column.
std::vector<Point> map_points(int y, bool mercator, int w) {
  const double upp = view_frame.units_per_pixel;
  const double Y = row_Y(y);
  double phi;
  if (mercator) {
    const double a = std::atan(std::exp(Y));
    phi = (a - 0.7853981633974483) + (a - 0.7853981633974483);
  } else {
    phi = std::atan(Y);
  }
  const double s = std::sin(phi);
  const double c = std::sqrt(1 - s * s);
  const double lon0 = (0 - view_frame.origin_x) * upp;
  double x = std::sin(lon0) * c;
  double z = std::cos(lon0) * c;
  const double sd = std::sin(upp), cd = std::cos(upp);
  std::vector<Point> points;
  for (int i = 0; i < w; i++) {
    points.push_back({x, s, z});
    const double nx = x * cd + z * sd;
    const double nz = z * cd - x * sd;
    x = nx;
    z = nz;
  }
  return points;
}

int level(double d) {
  if (d < 0) {
    // The twilight's part (none without -twilight): t^3 of the way from
    // the night to the terminator's brightness, t = 1 + d / sin 18 deg.
    const double t = std::max(d * (1 / 0.30901699437494742) + 1, 0.0);
    const double dusk = night_shade + twilight_rise * (t * t * t);
    return static_cast<int>(std::clamp(dusk, 0.0, 255.0));
  }
  const double f = d * shade_span + edge_shade;
  if (f > 255) return 255;
  if (f < 0) return 0;
  return static_cast<int>(f);
}

bool surface(uint8_t c) { return c == PixelLand || c == PixelWater; }

std::vector<uint8_t> colours(const std::vector<uint8_t>& classes, const std::vector<Point>& points,
                             ViewVec sun) {
  std::vector<uint8_t> row(3 * classes.size());
  for (std::size_t i = 0; i < classes.size(); i++) {
    const Point& p = points[i];
    const uint8_t c = classes[i];
    int v = 0;
    if (surface(c)) v = level((p.X * sun.X + p.Y * sun.Y) + p.Z * sun.Z);
    uint8_t* rgb = &row[3 * i];
    rgb[0] = c >= PixelStar ? 255 : 0;
    rgb[1] = c >= PixelStar ? 255 : c == PixelLand ? static_cast<uint8_t>(v) : 0;
    rgb[2] = c >= PixelStar ? 255 : c == PixelWater ? static_cast<uint8_t>(v) : 0;
  }
  return row;
}

}  // namespace reference

// A row of classes as pictures have them: long stretches of space, land
// and water with coastlines at any column, and lone stars and grid dots.
std::vector<uint8_t> random_classes(int w, std::mt19937& rng) {
  std::vector<uint8_t> classes;
  while (static_cast<int>(classes.size()) < w) {
    const int kind = static_cast<int>(rng() % 8);
    const int len = kind < 6 ? 1 + static_cast<int>(rng() % (kind == 0 ? 90 : 40)) : 1;
    uint8_t c = static_cast<uint8_t>(PixelStar + rng() % 3);
    if (kind < 6) c = kind < 2 ? PixelSpace : kind < 4 ? PixelLand : PixelWater;
    for (int k = 0; k < len && static_cast<int>(classes.size()) < w; k++) classes.push_back(c);
  }
  return classes;
}

struct Percentages {
  int day, night, term;
  bool twilight = false;
};

// The row routines against the reference over many rows, widths (odd
// ones, and ones that fill no whole group of pixels), Suns, views and
// brightness settings. Each routine writes into a row with a guard after
// it that must stay as it was.
//
// The brightness is a truncation of the dot product, so a dot product
// one rounding step off almost never shows. Half the cases therefore put
// two of the row's points (land) on the terminator, where the dot
// product is a cancellation of terms near 1 down to a few rounding
// steps, and use a brightness scale so steep that those steps are whole
// levels: any change in the order of the operations shows there.
class ShadeRowsMatchReference : public testing::Test {
 protected:
  static constexpr std::size_t guard = 16;
  std::mt19937 rng{20250615};
  const ShadeLanes lanes_here = shade_lanes();
  void TearDown() override { shade_use_lanes(lanes_here); }

  std::vector<int> widths() {
    std::vector<int> w;
    for (int i = 1; i <= 40; i++) w.push_back(i);
    for (int i : {63, 64, 65, 127, 129, 255, 1001, 3841}) w.push_back(i);
    return w;
  }
  double uniform(double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); }
  ViewVec random_sun() {
    std::normal_distribution<double> n;
    const double a = n(rng), b = n(rng), c = n(rng);
    const double len = std::sqrt(a * a + b * b + c * c);
    return {a / len, b / len, c / len};
  }
  // Case k of a width: a few fixed Suns, random ones, and Suns whose
  // terminator passes through two points of the row (which become land).
  ViewVec sun_for_case(int k, std::vector<uint8_t>& classes,
                       const std::vector<reference::Point>& points) {
    const ViewVec fixed[] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {0, -1, 0}};
    const Percentages p = percentages[rng() % std::size(percentages)];
    set_percentages(p.day, p.night, p.term, p.twilight);
    if (k < 4) return fixed[k];
    if (k % 2 == 0 || classes.size() < 2) return random_sun();
    const std::size_t i = rng() % classes.size();
    std::size_t j = rng() % classes.size();
    if (j == i) j = (i + 1) % classes.size();
    const reference::Point& a = points[i];
    const reference::Point& b = points[j];
    ViewVec sun{a.Y * b.Z - a.Z * b.Y, a.Z * b.X - a.X * b.Z, a.X * b.Y - a.Y * b.X};
    const double len = std::sqrt(sun.X * sun.X + sun.Y * sun.Y + sun.Z * sun.Z);
    if (!(len > 1e-6)) return random_sun();
    classes[i] = classes[j] = PixelLand;
    night_shade = 7;
    edge_shade = 0;
    shade_span = 1e18;  // one level per 1e-18 of dot product
    return {sun.X / len, sun.Y / len, sun.Z / len};
  }
  static std::vector<uint8_t> guarded(int w) { return std::vector<uint8_t>(3 * w + guard, 0xA5); }
  static void expect_row(const std::vector<uint8_t>& got, const std::vector<uint8_t>& want) {
    ASSERT_EQ(got.size(), want.size() + guard);
    for (std::size_t i = 0; i < want.size(); i++)
      ASSERT_EQ(got[i], want[i]) << "pixel " << i / 3 << " channel " << i % 3;
    for (std::size_t i = want.size(); i < got.size(); i++)
      ASSERT_EQ(got[i], 0xA5) << "written past the row at byte " << i;
  }
  const Percentages percentages[7] = {{100, 5, 1},  {100, 5, 100},     {0, 0, 0},          {0, 100, 0},
                                      {73, 12, 40}, {100, 5, 1, true}, {30, 60, 10, true}};
  static constexpr int cases_per_width = 12;
};

TEST_F(ShadeRowsMatchReference, Orthographic) {
  for (ShadeLanes lanes : shade_lanes_available())
  for (int w : widths()) {
    ASSERT_TRUE(shade_use_lanes(lanes));
    settings.wdth = w;
    for (int k = 0; k < cases_per_width; k++) {
      // A globe from a little smaller to a little larger than the row,
      // not always centred, so that rows reach past its rim.
      view_frame.units_per_pixel = 2.0 / w * uniform(0.6, 1.5);
      view_frame.origin_x = w / 2.0 + uniform(-0.2, 0.2) * w;
      view_frame.origin_y = uniform(-1, 1) / view_frame.units_per_pixel;
      std::vector<double> inv_x(w);
      for (int i = 0; i < w; i++) inv_x[i] = (i - view_frame.origin_x) * view_frame.units_per_pixel;
      const int y = static_cast<int>(rng() % 9) - 4;
      auto classes = random_classes(w, rng);
      const ViewVec sun = sun_for_case(k, classes, reference::globe_points(y, inv_x));
      // The points as the case's shading takes them (with or without twilight).
      const auto points = reference::globe_points(y, inv_x);
      SCOPED_TRACE(testing::Message() << shade_lanes_name(lanes) << " lanes, width " << w << " case "
                                      << k << " row " << y);
      auto row = guarded(w);
      ortho_row(y, classes.data(), sun, inv_x.data(), row.data());
      expect_row(row, reference::colours(classes, points, sun));
    }
  }
}

TEST_F(ShadeRowsMatchReference, MapsOneRowAndGroupsOfRows) {
  for (ShadeLanes lanes : shade_lanes_available())
  for (bool mercator : {true, false}) {
    ASSERT_TRUE(shade_use_lanes(lanes));
    const auto one_row = mercator ? mercator_row : cylindrical_row;
    const auto rows_at_once = mercator ? mercator_rows : cylindrical_rows;
    for (int w : widths()) {
      settings.wdth = w;
      for (int k = 0; k < cases_per_width; k++) {
        // From a little under to a few times the whole circle across the
        // row, starting anywhere; rows from far south to far north.
        view_frame.units_per_pixel = two_pi / w * uniform(0.3, 3);
        view_frame.origin_x = uniform(-1, 2) * w;
        view_frame.origin_y = uniform(-1.5, 1.5) / view_frame.units_per_pixel;
        const int n = 1 + k % map_rows_at_once;
        const int y0 = static_cast<int>(rng() % 9) - 4;
        std::vector<std::vector<uint8_t>> classes, rows;
        std::vector<std::vector<reference::Point>> points;
        for (int r = 0; r < n; r++) {
          classes.push_back(random_classes(w, rng));
          rows.push_back(guarded(w));
          points.push_back(reference::map_points(y0 + r, mercator, w));
        }
        const int on_terminator = static_cast<int>(rng() % n);
        const ViewVec sun = sun_for_case(k, classes[on_terminator], points[on_terminator]);
        SCOPED_TRACE(testing::Message() << shade_lanes_name(lanes) << " lanes, "
                                        << (mercator ? "Mercator" : "cylindrical") << " width " << w
                                        << " case " << k << " rows " << y0 << " to " << y0 + n - 1);
        // Row by row, then the whole group in one call.
        for (int r = 0; r < n; r++) {
          auto row = guarded(w);
          one_row(y0 + r, classes[r].data(), sun, row.data());
          expect_row(row, reference::colours(classes[r], points[r], sun));
        }
        std::vector<const uint8_t*> class_ptrs;
        std::vector<uint8_t*> row_ptrs;
        for (int r = 0; r < n; r++) {
          class_ptrs.push_back(classes[r].data());
          row_ptrs.push_back(rows[r].data());
        }
        rows_at_once(y0, n, class_ptrs.data(), sun, row_ptrs.data());
        for (int r = 0; r < n; r++) {
          SCOPED_TRACE(testing::Message() << "row " << y0 + r << " of the group");
          expect_row(rows[r], reference::colours(classes[r], points[r], sun));
        }
      }
    }
  }
}

// A brightness that is not a number, and a class no row can hold, stop
// the program in every routine and with every lane set, wherever in a
// long row they occur.
TEST(ShadeRowsDeathTest, NotANumberAndUnknownClassStop) {
  const ShadeLanes lanes_here = shade_lanes();
  set_percentages(100, 5, 1);
  settings.wdth = 100;
  view_frame.origin_x = 50;
  view_frame.origin_y = 0;
  view_frame.units_per_pixel = 0.01;
  std::vector<double> inv_x(100);
  for (int i = 0; i < 100; i++) inv_x[i] = (i - 50) * 0.01;
  std::vector<uint8_t> row(300);
  const ViewVec no_sun{std::nan(""), 0, 0};
  for (ShadeLanes lanes : shade_lanes_available()) {
    SCOPED_TRACE(shade_lanes_name(lanes));
    ASSERT_TRUE(shade_use_lanes(lanes));
    std::vector<uint8_t> land(100, PixelLand), odd(100, PixelWater);
    odd[70] = 6;
    EXPECT_DEATH(ortho_row(0, land.data(), no_sun, inv_x.data(), row.data()),
                 "Failed assertion !any\\(nan\\) at line [0-9]+ of `shade.cpp'");
    EXPECT_DEATH(mercator_row(0, land.data(), no_sun, row.data()),
                 "Failed assertion t != ShadeTroubleNotANumber at line [0-9]+ of `shade.cpp'");
    EXPECT_DEATH(cylindrical_row(0, land.data(), no_sun, row.data()),
                 "Failed assertion t != ShadeTroubleNotANumber at line [0-9]+ of `shade.cpp'");
    const ViewVec sun{0, 0, 1};
    EXPECT_DEATH(ortho_row(0, odd.data(), sun, inv_x.data(), row.data()),
                 "Failed assertion k <= PixelGridWater at line [0-9]+ of `shade.cpp'");
    EXPECT_DEATH(mercator_row(0, odd.data(), sun, row.data()),
                 "Failed assertion t != ShadeTroubleUnknownClass at line [0-9]+ of `shade.cpp'");
    EXPECT_DEATH(cylindrical_row(0, odd.data(), sun, row.data()),
                 "Failed assertion t != ShadeTroubleUnknownClass at line [0-9]+ of `shade.cpp'");
  }
  shade_use_lanes(lanes_here);
}

// Space, stars and grid dots need no brightness: where X is not a
// number only under them, the row is what it is with any other X there,
// even when land shares their group of pixels.
TEST(ShadeRows, GlobeNeedsNoBrightnessOffTheSurface) {
  const ShadeLanes lanes_here = shade_lanes();
  set_percentages(100, 5, 1);
  settings.wdth = 40;
  view_frame.origin_y = 0;
  view_frame.units_per_pixel = 0.05;
  std::vector<uint8_t> classes(40, PixelSpace);
  for (int i = 8; i < 40; i++) classes[i] = i % 3 ? PixelLand : PixelWater;
  classes[5] = PixelStar;
  classes[21] = PixelGridWater;
  std::vector<double> inv_x(40), no_x(40);
  for (int i = 0; i < 40; i++) inv_x[i] = no_x[i] = (i - 20) * 0.05;
  for (int i : {0, 5, 7, 21}) no_x[i] = std::nan("");
  const ViewVec sun{0.6, 0, 0.8};
  for (ShadeLanes lanes : shade_lanes_available()) {
    ASSERT_TRUE(shade_use_lanes(lanes));
    std::vector<uint8_t> row(120), want(120);
    ortho_row(0, classes.data(), sun, inv_x.data(), want.data());
    ortho_row(0, classes.data(), sun, no_x.data(), row.data());
    EXPECT_EQ(row, want) << shade_lanes_name(lanes) << " lanes";
  }
  shade_use_lanes(lanes_here);
}

}  // namespace
}  // namespace orbvis
