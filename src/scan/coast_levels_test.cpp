// The levels of detail in pictures: which level a picture's pixel size
// picks, that skipping what the view cannot show changes no pixel, many
// views of every finer level scanned without a stop, and a damaged level
// giving one warning and the built-in table.
#include "scan/coast_levels.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "scan/scan_internal.h"
#include "scan/scan_test_support.h"

namespace orbvis {
namespace {

using namespace testing_support;

struct View;

class LevelFixture : public ScanFixture {
 protected:
  // Sum of the run weights of every pixel.
  std::vector<int> pixel_weights() const {
    std::vector<int> sum(static_cast<std::size_t>(settings.wdth) * settings.hght, 0);
    for (const ScanRun& r : runs())
      for (int col = r.first_col; col <= r.last_col; ++col)
        sum[static_cast<std::size_t>(r.row) * settings.wdth + col] += r.weight;
    return sum;
  }
  void set_view(const View& v);
};

struct LevelCase {
  const char* name;
  Projection proj;
  int wdth, hght;
  double mag;
  int level;
};

TEST_F(LevelFixture, PixelSizePicksTheLevel) {
  // A globe's pixel is 6371 km over its radius in pixels, a map's 6371 km
  // over mag * width / 2 pi.
  const LevelCase cases[] = {
      {"whole globe", ProjectionOrthographic, 1024, 1024, 1, 0},
      {"4K globe", ProjectionOrthographic, 3840, 2160, 1, 0},
      {"radius 1592 pixels (4.002 km)", ProjectionOrthographic, 1000, 1000, 1592 / 495.0, 0},
      {"radius 1594 pixels (3.997 km)", ProjectionOrthographic, 1000, 1000, 1594 / 495.0, 1},
      {"globe -mag 4", ProjectionOrthographic, 1024, 1024, 4, 1},
      {"globe -mag 16", ProjectionOrthographic, 1024, 1024, 16, 2},
      {"globe -mag 64", ProjectionOrthographic, 1024, 1024, 64, 3},
      {"world map", ProjectionMercator, 4000, 2000, 1, 0},
      {"map -mag 16", ProjectionMercator, 1024, 1024, 16, 1},
      {"map -mag 64", ProjectionCylindrical, 1024, 1024, 64, 2},
      {"map -mag 400", ProjectionMercator, 1024, 1024, 400, 3},
  };
  for (const LevelCase& c : cases) {
    set_picture(c.proj, c.wdth, c.hght, c.mag);
    setup_view_frame();
    EXPECT_EQ(picture_level(), c.level) << c.name;
  }
  EXPECT_EQ(coast_level_for_pixel(4.0), 0);
  EXPECT_EQ(coast_level_for_pixel(3.999), 1);
  EXPECT_EQ(coast_level_for_pixel(1.0), 1);
  EXPECT_EQ(coast_level_for_pixel(0.999), 2);
  EXPECT_EQ(coast_level_for_pixel(0.25), 2);
  EXPECT_EQ(coast_level_for_pixel(0.2499), 3);
}

// The magnification that gives a 512-pixel picture the pixel size a level
// is meant for, times a factor.
double mag_for(Projection proj, int level, double factor) {
  const double km[coast_level_count] = {8, 2, 0.5, 0.12};
  const double ppu = earth_radius_km / km[level] * factor;
  return proj == ProjectionOrthographic ? ppu / (256 * 0.99) : ppu * two_pi / 512;
}

struct View {
  Projection proj;
  int wdth, hght;
  double mag, lat, lon, rot;
  int shift_x, shift_y;
};

std::string describe(const View& v) {
  return testing::PrintToString(v.proj) + " " + std::to_string(v.wdth) + "x" +
         std::to_string(v.hght) + " mag " + std::to_string(v.mag) + " pos " +
         std::to_string(v.lat) + "," + std::to_string(v.lon) + " rot " + std::to_string(v.rot) +
         " shift " + std::to_string(v.shift_x) + "," + std::to_string(v.shift_y);
}

// Random views, coasts and oceans, near the poles and across the seam, at
// magnifications around those meant for `level`.
std::vector<View> random_views(int level, int count, unsigned seed) {
  std::mt19937 gen(seed);
  std::uniform_real_distribution<double> unit(0, 1);
  struct Size {
    int wdth, hght;
  };
  const Size sizes[] = {{512, 512}, {333, 201}, {64, 64}, {17, 9}, {80, 600}, {640, 480}};
  const Projection projs[] = {ProjectionOrthographic, ProjectionMercator, ProjectionCylindrical};
  // Coasts where much of the data lies: Norway, the Aegean, Japan,
  // Chesapeake, the Great Lakes, the Canadian Arctic, Chukotka at 180.
  const double coasts[][2] = {{61, 6},   {38, 24},  {36, 138},   {38, -76},
                              {45, -83}, {74, -95}, {66, -179.9}};
  std::vector<View> views;
  for (int i = 0; i < count; ++i) {
    View v{};
    const Size s = sizes[i % std::size(sizes)];
    v.proj = projs[i % 3];
    v.wdth = s.wdth;
    v.hght = s.hght;
    v.mag = mag_for(v.proj, level, 0.25 + 3.75 * unit(gen)) * 512 / std::max(s.wdth, 64);
    if (i % 2 == 0) {
      const auto* c = coasts[(i / 2) % std::size(coasts)];
      v.lat = c[0] + unit(gen) - 0.5;
      v.lon = c[1] + unit(gen) - 0.5;
    } else {
      v.lat = std::asin(2 * unit(gen) - 1) * rad_to_deg;
      v.lon = 360 * unit(gen) - 180;
    }
    if (i % 11 == 0) v.lat = i % 2 ? 90 : -90;
    if (i % 13 == 0) v.lon = 180;
    v.rot = i % 4 == 0 ? 0 : 360 * unit(gen) - 180;
    if (i % 5 == 0) {
      v.shift_x = static_cast<int>(s.wdth * (unit(gen) - 0.5));
      v.shift_y = static_cast<int>(s.hght * (unit(gen) - 0.5));
    }
    views.push_back(v);
  }
  return views;
}

void LevelFixture::set_view(const View& v) {
  set_picture(v.proj, v.wdth, v.hght, v.mag);
  settings.view_lat = v.lat;
  settings.view_lon = v.lon;
  settings.rot = v.rot;
  settings.shift_x = v.shift_x;
  settings.shift_y = v.shift_y;
}

class FinerLevels : public LevelFixture, public testing::WithParamInterface<int> {};

// Outlines, chunks and bundles the view cannot show are skipped or cut to
// their ends; the picture stays the same pixel for pixel.
TEST_P(FinerLevels, SkippingWhatTheViewCannotShowChangesNoPixel) {
  scan_level = GetParam();
  for (const View& v : random_views(GetParam(), 30, 77 + GetParam())) {
    SCOPED_TRACE(describe(v));
    set_view(v);
    scan_culling = false;
    ASSERT_NO_THROW(build_scan_runs());
    const std::vector<int> whole = pixel_weights();
    scan_culling = true;
    ASSERT_NO_THROW(build_scan_runs());
    ASSERT_EQ(pixel_weights(), whole);
  }
}

// The scan converter's sweep on every finer level: no stop, runs inside
// the picture, and every pixel space, sea, land, or a lake or island.
TEST_P(FinerLevels, ManyViewsScanCleanly) {
  scan_level = GetParam();
  int64_t land = 0;
  for (const View& v : random_views(GetParam(), 150, 20240611 + GetParam())) {
    SCOPED_TRACE(describe(v));
    set_view(v);
    ASSERT_NO_THROW(build_scan_runs());
    ASSERT_NO_FATAL_FAILURE(expect_runs_inside_picture());
    for (int w : pixel_weights()) {
      ASSERT_TRUE(w == 0 || (w >= 63 && w <= 67)) << w;
      land += w == 65;
    }
  }
  EXPECT_GT(land, 0);
}

INSTANTIATE_TEST_SUITE_P(Levels, FinerLevels, testing::Range(1, coast_level_count),
                         [](const testing::TestParamInfo<int>& info) {
                           return "Level" + std::to_string(info.param);
                         });

// A level whose data does not hold together is reported once and the
// picture shows the built-in table instead.
TEST_F(LevelFixture, DamagedLevelWarnsOnceAndShowsTheBuiltInTable) {
  set_picture(ProjectionOrthographic, 200, 200, 1);
  settings.view_lat = 61;
  settings.view_lon = 6;
  scan_level = 0;
  build_scan_runs();
  const std::vector<int> builtin = pixel_weights();

  const LevelBytes good = coast_level_bytes(2);
  std::vector<uint8_t> cut(good.data, good.data + good.size / 2);
  std::vector<uint8_t> flipped(good.data, good.data + good.size);
  flipped[12] ^= 1;  // the outline count
  for (const std::vector<uint8_t>* bad : {&cut, &flipped}) {
    set_coast_level_bytes(2, LevelBytes{bad->data(), bad->size()});
    scan_level = 2;
    testing::internal::CaptureStderr();
    build_scan_runs();
    EXPECT_EQ(pixel_weights(), builtin);
    build_scan_runs();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(err, "orbvis " + std::string(version_text) +
                       ": warning - coastline level 2 is damaged; drawing the coarser built-in "
                       "coastlines\n");
  }
  set_coast_level_bytes(2, LevelBytes{nullptr, 0});
  build_scan_runs();
  EXPECT_NE(pixel_weights(), builtin);
}

}  // namespace
}  // namespace orbvis
