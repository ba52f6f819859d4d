// Stars (their count, their draws from the random sequence, big stars) and
// the grid (dots per meridian and parallel, truncation into the picture).
#include "scan/dots.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <map>
#include <tuple>
#include <vector>

#include "scan/scan.h"
#include "scan/scan_test_support.h"
#include "support/in_process.h"

namespace orbvis {
namespace {

using namespace testing_support;

class Dots : public ScanFixture {
 protected:
  std::vector<ScanPoint> points() const { return scanpoint_list; }

  void expect_points_inside_and_sorted() const {
    int prev_row = -1;
    for (const ScanPoint& p : points()) {
      ASSERT_GE(p.col, 0);
      ASSERT_LT(p.col, settings.wdth);
      ASSERT_GE(p.row, prev_row);
      ASSERT_LT(p.row, settings.hght);
      prev_row = p.row;
    }
  }

  void SetUp() override {
    ScanFixture::SetUp();
    table.install();  // the dots need only the frame
  }
  // A picture with only stars or only the grid.
  void picture(Projection proj, int wdth, int hght, double mag, bool stars, bool grid) {
    set_picture(proj, wdth, hght, mag);
    settings.stars = stars;
    settings.grid = grid;
    build_scan_runs();
  }
};

TEST_F(Dots, StarCount) {
  struct Case {
    int wdth, hght;
    double starfreq;
    int count;
  };
  const Case cases[] = {
      {640, 480, 0.002, 614}, {1024, 768, 0.002, 1572}, {640, 480, 0, 0}, {1, 1, 1, 1},
      {7, 3, 1, 21},
      // The pixel count, 2.5e9, is beyond a 32-bit int.
      {50000, 50000, 0.000001, 2500},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wdth << "x" << c.hght << " " << c.starfreq);
    picture(ProjectionOrthographic, c.wdth, c.hght, 1, true, false);
    settings.starfreq = c.starfreq;
    build_scan_points();
    EXPECT_EQ(std::ssize(scanpoint_list), c.count);
    expect_points_inside_and_sorted();
    for (const ScanPoint& p : points()) EXPECT_EQ(p.kind, ScanPointStar);
  }
}

TEST_F(Dots, StarsReachBeyondSixteenBitCoordinates) {
  picture(ProjectionOrthographic, 50000, 50000, 1, true, false);
  settings.starfreq = 0.000001;
  build_scan_points();
  int max_col = 0, max_row = 0;
  for (const ScanPoint& p : points()) {
    max_col = std::max(max_col, p.col);
    max_row = std::max(max_row, p.row);
  }
  EXPECT_GT(max_col, 32767);
  EXPECT_GT(max_row, 32767);
}

// Each star draws its column, then its row, then, with bigstars on and a
// column to its right, the draw for its neighbour. The dots and the
// position reached in the random sequence show the order.
TEST_F(Dots, StarDrawOrderAndBigStars) {
  for (int bigstars : {0, 37, 100}) {
    SCOPED_TRACE(bigstars);
    picture(ProjectionOrthographic, 3, 5, 1, true, false);
    settings.starfreq = 1;
    settings.bigstars = bigstars;
    srandom(12345);
    build_scan_points();
    const long next_draw = random();

    srandom(12345);
    std::vector<std::tuple<int, int>> expected;
    int neighbours = 0, last_column = 0;
    for (int i = 0; i < 15; ++i) {
      const int col = static_cast<int>(random() % 3);
      const int row = static_cast<int>(random() % 5);
      expected.emplace_back(row, col);
      if (col == 2) ++last_column;
      if (bigstars != 0 && col + 1 < 3 && random() % 100 < bigstars) {
        expected.emplace_back(row, col + 1);
        ++neighbours;
      }
    }
    EXPECT_EQ(next_draw, random());
    std::vector<std::tuple<int, int>> got;
    for (const ScanPoint& p : points()) got.emplace_back(p.row, p.col);
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got, expected);
    if (bigstars == 0) {
      EXPECT_EQ(neighbours, 0);
    }
    if (bigstars == 100) {
      EXPECT_EQ(neighbours, 15 - last_column);
    }
  }
}

// On a Mercator map small enough to show every grid point.
TEST_F(Dots, GridTotals) {
  struct Case {
    int grid1, grid2, count;
  };
  // (6, 15): 24 meridians of 179 dots and parallels of 360, 2 x 336, 2 x 312,
  // 2 x 264, 2 x 192, 2 x 96. (6, 1): 24 x 11, and the parallels at +-75
  // are left empty (m = 0). (2, 3): 8 x 11, 24 and 2 x 16.
  const Case cases[] = {{6, 15, 24 * 179 + 360 + 2 * (336 + 312 + 264 + 192 + 96)},
                        {6, 1, 24 * 11 + 9 * 24},
                        {2, 3, 8 * 11 + 24 + 2 * 16},
                        {1, 1, 4 + 4}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.grid1 << "," << c.grid2);
    picture(ProjectionMercator, 2000, 1000, 0.25, false, true);
    settings.grid1 = c.grid1;
    settings.grid2 = c.grid2;
    build_scan_points();
    EXPECT_EQ(std::ssize(scanpoint_list), c.count);
    expect_points_inside_and_sorted();
    for (const ScanPoint& p : points()) EXPECT_EQ(p.kind, ScanPointGrid);
  }
}

// Every latitude of the meridians' dots has its own row: 24 dots each,
// plus the parallel's dots on the rows of the parallels.
TEST_F(Dots, GridDotsPerParallel) {
  picture(ProjectionMercator, 2000, 1000, 0.25, false, true);
  build_scan_points();
  std::map<int, int> per_row;
  for (const ScanPoint& p : points()) ++per_row[p.row];
  EXPECT_EQ(per_row.size(), 179u);
  const std::map<int, int> parallel = {{0, 360},  {15, 336}, {-15, 336}, {30, 312},
                                       {-30, 312}, {45, 264}, {-45, 264}, {60, 192},
                                       {-60, 192}, {75, 96},  {-75, 96}};
  for (const auto& [row, n] : per_row) {
    const double lat = 2 * std::atan(std::exp((500 - row - 0.5) / view_frame.pixels_per_unit)) -
                       pi / 2;  // near the row's latitude
    const int deg = static_cast<int>(std::lround(lat * rad_to_deg));
    const auto it = parallel.find(deg);
    EXPECT_EQ(n, 24 + (it == parallel.end() ? 0 : it->second)) << "latitude " << deg;
  }
}

// On the globe only the near hemisphere's points appear, all on the disc.
TEST_F(Dots, GridOnGlobe) {
  picture(ProjectionOrthographic, 300, 300, 1, false, true);
  settings.view_lat = 35;
  settings.view_lon = -20;
  build_scan_runs();
  build_scan_points();
  expect_points_inside_and_sorted();
  const double r = view_frame.pixels_per_unit;
  ASSERT_GT(std::ssize(scanpoint_list), 1000);
  EXPECT_LT(std::ssize(scanpoint_list), 7056 * 2 / 3);
  for (const ScanPoint& p : points())
    EXPECT_LE(std::hypot(p.col + 0.5 - 150, p.row + 0.5 - 150), r + 1) << p.col << "," << p.row;
}

// With the map's left edge at x = -0.5, the dots at 180 W (one meridian of
// 179, and one on each of the 11 parallels) truncate into column 0.
TEST_F(Dots, PositionsJustLeftOfPictureTruncateIntoIt) {
  picture(ProjectionMercator, 640, 1000, 641.0 / 640, false, true);
  build_scan_points();
  int first_column = 0;
  for (const ScanPoint& p : points()) first_column += p.col == 0;
  EXPECT_EQ(first_column, 179 + 11);
}

TEST_F(Dots, StarsAndGridTogether) {
  picture(ProjectionOrthographic, 640, 480, 1, true, true);
  build_scan_points();
  expect_points_inside_and_sorted();
  int stars = 0;
  for (const ScanPoint& p : points()) stars += p.kind == ScanPointStar;
  EXPECT_EQ(stars, 614);
  EXPECT_GT(std::ssize(scanpoint_list), 614);
  // The list is rebuilt, not appended to, by the next picture.
  build_scan_points();
  const std::vector<ScanPoint> again = points();
  EXPECT_EQ(std::count_if(again.begin(), again.end(),
                          [](const ScanPoint& p) { return p.kind == ScanPointStar; }),
            614);
}

// Settings that would fill the dot list past what it can hold, or put far
// more grid dots than pixels on the picture, are refused at once with a
// message rather than running for hours.
TEST_F(Dots, TooManyDotsAreRefusedBeforeTheWork) {
  struct Case {
    int wdth, hght, grid1, grid2;
    double starfreq;
    int bigstars;
    const char* message;  // null: accepted
  };
  const Case cases[] = {
      {512, 512, 6, 15, 0.002, 0, nullptr},
      {512, 512, 30, 30, 0.002, 0, nullptr},  // about 440,000 dots: dense, but shown
      {512, 512, 1000, 1000, 0.002, 0, "grid too fine for this picture (lower -grid1 or -grid2)"},
      {512, 512, 2147483647, 2147483647, 0.002, 0,
       "grid too fine for this picture (lower -grid1 or -grid2)"},
      {1, 1, 6, 15, 0.002, 0, nullptr},
      {40000, 30000, 6, 15, 1, 100, "too many stars for this picture (lower -starfreq)"},
  };
  for (const Case& c : cases) {
    set_picture(ProjectionOrthographic, c.wdth, c.hght, 1.0);
    settings.grid = true;
    settings.stars = true;
    settings.grid1 = c.grid1;
    settings.grid2 = c.grid2;
    settings.starfreq = c.message ? c.starfreq : 0;
    settings.bigstars = c.bigstars;
    build_scan_runs();
    auto r = orbvis_test::capture_exit([this] { build_scan_points(); });
    if (c.message) {
      EXPECT_EQ(r.status, 1) << c.grid1 << " " << c.grid2;
      EXPECT_EQ(r.err, std::string("orbvis 1.1: fatal - ") + c.message + "\n\n");
    } else {
      EXPECT_EQ(r.status, -1) << c.grid1 << " " << c.grid2 << r.err;
    }
  }
}

}  // namespace
}  // namespace orbvis
