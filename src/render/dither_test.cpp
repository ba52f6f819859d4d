// The colour and monochrome dithers: the colour map and its index tables,
// the exact error shares (seen through the index they push a neighbour
// to), dropped errors on black and white, the serpentine order, and the
// monochrome noise and luminances.
#include "render/dither.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <initializer_list>
#include <vector>


namespace {

using namespace orbvis;
using Pixel = std::array<uint8_t, 3>;

// The dither under test, and the width of its rows.
Dither current;
struct {
  int wdth = 0;
} settings;
int& dither_ncolors = current.ncolors;
uint8_t*& dither_colormap = current.colormap;
uint8_t*& level = current.level;
uint16_t (&green_index)[256] = current.green_index;
uint16_t (&blue_index)[256] = current.blue_index;
void dither_prepare(int ncolors) { current.prepare(ncolors, settings.wdth); }
void dither_line(const uint8_t* rgb, uint16_t* out) { current.line(rgb, out); }
void dither_release() { current.release(); }
void dither_set_columns(int columns) { current.set_columns(columns); }
void mono_prepare() { current.mono_prepare(settings.wdth); }
void mono_line(const uint8_t* rgb, uint16_t* out) { current.mono_line(rgb, out); }
void mono_release() { current.mono_release(); }

std::vector<uint8_t> row_of(std::initializer_list<Pixel> pixels) {
  std::vector<uint8_t> rgb;
  for (const Pixel& p : pixels) rgb.insert(rgb.end(), p.begin(), p.end());
  return rgb;
}

std::vector<uint16_t> dither(const std::vector<uint8_t>& rgb) {
  std::vector<uint16_t> out(rgb.size() / 3, 0xffff);
  dither_line(rgb.data(), out.data());
  return out;
}

std::vector<uint16_t> mono(const std::vector<uint8_t>& rgb) {
  std::vector<uint16_t> out(rgb.size() / 3, 0xffff);
  mono_line(rgb.data(), out.data());
  return out;
}

class ColourDither : public testing::Test {
 protected:
  void prepare(int width, int ncolors = 64) {
    settings.wdth = width;
    dither_prepare(ncolors);
  }
  void TearDown() override { dither_release(); }
};

TEST_F(ColourDither, DefaultMapIsBlackThirtyOneGreensThirtyOneBluesWhite) {
  prepare(1);
  const int levels[31] = {8,   16,  24,  32,  41,  49,  57,  65,  74,  82,  90,
                          98,  106, 115, 123, 131, 139, 148, 156, 164, 172, 180,
                          189, 197, 205, 213, 222, 230, 238, 246, 255};
  ASSERT_EQ(dither_ncolors, 64);
  auto entry = [](int i) {
    return Pixel{dither_colormap[3 * i], dither_colormap[3 * i + 1], dither_colormap[3 * i + 2]};
  };
  EXPECT_EQ(entry(0), (Pixel{0, 0, 0}));
  EXPECT_EQ(level[0], 0);
  for (int i = 1; i <= 31; i++) {
    uint8_t l = static_cast<uint8_t>(levels[i - 1]);
    EXPECT_EQ(entry(i), (Pixel{0, l, 0})) << i;
    EXPECT_EQ(entry(31 + i), (Pixel{0, 0, l})) << i;
    EXPECT_EQ(level[i], l) << i;
    EXPECT_EQ(level[31 + i], l) << i;
  }
  EXPECT_EQ(entry(63), (Pixel{255, 255, 255}));
  EXPECT_EQ(level[63], 255);

  EXPECT_EQ(green_index[0], 0);
  EXPECT_EQ(blue_index[0], 0);
  EXPECT_EQ(green_index[128], 16);
  EXPECT_EQ(blue_index[128], 47);
  EXPECT_EQ(green_index[255], 31);
  EXPECT_EQ(blue_index[255], 62);
}

TEST_F(ColourDither, MapSizeFollowsNcolors) {
  struct Case {
    int ncolors, entries;
  };
  for (Case c : {Case{3, 2}, Case{4, 4}, Case{64, 64}, Case{65, 64}, Case{100, 100},
                 Case{255, 254}, Case{256, 256}, Case{1024, 1024}}) {
    SCOPED_TRACE(c.ncolors);
    prepare(1, c.ncolors);
    int n = (c.entries - 2) / 2;
    ASSERT_EQ(dither_ncolors, c.entries);
    EXPECT_EQ(level[c.entries - 1], 255);
    EXPECT_EQ(dither_colormap[3 * (c.entries - 1)], 255);
    EXPECT_EQ(green_index[255], n);
    EXPECT_EQ(blue_index[255], n > 0 ? 2 * n : 0);
    if (n > 0) {
      EXPECT_EQ(level[n], 255);
      EXPECT_EQ(level[2 * n], 255);
    }
    dither_release();
  }
}

TEST_F(ColourDither, PureBlackAndWhiteMapToTheEnds) {
  prepare(3);
  for (int r = 0; r < 4; r++)
    EXPECT_EQ(dither(row_of({{0, 0, 0}, {255, 255, 255}, {0, 0, 0}})),
              (std::vector<uint16_t>{0, 63, 0}));
}

// Each case dithers one two-pixel row on fresh error rows; the index of
// the second pixel shows the 7/16 share it got from the first.
TEST_F(ColourDither, ErrorSharesAreRoundedHalvesAwayFromZero) {
  struct Case {
    const char* what;
    Pixel first, second;
    uint16_t first_index, second_index;
  };
  const Case cases[] = {
      // 128 -> level 131, error -3, share -1: the next 128 becomes 127.
      {"green 128 passes -3 on", {0, 128, 0}, {0, 128, 0}, 16, 15},
      // share of -3 is -1, not -2: 129 - 1 stays at index 16.
      {"negative share rounds toward -1", {0, 128, 0}, {0, 129, 0}, 16, 16},
      // 4 -> black entry, error +4, share 7 * 4 / 16 = 1.75 -> 2.
      {"positive share rounds to nearest", {0, 4, 0}, {0, 126, 0}, 0, 16},
      // Tie: blue branch; green 8 is passed on whole, share 3.5 -> 4.
      {"half rounds away from zero", {0, 8, 8}, {0, 124, 0}, 32, 16},
      // Tie: blue entry 43 (level 98); green 100 passed on, share 44.
      {"ties go to blue, green owed in full", {0, 100, 100}, {0, 100, 0}, 43, 18},
      {"no error after a pure black", {0, 0, 0}, {0, 128, 0}, 0, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    prepare(2);
    EXPECT_EQ(dither(row_of({c.first, c.second})),
              (std::vector<uint16_t>{c.first_index, c.second_index}));
    dither_release();
  }
}

TEST_F(ColourDither, BlackPixelDropsTheErrorThatReachedIt) {
  prepare(3);
  // The 44 of green owed by the first pixel lands on the black one and is
  // lost there, so the third pixel sees no error at all.
  EXPECT_EQ(dither(row_of({{0, 100, 100}, {0, 0, 0}, {0, 100, 0}})),
            (std::vector<uint16_t>{43, 0, 12}));
}

TEST_F(ColourDither, BlackRowLeavesNoErrorForTheNextRow) {
  prepare(2);
  EXPECT_EQ(dither(row_of({{0, 0, 0}, {0, 0, 0}})), (std::vector<uint16_t>{0, 0}));
  // Right to left on clean error rows: the last column is untouched.
  EXPECT_EQ(dither(row_of({{0, 128, 0}, {0, 128, 0}})), (std::vector<uint16_t>{15, 16}));
}

TEST_F(ColourDither, RowsAlternateDirectionAndPrepareStartsLeftToRight) {
  prepare(2);
  auto greens = row_of({{0, 128, 0}, {0, 128, 0}});
  EXPECT_EQ(dither(greens), (std::vector<uint16_t>{16, 15}));
  EXPECT_EQ(dither(greens), (std::vector<uint16_t>{15, 16}));
  dither_release();
  prepare(2);
  EXPECT_EQ(dither(greens), (std::vector<uint16_t>{16, 15}));
}

// Pictures of another width (one per monitor) get rows of their width,
// with clean errors and the direction of travel kept.
TEST_F(ColourDither, NewWidthGetsCleanRowsOfItsOwn) {
  prepare(2);
  auto greens = row_of({{0, 128, 0}, {0, 128, 0}});
  EXPECT_EQ(dither(greens), (std::vector<uint16_t>{16, 15}));
  dither_set_columns(3);
  // Right to left now, and nothing owed from the narrower row.
  EXPECT_EQ(dither(row_of({{0, 128, 0}, {0, 128, 0}, {0, 128, 0}})), (std::vector<uint16_t>{16, 15, 16}));
  dither_set_columns(2);
  EXPECT_EQ(dither(greens), (std::vector<uint16_t>{16, 15}));
}

TEST_F(ColourDither, ThreeColoursLeaveOnlyBlackAndWhite) {
  prepare(4, 3);
  ASSERT_EQ(dither_ncolors, 2);
  auto rgb = row_of({{0, 200, 0}, {0, 0, 200}, {255, 255, 255}, {0, 255, 0}});
  for (int r = 0; r < 6; r++) EXPECT_EQ(dither(rgb), (std::vector<uint16_t>{0, 0, 1, 0}));
}

// Noisy rows drive the errors far from zero; every index must still be
// inside the map.
TEST_F(ColourDither, IndicesStayInsideTheMapUnderNoise) {
  for (int ncolors : {3, 64, 255, 256, 1024}) {
    SCOPED_TRACE(ncolors);
    const int width = 97;
    prepare(width, ncolors);
    srandom(11);
    std::vector<uint8_t> rgb(3 * width);
    for (int r = 0; r < 60; r++) {
      for (int x = 0; x < width; x++) {
        // Renderer-like colours: pure greens or blues, with saturated ends.
        int v = static_cast<int>(random() % 300);
        uint8_t c = static_cast<uint8_t>(v > 255 ? 255 : v);
        bool green = random() % 2;
        rgb[3 * x] = 0;
        rgb[3 * x + 1] = green ? c : 0;
        rgb[3 * x + 2] = green ? 0 : c;
      }
      for (uint16_t i : dither(rgb)) ASSERT_LT(i, dither_ncolors);
    }
    dither_release();
  }
}

class MonoDither : public testing::Test {
 protected:
  void TearDown() override { mono_release(); }
};

TEST_F(MonoDither, NoiseFillsTheFirstRowFromCellMinusOneOn) {
  const int width = 5;
  settings.wdth = width;
  srandom(7);
  std::vector<long> draws;
  for (int i = 0; i < width + 3; i++) draws.push_back(random());

  srandom(7);
  mono_prepare();
  EXPECT_EQ(random(), draws[width + 2]) << "wdth + 2 draws, no more";

  // Column 0 is the first pixel and sees only its own noise cell, the
  // second value drawn (cell -1 took the first).
  auto out = mono(row_of({{0, 204, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
  int noise0 = static_cast<int>(draws[1] & 511) - 256;
  EXPECT_EQ(out[0], 1020 + noise0 > 1020 ? 1 : 0);
}

TEST_F(MonoDither, StarsAlwaysWhiteSpaceAlwaysBlack) {
  const int width = 30;
  settings.wdth = width;
  srandom(3);
  mono_prepare();
  std::vector<uint8_t> rgb(3 * width);
  for (int r = 0; r < 20; r++) {
    for (int x = 0; x < width; x++) {
      uint8_t v = x % 3 == 0 ? 255 : 0;
      rgb[3 * x] = v;
      rgb[3 * x + 1] = x % 3 == 2 ? 200 : v;
      rgb[3 * x + 2] = v;
    }
    auto out = mono(rgb);
    for (int x = 0; x < width; x++) {
      if (x % 3 == 0) {
        EXPECT_EQ(out[x], 1) << r << "," << x;
      } else if (x % 3 == 1) {
        EXPECT_EQ(out[x], 0) << r << "," << x;
      }
    }
  }
}

TEST_F(MonoDither, LandMostlyWhiteWaterMostlyBlack) {
  struct Case {
    const char* what;
    Pixel colour;
    double white_share;  // luminance / 2040
  };
  for (Case c : {Case{"lit land", {0, 255, 0}, 1275 / 2040.0},
                 Case{"water", {0, 0, 255}, 255 / 2040.0},
                 Case{"grey", {100, 100, 100}, 800 / 2040.0}}) {
    SCOPED_TRACE(c.what);
    const int width = 64;
    settings.wdth = width;
    srandom(5);
    mono_prepare();
    std::vector<uint8_t> rgb;
    for (int x = 0; x < width; x++) rgb.insert(rgb.end(), c.colour.begin(), c.colour.end());
    int whites = 0;
    const int rows = 64;
    for (int r = 0; r < rows; r++)
      for (uint16_t v : mono(rgb)) {
        ASSERT_LE(v, 1);
        whites += v;
      }
    EXPECT_NEAR(whites / double(width * rows), c.white_share, 0.03);
    mono_release();
  }
}

}  // namespace
