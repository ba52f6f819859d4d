#include "render/render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "core/settings.h"
#include "render/picture.h"
#include "render/shade.h"
#include "scan/dots.h"
#include "scan/scan.h"
#include "scan/view.h"

namespace orbvis {
namespace {

// Every row a sink is handed, `width` pixels of it.
struct CollectRows {
  std::vector<std::vector<uint8_t>>& rows;
  const int& width;
  void put_row(const uint8_t* row) { rows.emplace_back(row, row + 3 * width); }
};

// Hand-made run and dot lists for a small picture, shading off, the
// globe filling it.
class Render : public testing::Test {
 protected:
  void SetUp() override {
    size(4, 3);
    settings.shade = false;
  }
  void size(int w, int h) {
    settings.wdth = w;
    settings.hght = h;
    settings.mag = 1;
    view_frame = make_view_frame(settings, settings.view_lat, settings.view_lon, settings.rot);
  }
  // The picture of the settings' own positions, the view and the lists.
  Picture picture() const {
    Picture p;
    p.width = settings.wdth;
    p.height = settings.hght;
    p.positions = given_positions(settings);
    p.view = view_frame;
    p.runs = scanrun_list;
    p.dots = scanpoint_list;
    return p;
  }
  void render_image(RowSink sink) { orbvis::render_image(settings, picture(), sink); }
  // Row by row from the top, as render_image reads the lists.
  void render_reset_lists() {
    current = picture();
    cursors = whole_lists(current);
  }
  void fill_class_row(uint8_t* buffer, int y) {
    orbvis::fill_class_row(current, buffer, y, cursors.runs, cursors.points);
  }
  void flat_colour_row(const uint8_t* classes, uint8_t* row) {
    orbvis::flat_colour_row(settings.wdth, classes, row);
  }
  void run(int row, int first, int last, int weight) {
    scanrun_list.push_back(ScanRun{row, first, last, weight});
  }
  void dot(int row, int col, ScanPointKind kind) {
    scanpoint_list.push_back(ScanPoint{col, row, kind});
  }
  std::vector<uint8_t> classes_of_row(int y) {
    render_reset_lists();
    std::vector<uint8_t> buf(settings.wdth);
    for (int r = 0; r <= y; r++) fill_class_row(buf.data(), r);
    return buf;
  }

  Settings settings = default_settings();
  ViewFrame view_frame{};
  std::vector<ScanRun> scanrun_list;
  std::vector<ScanPoint> scanpoint_list;
  Picture current;
  ListCursors cursors{};
  ListCursor& run_cursor = cursors.runs;
  ListCursor& point_cursor = cursors.points;
  std::vector<std::vector<uint8_t>> rows_seen;
  CollectRows collector{rows_seen, settings.wdth};
  RowSink collect_row = row_sink_to(collector);
};

TEST_F(Render, SumToClass) {
  render_reset_lists();
  EXPECT_EQ(sum_to_class[0], PixelSpace);
  EXPECT_EQ(sum_to_class[1], PixelWater);
  EXPECT_EQ(sum_to_class[64], PixelWater);
  EXPECT_EQ(sum_to_class[65], PixelLand);
  EXPECT_EQ(sum_to_class[255], PixelLand);
}

struct WeightsCase {
  const char* what;
  std::vector<int> weights;
  uint8_t expected;
};

TEST_F(Render, ClassFromWeights) {
  const WeightsCase cases[] = {
      {"nothing", {}, PixelSpace},
      {"disc", {64}, PixelWater},
      {"disc and land", {64, 1}, PixelLand},
      {"disc, land and lake", {64, 1, -1}, PixelWater},
      {"lake listed before its land", {64, -1, 1}, PixelWater},
      {"two overlapping lands", {64, 1, 1}, PixelLand},
      {"island in a lake", {64, 1, -1, 1}, PixelLand},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scanrun_list.clear();
    for (int w : c.weights) run(0, 1, 2, w);
    auto buf = classes_of_row(0);
    EXPECT_EQ(buf, (std::vector<uint8_t>{PixelSpace, c.expected, c.expected, PixelSpace}));
  }
}

TEST_F(Render, WideRowClassifiesEverySum) {
  // 256 columns whose sums are their own index, and then 3 more: rows are
  // classified sixteen pixels at a time with a byte-wise tail, and both
  // must agree with sum_to_class for every possible sum.
  size(259, 1);
  for (int k = 1; k < 256; k++) run(0, k, 255, 1);
  run(0, 256, 258, 64);
  run(0, 257, 258, 1);
  const auto buf = classes_of_row(0);
  for (int x = 0; x < 256; x++) EXPECT_EQ(buf[x], sum_to_class[x]) << "sum " << x;
  EXPECT_EQ(buf[0], PixelSpace);
  EXPECT_EQ(buf[64], PixelWater);
  EXPECT_EQ(buf[65], PixelLand);
  EXPECT_EQ(buf[256], PixelWater);
  EXPECT_EQ(buf[258], PixelLand);
}

TEST_F(Render, GroupedMapRowsMatchSingleRows) {
  // Shaded map pictures colour several rows together; every row must be
  // what the single-row routine makes of it, including a last group
  // shorter than the others.
  for (Projection proj : {ProjectionMercator, ProjectionCylindrical}) {
    SCOPED_TRACE(testing::Message() << "proj " << proj);
    scanrun_list.clear();
    rows_seen.clear();
    settings.proj = proj;
    settings.shade = true;
    settings.sun_lat = 23;
    settings.sun_lon = 40;
    size(37, 7);
    for (int y = 0; y < 7; y++) {
      run(y, 0, 36, 64);
      run(y, 3 + y, 20, 1);
    }
    dot(3, 5, ScanPointGrid);
    render_image(collect_row);
    ASSERT_EQ(rows_seen.size(), 7u);
    render_reset_lists();
    const ShadeSetup shade = shade_setup(settings, view_frame, settings.sun_lat, settings.sun_lon);
    std::vector<uint8_t> classes(37), row(3 * 37);
    for (int y = 0; y < 7; y++) {
      fill_class_row(classes.data(), y);
      if (proj == ProjectionMercator)
        shade_row_mercator(shade, y, classes.data(), row.data());
      else
        shade_row_cylindrical(shade, y, classes.data(), row.data());
      EXPECT_EQ(rows_seen[y], row) << "row " << y;
    }
  }
}

struct DotCase {
  const char* what;
  std::vector<int> weights;
  ScanPointKind kind;
  uint8_t expected;
};

TEST_F(Render, DotsOnlyWhereTheyBelong) {
  const DotCase cases[] = {
      {"star on space", {}, ScanPointStar, PixelStar},
      {"star on land", {64, 1}, ScanPointStar, PixelLand},
      {"star on water", {64}, ScanPointStar, PixelWater},
      {"grid on land", {64, 1}, ScanPointGrid, PixelGridLand},
      {"grid on water", {64}, ScanPointGrid, PixelGridWater},
      {"grid on space", {}, ScanPointGrid, PixelSpace},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    scanrun_list.clear();
    scanpoint_list.clear();
    for (int w : c.weights) run(0, 0, 3, w);
    dot(0, 2, c.kind);
    EXPECT_EQ(classes_of_row(0)[2], c.expected);
  }
}

TEST_F(Render, CursorsStopAtTheNextRow) {
  // Row 1 is touched by no run: all space except its star. Rows 0 and 2
  // get only their own runs and dots.
  run(0, 0, 3, 64);
  run(0, 0, 0, 1);
  run(2, 1, 1, 64);
  dot(0, 3, ScanPointGrid);
  dot(1, 2, ScanPointStar);
  dot(2, 0, ScanPointStar);
  render_reset_lists();
  std::vector<uint8_t> buf(4);
  fill_class_row(buf.data(), 0);
  EXPECT_EQ(buf, (std::vector<uint8_t>{PixelLand, PixelWater, PixelWater, PixelGridWater}));
  fill_class_row(buf.data(), 1);
  EXPECT_EQ(buf, (std::vector<uint8_t>{PixelSpace, PixelSpace, PixelStar, PixelSpace}));
  fill_class_row(buf.data(), 2);
  EXPECT_EQ(buf, (std::vector<uint8_t>{PixelStar, PixelWater, PixelSpace, PixelSpace}));
  EXPECT_EQ(run_cursor.left, 0);
  EXPECT_EQ(point_cursor.left, 0);
}

TEST_F(Render, RunsOutsideThePictureAreClipped) {
  run(0, -5, 1, 64);
  run(0, 2, 100, 65);
  run(0, 10, 20, 1);
  EXPECT_EQ(classes_of_row(0), (std::vector<uint8_t>{PixelWater, PixelWater, PixelLand, PixelLand}));
}

TEST_F(Render, FlatColours) {
  size(6, 1);
  settings.sun_lat = 0;
  settings.sun_lon = 180;  // the flat colours ignore the Sun
  run(0, 1, 5, 64);
  run(0, 2, 2, 1);
  run(0, 4, 4, 1);
  dot(0, 0, ScanPointStar);
  dot(0, 4, ScanPointGrid);
  dot(0, 5, ScanPointGrid);
  render_image(collect_row);
  ASSERT_EQ(rows_seen.size(), 1u);
  EXPECT_EQ(rows_seen[0], (std::vector<uint8_t>{255, 255, 255, 0, 0, 255, 0, 255, 0, 0, 0, 255,
                                                 255, 255, 255, 255, 255, 255}));
}

TEST_F(Render, FlatColoursOfRowsOfEveryWidth) {
  // Rows are coloured sixteen pixels at a time with a pixel by pixel
  // tail; every width must give the table's colours in every column and
  // write nothing past the row.
  const uint8_t colours[6][3] = {{0, 0, 0}, {0, 255, 0}, {0, 0, 255},
                                 {255, 255, 255}, {255, 255, 255}, {255, 255, 255}};
  const ShadeLanes lanes_here = shade_lanes();
  std::vector<int> widths;
  for (int w = 1; w <= 48; w++) widths.push_back(w);
  for (int w : {63, 64, 65, 1001}) widths.push_back(w);
  unsigned seed = 7;
  for (int w : widths) {
    settings.wdth = w;
    std::vector<uint8_t> classes(w), row(3 * w + 16, 0xA5), want(3 * w + 16, 0xA5);
    for (int x = 0; x < w; x++) {
      seed = seed * 1103515245 + 12345;
      classes[x] = static_cast<uint8_t>((seed >> 16) % 6);
      for (int k = 0; k < 3; k++) want[3 * x + k] = colours[classes[x]][k];
    }
    // With every instruction set's kernels.
    for (ShadeLanes lanes : shade_lanes_available()) {
      ASSERT_TRUE(shade_use_lanes(lanes));
      std::fill(row.begin(), row.end(), 0xA5);
      flat_colour_row(classes.data(), row.data());
      EXPECT_EQ(row, want) << "width " << w << ", " << shade_lanes_name(lanes);
    }
  }
  shade_use_lanes(lanes_here);
}

TEST_F(Render, SinkCalledOncePerRowEvenWithEmptyLists) {
  for (int h : {1, 2, 7}) {
    rows_seen.clear();
    size(3, h);
    render_image(collect_row);
    ASSERT_EQ(rows_seen.size(), static_cast<std::size_t>(h));
    for (const auto& r : rows_seen) EXPECT_EQ(r, std::vector<uint8_t>(9, 0));
  }
}

TEST_F(Render, ListsAreLeftUnchanged) {
  run(1, 0, 3, 64);
  dot(2, 1, ScanPointStar);
  render_image(collect_row);
  EXPECT_EQ(std::ssize(scanrun_list), 1);
  EXPECT_EQ(std::ssize(scanpoint_list), 1);
  // A second picture from the same lists is the same picture.
  auto first = rows_seen;
  rows_seen.clear();
  render_image(collect_row);
  EXPECT_EQ(rows_seen, first);
}

struct ShadedCase {
  Projection proj;
  double sun_lon;
  uint8_t centre;  // green of the land pixel in the middle of the picture
};

TEST_F(Render, ShadedPictureFollowsTheSun) {
  // A 5 x 5 picture all land, viewed from 0 N 0 E: the centre shows the
  // point under the Sun (255) or its antipode (night, 12).
  const ShadedCase cases[] = {
      {ProjectionOrthographic, 0, 255},  {ProjectionOrthographic, 180, 12},
      {ProjectionMercator, 0, 255},      {ProjectionMercator, 180, 12},
      {ProjectionCylindrical, 0, 255},   {ProjectionCylindrical, 180, 12},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "proj " << c.proj << " sun_lon " << c.sun_lon);
    scanrun_list.clear();
    rows_seen.clear();
    settings.proj = c.proj;
    settings.shade = true;
    settings.sun_lat = 0;
    settings.sun_lon = c.sun_lon;
    size(5, 5);
    // Centre the picture on pixel 2 so that it sits exactly at 0 N 0 E.
    view_frame.origin_x = view_frame.origin_y = 2;
    for (int y = 0; y < 5; y++) run(y, 0, 4, 65);
    render_image(collect_row);
    ASSERT_EQ(rows_seen.size(), 5u);
    EXPECT_EQ(rows_seen[2][6], 0);
    EXPECT_EQ(rows_seen[2][7], c.centre);
    EXPECT_EQ(rows_seen[2][8], 0);
  }
}

TEST_F(Render, NightSideWholeDisc) {
  // The Sun behind the Earth: every land and water pixel inside the
  // globe gets the night brightness.
  settings.shade = true;
  settings.sun_lon = 180;
  size(9, 9);
  for (int y = 2; y < 7; y++) {
    run(y, 2, 6, 64);
    run(y, 2, 3, 1);
  }
  render_image(collect_row);
  for (int y = 2; y < 7; y++)
    for (int x = 2; x < 7; x++) {
      const uint8_t* p = &rows_seen[y][3 * x];
      EXPECT_EQ(p[0] + p[1] + p[2], 12) << y << "," << x;
    }
}

TEST(RenderDeathTest, UnknownClassStops) {
  const uint8_t classes[1] = {6};
  uint8_t row[3];
  EXPECT_DEATH(flat_colour_row(1, classes, row), "Failed assertion c <= PixelGridWater at line [0-9]+ of `render.cpp'");
  // Inside a long row, too.
  std::vector<uint8_t> long_classes(100, PixelLand), long_row(300);
  long_classes[37] = 7;
  const ShadeLanes lanes_here = shade_lanes();
  for (ShadeLanes lanes : shade_lanes_available()) {
    ASSERT_TRUE(shade_use_lanes(lanes));
    EXPECT_DEATH(flat_colour_row(100, long_classes.data(), long_row.data()),
                 "Failed assertion c <= PixelGridWater at line [0-9]+ of `render.cpp'")
        << shade_lanes_name(lanes);
  }
  shade_use_lanes(lanes_here);
}

}  // namespace
}  // namespace orbvis
