// The map projections: the background rectangle, outlines cut by the seam
// and closed along the map's border (through the far-off top or bottom
// corners around a pole), and pictures wider than 16-bit columns reach.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "scan/scan.h"
#include "scan/scan_test_support.h"
#include "support/test_names.h"

namespace orbvis {
namespace {

using namespace testing_support;

struct RectangleCase {
  Projection proj;
  int wdth, hght;
  double mag;
  int shift_x;
  int first_col, last_col;
};

class MapRectangle : public ScanFixture, public testing::WithParamInterface<RectangleCase> {};

TEST_P(MapRectangle, OneRunPerRowAcrossTheMap) {
  const RectangleCase& c = GetParam();
  table.install();  // no outlines
  set_picture(c.proj, c.wdth, c.hght, c.mag);
  settings.shift_x = c.shift_x;
  build_scan_runs();
  const std::vector<ScanRun> r = runs();
  ASSERT_EQ(static_cast<int>(r.size()), c.hght);
  for (int i = 0; i < c.hght; ++i) {
    EXPECT_EQ(r[i].row, i);
    EXPECT_EQ(r[i].first_col, c.first_col);
    EXPECT_EQ(r[i].last_col, c.last_col);
    EXPECT_EQ(r[i].weight, 64);
  }
}

INSTANTIATE_TEST_SUITE_P(Maps, MapRectangle,
                         testing::Values(RectangleCase{ProjectionMercator, 640, 480, 1, 0, 0, 639},
                                         RectangleCase{ProjectionMercator, 640, 480, 0.5, 0, 160, 479},
                                         RectangleCase{ProjectionCylindrical, 640, 50, 0.5, 0, 160, 479},
                                         RectangleCase{ProjectionMercator, 640, 10, 0.5, 100, 260, 579},
                                         RectangleCase{ProjectionCylindrical, 640, 480, 3, 0, 0, 639},
                                         RectangleCase{ProjectionMercator, 1, 1, 1, 0, 0, 0}),
    orbvis_test::case_names([](const RectangleCase& c) {
      return (c.proj == ProjectionMercator ? "mercator " : "cylindrical ") + std::to_string(c.wdth) +
             "x" + std::to_string(c.hght) + " mag " + orbvis_test::num(c.mag) + " shift " +
             orbvis_test::num(c.shift_x);
    }));

struct Probe {
  int col, row, weight;
};

struct MapOutlineCase {
  const char* name;
  Projection proj;
  std::vector<std::pair<double, double>> corners;
  std::vector<Probe> probes;  // on a 640 x 480 map at magnification 1
  int pieces = 30;            // straight pieces per side
};

// Rows just above and below latitude `lat` on the 640 x 480 map.
int row_of_lat(double lat, Projection proj) {
  return static_cast<int>(240 - 640 / two_pi * map_v(std::sin(lat * deg_to_rad), proj));
}

class MapOutlines : public ScanFixture, public testing::WithParamInterface<MapOutlineCase> {};

TEST_P(MapOutlines, FillsInterior) {
  const MapOutlineCase& c = GetParam();
  table.add(1, polygon(c.corners, c.pieces));
  table.install();
  set_picture(c.proj, 640, 480, 1);
  build_scan_runs();
  expect_runs_inside_picture();
  for (const Probe& p : c.probes)
    EXPECT_EQ(weight_at(p.col, p.row), p.weight) << "pixel " << p.col << "," << p.row;
}

std::vector<Probe> rows_at(int row, int weight) {
  return {{0, row, weight}, {5, row, weight}, {320, row, weight}, {634, row, weight},
          {639, row, weight}};
}

std::vector<Probe> cap_probes(double lat, Projection proj, int above, int below) {
  const int row = row_of_lat(lat, proj);
  std::vector<Probe> p = rows_at(row - 4, above);
  for (const Probe& q : rows_at(row + 4, below)) p.push_back(q);
  for (const Probe& q : rows_at(0, above)) p.push_back(q);
  for (const Probe& q : rows_at(479, below)) p.push_back(q);
  return p;
}

INSTANTIATE_TEST_SUITE_P(
    Outlines, MapOutlines,
    testing::Values(
        // Away from the seam: its own edges only.
        MapOutlineCase{"inland",
                       ProjectionMercator,
                       {{-20, -20}, {-20, 20}, {20, 20}, {20, -20}},
                       {{320, 240, 65}, {340, 250, 65}, {400, 240, 64}, {320, 150, 64},
                        {0, 240, 64}}},
        // Around the north pole, eastward: closed through the top corners.
        MapOutlineCase{"north_cap_mercator", ProjectionMercator,
                       {{60, 0}, {60, 90}, {60, 180}, {60, 270}},
                       cap_probes(60, ProjectionMercator, 65, 64)},
        MapOutlineCase{"north_cap_cylindrical", ProjectionCylindrical,
                       {{60, 0}, {60, 90}, {60, 180}, {60, 270}},
                       cap_probes(60, ProjectionCylindrical, 65, 64)},
        // Around the south pole, westward: through the bottom corners.
        MapOutlineCase{"south_cap", ProjectionMercator,
                       {{-50, 0}, {-50, -90}, {-50, -180}, {-50, 90}},
                       cap_probes(-50, ProjectionMercator, 64, 65)},
        // The same parallel run westward in the north: its interior is
        // everything south of it, closed through the bottom corners.
        MapOutlineCase{"north_parallel_westward", ProjectionMercator,
                       {{60, 0}, {60, -90}, {60, -180}, {60, 90}},
                       cap_probes(60, ProjectionMercator, 64, 65)},
        // Straddling the seam: two pieces at the map's two side edges.
        MapOutlineCase{"across_seam", ProjectionMercator,
                       {{-20, 160}, {-20, 200}, {20, 200}, {20, 160}},
                       {{635, 240, 65}, {639, 240, 65}, {0, 240, 65}, {5, 230, 65},
                        {600, 240, 64}, {40, 240, 64}, {320, 240, 64}, {635, 150, 64},
                        {0, 330, 64}}},
        // A corner on the pole itself lies a million units up; its two
        // edges still reach every row down to the equator, nearly upright
        // at 30 W and 30 E.
        MapOutlineCase{"pole_corner", ProjectionMercator,
                       {{0, -30}, {0, 30}, {90, 0}},
                       {{320, 0, 65}, {270, 0, 65}, {270, 100, 65}, {370, 100, 65},
                        {370, 239, 65}, {380, 100, 64}, {260, 100, 64}, {320, 245, 64}},
                       1}),
    [](const testing::TestParamInfo<MapOutlineCase>& i) { return std::string(i.param.name); });

// Columns beyond 32,767 are kept as they are, not wrapped: the background
// spans the whole width and land along the equator reaches the far right.
TEST_F(ScanFixture, FortyThousandPixelsWide) {
  ASSERT_GT(coast_table[0], 0) << "the coastline table is empty";
  set_picture(ProjectionMercator, 40000, 40, 1);
  build_scan_runs();
  expect_runs_inside_picture();
  int background_rows = 0, far_land = 0;
  for (const ScanRun& r : runs()) {
    if (r.weight == 64) {
      EXPECT_EQ(r.first_col, 0);
      EXPECT_EQ(r.last_col, 39999);
      ++background_rows;
    }
    // Borneo and Sulawesi lie on the equator east of 107 E.
    if (r.weight == 1 && r.first_col > 32767) ++far_land;
  }
  EXPECT_EQ(background_rows, 40);
  EXPECT_GT(far_land, 0);
}

}  // namespace
}  // namespace orbvis
