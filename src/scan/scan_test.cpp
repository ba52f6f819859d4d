// Scan conversion: the pixel-centre rules of edges and runs, the globe's
// disc, outlines closed along the horizon, the crossing-sequence error,
// and many views of the real coastline table.
#include "scan/scan.h"

#include <gtest/gtest.h>

#include <algorithm>

#include <cstdlib>
#include <random>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "scan/scan_internal.h"
#include "scan/scan_test_support.h"

namespace orbvis {
namespace {

using namespace testing_support;

// ---- add_edge and emit_runs on their own ----

struct PixelPoint {
  double x, y;
};

struct PolygonCase {
  const char* name;
  std::vector<PixelPoint> corners;
  std::vector<ScanRun> expected;  // in row order, left to right
};

class EdgeRules : public ScanFixture, public testing::WithParamInterface<PolygonCase> {};

TEST_P(EdgeRules, RunsCoverPixelCentresInside) {
  const PolygonCase& c = GetParam();
  set_picture(ProjectionOrthographic, 20, 10, 1);
  setup_view_frame();
  Scanner scan{settings, view_frame, scan_options};
  scan.scanbuf_open();
  const std::size_t n = c.corners.size();
  for (std::size_t k = 0; k < n; ++k) {
    const PixelPoint a = c.corners[k], b = c.corners[(k + 1) % n];
    scan.add_edge(a.x, a.y, b.x, b.y);
  }
  if (scan.row_hi >= scan.row_lo) scan.emit_runs(3);
  scan.scanbuf_close();
  const std::vector<ScanRun> got = scan.scanrun_list;
  ASSERT_EQ(got.size(), c.expected.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(got[i].row, c.expected[i].row);
    EXPECT_EQ(got[i].first_col, c.expected[i].first_col);
    EXPECT_EQ(got[i].last_col, c.expected[i].last_col);
    EXPECT_EQ(got[i].weight, 3);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Polygons, EdgeRules,
    testing::Values(
        // Between two pixel centres: no centre lies in [10.6, 11.4].
        PolygonCase{"between_centres", {{10.6, 2}, {11.4, 2}, {11.4, 4}, {10.6, 4}}, {}},
        // Ends exactly on centres are included on both sides; a row whose
        // centre is the larger y is left out, the smaller y is counted.
        PolygonCase{"exact_centres",
                    {{10.5, 2.5}, {12.5, 2.5}, {12.5, 4.5}, {10.5, 4.5}},
                    {{2, 10, 12, 3}, {3, 10, 12, 3}}},
        PolygonCase{"rows_between_lines",
                    {{1, 2}, {4, 2}, {4, 5}, {1, 5}},
                    {{2, 1, 3, 3}, {3, 1, 3, 3}, {4, 1, 3, 3}}},
        // A flat polygon between two centre lines reaches no row.
        PolygonCase{"flat", {{1, 2.6}, {9, 2.6}, {9, 3.4}, {1, 3.4}}, {}},
        // Clamped to columns 0 .. 19 and rows 0 .. 9.
        PolygonCase{"clamped",
                    {{-50, -1e12}, {1e9, -1e12}, {1e9, 1.2}, {-50, 1.2}},
                    {{0, 0, 19, 3}}},
        // A triangle: its slanted edges are stepped row by row.
        PolygonCase{"triangle",
                    {{0, 0}, {8, 0}, {0, 8}},
                    {{0, 0, 7, 3}, {1, 0, 6, 3}, {2, 0, 5, 3}, {3, 0, 4, 3},
                     {4, 0, 3, 3}, {5, 0, 2, 3}, {6, 0, 1, 3}, {7, 0, 0, 3}}},
        // Two pairs on one row give two runs.
        PolygonCase{"notch",
                    {{0, 0}, {10, 0}, {10, 2}, {6.2, 2}, {6.2, 1}, {3.8, 1}, {3.8, 2}, {0, 2}},
                    {{0, 0, 9, 3}, {1, 0, 3, 3}, {1, 6, 9, 3}}}),
    [](const testing::TestParamInfo<PolygonCase>& i) { return std::string(i.param.name); });

// ---- the globe's disc ----

class Disc : public ScanFixture {
 protected:
  void SetUp() override {
    ScanFixture::SetUp();
    table.install();  // no outlines
  }
};

TEST_F(Disc, HundredPixelGlobe) {
  set_picture(ProjectionOrthographic, 100, 100, 1);
  build_scan_runs();
  const std::vector<ScanRun> r = runs();
  ASSERT_EQ(r.size(), 98u);
  for (int i = 0; i < 98; ++i) {
    EXPECT_EQ(r[i].row, i + 1);
    EXPECT_EQ(r[i].weight, 64);
    // Symmetric about the vertical centre line x = 50.
    EXPECT_EQ(r[i].first_col + r[i].last_col, 99) << "row " << r[i].row;
  }
  EXPECT_EQ(r[0].first_col, 40);
  EXPECT_EQ(r[0].last_col, 59);
  EXPECT_EQ(r[49].row, 50);
  EXPECT_EQ(r[49].first_col, 1);
  EXPECT_EQ(r[49].last_col, 98);
}

TEST_F(Disc, LargerThanPictureIsClamped) {
  struct Case {
    int wdth, hght;
    double mag;
    int shift_x, shift_y;
  };
  for (const Case c : {Case{50, 30, 4, 0, 0}, Case{7, 3, 100, 0, 0}, Case{40, 40, 3, 25, -10}}) {
    SCOPED_TRACE(testing::Message() << c.wdth << "x" << c.hght << " mag " << c.mag);
    set_picture(ProjectionOrthographic, c.wdth, c.hght, c.mag);
    settings.shift_x = c.shift_x;
    settings.shift_y = c.shift_y;
    build_scan_runs();
    expect_runs_inside_picture();
    EXPECT_EQ(std::ssize(scanrun_list), c.hght);
    if (c.shift_x == 0)
      for (const ScanRun& r : runs()) {
        EXPECT_EQ(r.first_col, 0);
        EXPECT_EQ(r.last_col, c.wdth - 1);
      }
  }
}

TEST_F(Disc, GlobeOffThePictureGivesNoRuns) {
  set_picture(ProjectionOrthographic, 100, 100, 1);
  settings.shift_x = 200;
  build_scan_runs();
  EXPECT_EQ(std::ssize(scanrun_list), 0);
}

TEST_F(Disc, HugeMagnificationStaysQuick) {
  // The horizon's chords never shrink below a fixed angle, so even a
  // globe billions of pixels across is done in a moment.
  set_picture(ProjectionOrthographic, 300, 200, 1e9);
  build_scan_runs();
  expect_runs_inside_picture();
  EXPECT_EQ(std::ssize(scanrun_list), 200);
}

// ---- outlines on the globe ----

struct Probe {
  int col, row, weight;
};

struct OutlineCase {
  const char* name;
  double view_lat, view_lon;
  std::vector<std::pair<double, double>> corners;  // counter-clockwise from outside
  int surface_code;
  std::vector<Probe> probes;  // on a 200 x 200 globe of radius 99
};

class GlobeOutlines : public ScanFixture, public testing::WithParamInterface<OutlineCase> {};

TEST_P(GlobeOutlines, FillsVisiblePartOfInterior) {
  const OutlineCase& c = GetParam();
  table.add(c.surface_code, polygon(c.corners, 30));
  table.install();
  set_picture(ProjectionOrthographic, 200, 200, 1);
  settings.view_lat = c.view_lat;
  settings.view_lon = c.view_lon;
  build_scan_runs();
  expect_runs_inside_picture();
  for (const Probe& p : c.probes)
    EXPECT_EQ(weight_at(p.col, p.row), p.weight) << "pixel " << p.col << "," << p.row;
}

INSTANTIATE_TEST_SUITE_P(
    Outlines, GlobeOutlines,
    testing::Values(
        // Wholly visible: filled from its own edges.
        OutlineCase{"visible",
                    0, 0, {{-20, -20}, {-20, 20}, {20, 20}, {20, -20}}, 1,
                    {{100, 100, 65}, {100, 120, 65}, {100, 150, 64}, {10, 100, 64}}},
        OutlineCase{"water",
                    0, 0, {{-20, -20}, {-20, 20}, {20, 20}, {20, -20}}, -1,
                    {{100, 100, 63}, {150, 100, 64}}},
        // Wholly behind the globe: nothing but the disc.
        OutlineCase{"hidden",
                    0, 180, {{-20, -20}, {-20, 20}, {20, 20}, {20, -20}}, 1,
                    {{100, 100, 64}, {190, 100, 64}, {10, 100, 64}}},
        // Over the right-hand horizon: leaves at the lower and enters at
        // the upper crossing; the arc closes it along the horizon.
        OutlineCase{"right_horizon",
                    0, 0, {{-30, 45}, {-30, 135}, {30, 135}, {30, 45}}, 1,
                    {{185, 100, 65}, {197, 100, 65}, {195, 110, 65}, {120, 100, 64},
                     {100, 30, 64}, {2, 100, 64}}},
        // Over the left-hand horizon: the leaving crossing has the larger
        // angle, so the closing wraps through angle +-pi.
        OutlineCase{"left_horizon",
                    0, 0, {{-30, -135}, {-30, -45}, {30, -45}, {30, -135}}, 1,
                    {{14, 100, 65}, {2, 100, 65}, {4, 110, 65}, {80, 100, 64},
                     {197, 100, 64}}},
        // A cap around the north pole seen from the equator: cut by the
        // horizon at the top of the globe.
        OutlineCase{"polar_cap",
                    0, 0, {{60, 0}, {60, 90}, {60, 180}, {60, 270}}, 1,
                    {{100, 5, 65}, {100, 12, 65}, {100, 100, 64}, {100, 190, 64}}},
        // The same cap from above the pole: wholly visible.
        OutlineCase{"polar_cap_above",
                    90, 0, {{60, 0}, {60, 90}, {60, 180}, {60, 270}}, 1,
                    {{100, 100, 65}, {100, 10, 64}}},
        // Most of the sphere with a small hole in view: the outline runs
        // clockwise as seen, its interior is outside it and fills the rest
        // of the disc through the closing arc.
        OutlineCase{"big_interior_crossing",
                    0, 0, {{-30, 45}, {30, 45}, {30, 135}, {-30, 135}}, 1,
                    {{185, 100, 64}, {120, 100, 65}, {100, 30, 65}, {2, 100, 65}}}),
    [](const testing::TestParamInfo<OutlineCase>& i) { return std::string(i.param.name); });

// An outline whose corner lies exactly on the horizon (Z = 0 after the
// table's rounding) gives a leaving and an entering crossing at the same
// angle; they are joined directly, whichever of them the walk meets first.
TEST_F(ScanFixture, OutlineTouchingHorizonInOnePoint) {
  const Vec3 a = latlon(-20, 60), b = {1, 0, 0}, c = latlon(20, 60);
  const std::vector<std::vector<Vec3>> orders = {{a, b, c}, {b, c, a}, {c, a, b}};
  for (const auto& pts : orders) {
    table.data.clear();
    table.add(1, pts);
    table.install();
    set_picture(ProjectionOrthographic, 200, 200, 1);
    build_scan_runs();
    expect_runs_inside_picture();
    EXPECT_EQ(weight_at(190, 100), 65);  // inside the triangle
    // The rest of the disc stays sea: no arc went round the horizon.
    EXPECT_EQ(weight_at(100, 100), 64);
    EXPECT_EQ(weight_at(5, 100), 64);
    EXPECT_EQ(weight_at(100, 5), 64);
    EXPECT_EQ(weight_at(170, 50), 64);
  }
}

// ---- the crossing-sequence error ----

// A point in view coordinates (identity view) at angle theta on the
// picture plane, radius r, in front of or behind the horizon.
Vec3 near_horizon(double theta, bool visible) {
  const double r = 0.9, z = std::sqrt(1 - r * r);
  return Vec3{r * std::cos(theta), r * std::sin(theta), visible ? z : -z};
}

struct SequenceCase {
  const char* name;
  // Angles of the crossings in the order the outline meets them; the
  // outline alternates leaving, entering, leaving, ... from the first.
  std::vector<double> angles;
  bool first_leaves;
};

class SequenceError : public ScanFixture, public testing::WithParamInterface<SequenceCase> {};

// Each crossing is made by a short radial step over the horizon at its
// angle; the outline is figure-of-eight shaped so that the sorted
// crossings do not alternate.
std::vector<Vec3> crossing_outline(const std::vector<double>& angles, bool first_leaves) {
  std::vector<Vec3> pts;
  bool leaving = first_leaves;
  for (double a : angles) {
    pts.push_back(near_horizon(a, leaving));
    pts.push_back(near_horizon(a, !leaving));
    leaving = !leaving;
  }
  return pts;
}

TEST_P(SequenceError, ReportsCheckAndCrossing) {
  const SequenceCase& c = GetParam();
  table.add(1, polygon({{-10, -10}, {-10, 10}, {10, 10}, {10, -10}}, 2));
  table.add(1, crossing_outline(c.angles, c.first_leaves));
  table.install();
  set_picture(ProjectionOrthographic, 200, 200, 1);
  settings.view_lat = 0;
  settings.view_lon = 0;
  testing::internal::CaptureStderr();
  int status = -1;
  try {
    build_scan_runs();
  } catch (const ProgramExit& e) {
    status = e.status;
  }
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(status, 1);
  const std::regex form(
      "orbvis 1\\.1: incorrect edgexing sequence \\(scan\\.cpp:([0-9]+)\\)\n"
      " \\(cidx 1\\) \\(view_lat 0\\.0000000000000000\\) \\(view_lon 0\\.0000000000000000\\)\n"
      "\n");
  EXPECT_TRUE(std::regex_match(err, form)) << err;
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, SequenceError,
    testing::Values(
        // Sorted: leave, leave, enter, enter: the first pair is broken.
        SequenceCase{"pairs_from_start", {-0.6, 0.2, -0.2, 0.6}, true},
        // Sorted: enter, leave, leave, enter: no wrap from the last.
        SequenceCase{"wrap", {-0.6, 0.2, 0.6, -0.2}, false},
        // Sorted: enter, enter, leave, leave: the wrap holds, the pair
        // after it does not.
        SequenceCase{"pairs_after_wrap", {-0.6, 0.6, -0.2, 0.2}, false}),
    [](const testing::TestParamInfo<SequenceCase>& i) { return std::string(i.param.name); });

TEST_F(ScanFixture, SequenceChecksHaveTheirOwnLines) {
  std::set<std::string> lines;
  const std::vector<std::pair<std::vector<double>, bool>> cases = {
      {{-0.6, 0.2, -0.2, 0.6}, true}, {{-0.6, 0.2, 0.6, -0.2}, false},
      {{-0.6, 0.6, -0.2, 0.2}, false}};
  for (const auto& [angles, first_leaves] : cases) {
    table.data.clear();
    table.add(1, crossing_outline(angles, first_leaves));
    table.install();
    set_picture(ProjectionOrthographic, 200, 200, 1);
    testing::internal::CaptureStderr();
    EXPECT_THROW(build_scan_runs(), ProgramExit);
    const std::string err = testing::internal::GetCapturedStderr();
    std::smatch m;
    ASSERT_TRUE(std::regex_search(err, m, std::regex("scan\\.cpp:([0-9]+)")));
    lines.insert(m[1]);
  }
  EXPECT_EQ(lines.size(), 3u);
}

// The lists are reused: a second picture starts from empty lists even
// after a picture that ended in the sequence error.
TEST_F(ScanFixture, NextPictureStartsClean) {
  table.add(1, crossing_outline({-0.6, 0.2, -0.2, 0.6}, true));
  table.install();
  set_picture(ProjectionOrthographic, 100, 100, 1);
  testing::internal::CaptureStderr();
  EXPECT_THROW(build_scan_runs(), ProgramExit);
  testing::internal::GetCapturedStderr();
  TableBuilder empty{{}, &scan_options};
  empty.install();
  build_scan_runs();
  build_scan_runs();
  EXPECT_EQ(std::ssize(scanrun_list), 98);
}

// ---- the real coastline table ----

TEST_F(ScanFixture, ManyViewsOfTheCoastline) {
  ASSERT_GT(coast_table[0], 0) << "the coastline table is empty";
  std::mt19937 gen(20240611);
  std::uniform_real_distribution<double> unit(0, 1);
  struct Size {
    int wdth, hght;
  };
  const Size sizes[] = {{1, 1}, {3, 2}, {17, 9}, {64, 64}, {160, 120}, {333, 201},
                        {640, 480}, {1024, 768}, {80, 1200}};
  const Projection projs[] = {ProjectionOrthographic, ProjectionMercator,
                              ProjectionCylindrical};
  int views = 0;
  int64_t land_runs = 0;
  for (int i = 0; i < 360; ++i) {
    const Size s = sizes[i % std::size(sizes)];
    set_picture(projs[i % 3], s.wdth, s.hght, 0.5 + 7.5 * unit(gen) * unit(gen));
    settings.view_lat = std::asin(2 * unit(gen) - 1) * rad_to_deg;
    settings.view_lon = 360 * unit(gen) - 180;
    settings.rot = i % 4 == 0 ? 0 : 360 * unit(gen) - 180;
    if (i % 5 == 0) {
      settings.shift_x = static_cast<int>(s.wdth * (unit(gen) - 0.5));
      settings.shift_y = static_cast<int>(s.hght * (unit(gen) - 0.5));
    }
    // A few views exactly on the poles and the seam's edge cases.
    if (i % 37 == 0) settings.view_lat = i % 2 ? 90 : -90;
    if (i % 41 == 0) settings.view_lon = 180;
    SCOPED_TRACE(testing::Message()
                 << "view " << i << ": proj " << settings.proj << " " << s.wdth << "x" << s.hght
                 << " mag " << settings.mag << " pos " << settings.view_lat << ","
                 << settings.view_lon << " rot " << settings.rot << " shift "
                 << settings.shift_x << "," << settings.shift_y);
    // An odd crossing count stops the program inside emit_runs; a bad
    // crossing order throws ProgramExit here.
    ASSERT_NO_THROW(build_scan_runs());
    ASSERT_NO_FATAL_FAILURE(expect_runs_inside_picture());
    // In the order of their rows: each row reads its runs from where the
    // previous one stopped.
    const std::vector<ScanRun> listed = runs();
    ASSERT_TRUE(std::is_sorted(listed.begin(), listed.end(),
                               [](const ScanRun& a, const ScanRun& b) { return a.row < b.row; }));
    for (const ScanRun& r : listed) land_runs += r.weight == 1;
    ++views;
  }
  EXPECT_EQ(views, 360);
  EXPECT_GT(land_runs, 0);
}

// A large picture splits the table's outlines between threads; the runs
// joined from the shares are the one scanner's list, run for run, in
// every projection, with the globe's disc or the map's rectangle once.
TEST_F(ScanFixture, OutlinesSplitBetweenThreadsGiveTheSameRuns) {
  const struct {
    Projection proj;
    int wdth, hght;
    double mag, lat, lon, rot;
  } views[] = {
      {ProjectionOrthographic, 1200, 900, 1, 20, 10, 0},
      {ProjectionOrthographic, 1000, 1000, 1.7, -35, 150, 30},
      {ProjectionMercator, 1280, 900, 1, 0, 0, 0},
      {ProjectionMercator, 1100, 1000, 2.5, 50, -100, 45},
      {ProjectionCylindrical, 1500, 800, 1, 10, 170, 0},
  };
  for (const auto& v : views) {
    SCOPED_TRACE(testing::Message() << "proj " << v.proj << " " << v.wdth << "x" << v.hght << " mag " << v.mag);
    set_picture(v.proj, v.wdth, v.hght, v.mag);
    settings.view_lat = v.lat;
    settings.view_lon = v.lon;
    settings.rot = v.rot;
    scan_options.threads = 1;
    build_scan_runs();
    const std::vector<ScanRun> one = runs();
    ASSERT_GT(one.size(), static_cast<std::size_t>(v.hght));
    for (int threads : {2, 3, 6, 40}) {
      SCOPED_TRACE(threads);
      scan_options.threads = threads;
      build_scan_runs();
      const std::vector<ScanRun> split = runs();
      ASSERT_EQ(split.size(), one.size());
      EXPECT_TRUE(std::equal(split.begin(), split.end(), one.begin(), [](const ScanRun& a, const ScanRun& b) {
        return a.row == b.row && a.first_col == b.first_col && a.last_col == b.last_col && a.weight == b.weight;
      }));
    }
  }
}

// Views in round numbers put coastline vertices on the horizon or on a
// map's seam to within rounding (a vertex at Z = -1e-16, or at u = -pi),
// so that the outline leaves and re-enters at one vertex. These views
// once stopped with "incorrect edgexing sequence"; a sample of round
// views around them must scan cleanly too.
TEST_F(ScanFixture, RoundViewsWithVerticesOnTheBorder) {
  struct View {
    Projection proj;
    double lat, lon, rot;
  };
  std::vector<View> views = {
      {ProjectionOrthographic, -45, 180, 0}, {ProjectionOrthographic, -45, 180, 90},
      {ProjectionOrthographic, -45, 180, -180}, {ProjectionOrthographic, 45, 0, 45},
      {ProjectionMercator, 0, 90, 45}, {ProjectionCylindrical, 0, 90, 45},
  };
  for (int lat = -90; lat <= 90; lat += 45)
    for (int lon = -180; lon <= 180; lon += 45)
      for (Projection proj : {ProjectionOrthographic, ProjectionMercator})
        views.push_back({proj, double(lat), double(lon), lon % 90 == 0 ? 0.0 : 45.0});
  for (const View& v : views) {
    set_picture(v.proj, 64, 48, 1.0);
    settings.view_lat = v.lat;
    settings.view_lon = v.lon;
    settings.rot = v.rot;
    SCOPED_TRACE(testing::Message() << "proj " << v.proj << " pos " << v.lat << "," << v.lon
                                    << " rot " << v.rot);
    ASSERT_NO_THROW(build_scan_runs());
    ASSERT_NO_FATAL_FAILURE(expect_runs_inside_picture());
  }
}

// Whole-globe views of the coastline: every pixel's weight is sea (64),
// land (65), or a lake or island inside them (64 .. 66), never anything
// else; space is 0.
TEST_F(ScanFixture, CoastlineWeightsAreSensible) {
  ASSERT_GT(coast_table[0], 0);
  for (Projection proj : {ProjectionOrthographic, ProjectionMercator}) {
    set_picture(proj, 360, 180, 1);
    settings.view_lat = 20;
    settings.view_lon = 10;
    build_scan_runs();
    std::vector<int> sum(360 * 180, 0);
    for (const ScanRun& r : runs())
      for (int col = r.first_col; col <= r.last_col; ++col) sum[r.row * 360 + col] += r.weight;
    int land = 0;
    for (int w : sum) {
      EXPECT_TRUE(w == 0 || (w >= 63 && w <= 67)) << w;
      land += w == 65;
    }
    // Roughly 30 % of the globe is land; the picture shows it projected.
    EXPECT_GT(land, 0.1 * 360 * 180 * (proj == ProjectionOrthographic ? 0.5 : 1));
  }
}

}  // namespace
}  // namespace orbvis

namespace orbvis {
namespace {
using namespace testing_support;

// Magnifications up to the largest double scale the pole and horizon
// coordinates far past any integer; the picture is still made, from runs
// inside it, without a stop, and all of it shows the globe's surface.
TEST_F(ScanFixture, ExtremeMagnifications) {
  ASSERT_GT(coast_table[0], 0);
  for (Projection proj : {ProjectionOrthographic, ProjectionMercator, ProjectionCylindrical})
    for (double mag : {1e6, 1e15, 1e300, 1.7e308}) {
      SCOPED_TRACE(testing::Message() << "proj " << proj << " mag " << mag);
      set_picture(proj, 64, 48, mag);
      settings.view_lat = 10;
      settings.view_lon = 20;
      ASSERT_NO_THROW(build_scan_runs());
      expect_runs_inside_picture();
      std::vector<int> sum(64 * 48, 0);
      for (const ScanRun& r : runs())
        for (int col = r.first_col; col <= r.last_col; ++col) sum[r.row * 64 + col] += r.weight;
      for (int w : sum) ASSERT_TRUE(w >= 63 && w <= 66) << w;
    }
}

}  // namespace
}  // namespace orbvis
