// Layout of one row in the pixmap formats, and the gamma correction of
// the allocated colours.
#include <gtest/gtest.h>

#include <vector>

#include "x11/frame.h"
#include "x11/setup.h"

namespace orbvis {
namespace {

// Pixel values with distinct bytes, so that every byte's place shows.
const unsigned long test_pixels[] = {0x00000000ul, 0x11223344ul, 0x00001234ul, 0xffffff00ul};

TEST(PackRow, MultiByteFormatsInBothByteOrders) {
  const uint16_t indices[] = {1, 2, 3};
  struct Case {
    int bpp, order;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {8, LSBFirst, {0x44, 0x34, 0x00}},
      {8, MSBFirst, {0x44, 0x34, 0x00}},
      {16, LSBFirst, {0x44, 0x33, 0x34, 0x12, 0x00, 0xff}},
      {16, MSBFirst, {0x33, 0x44, 0x12, 0x34, 0xff, 0x00}},
      {24, LSBFirst, {0x44, 0x33, 0x22, 0x34, 0x12, 0x00, 0x00, 0xff, 0xff}},
      {24, MSBFirst, {0x22, 0x33, 0x44, 0x00, 0x12, 0x34, 0xff, 0xff, 0x00}},
      {32, LSBFirst, {0x44, 0x33, 0x22, 0x11, 0x34, 0x12, 0, 0, 0x00, 0xff, 0xff, 0xff}},
      {32, MSBFirst, {0x11, 0x22, 0x33, 0x44, 0, 0, 0x12, 0x34, 0xff, 0xff, 0xff, 0x00}},
  };
  for (const Case& c : cases) {
    std::vector<unsigned char> out(c.bytes.size() + 1, 0xaa);
    ASSERT_TRUE(pack_row(indices, 3, c.bpp, c.order, test_pixels, false, out.data()));
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end() - 1), c.bytes)
        << c.bpp << " bits, order " << c.order;
    EXPECT_EQ(out.back(), 0xaa) << "wrote past the row at " << c.bpp << " bits";
  }
}

TEST(PackRow, OneBitPacksMostSignificantFirstWithPadBits) {
  // Nine columns: two bytes, column 8 in the top bit of the second.
  const uint16_t indices[] = {1, 0, 0, 0, 0, 0, 1, 1, 1, 9, 9, 9, 9, 9, 9, 9};
  unsigned char out[3] = {0xaa, 0xaa, 0xaa};
  ASSERT_TRUE(pack_row(indices, 9, 1, MSBFirst, test_pixels, false, out));
  EXPECT_EQ(out[0], 0x83);
  EXPECT_EQ(out[1], 0x80);  // the values beyond the width are never read
  EXPECT_EQ(out[2], 0xaa);

  // White as pixel 0: every bit turned over, pad bits included.
  ASSERT_TRUE(pack_row(indices, 9, 1, MSBFirst, test_pixels, true, out));
  EXPECT_EQ(out[0], 0x7c);
  EXPECT_EQ(out[1], 0x7f);
  EXPECT_EQ(out[2], 0xaa);

  const uint16_t eight[] = {0, 1, 0, 1, 0, 1, 0, 1};
  ASSERT_TRUE(pack_row(eight, 8, 1, LSBFirst, test_pixels, false, out));
  EXPECT_EQ(out[0], 0x55);
  EXPECT_EQ(out[1], 0x7f);  // untouched: eight columns make one byte
}

TEST(PackRow, OtherFormatsAreRefused) {
  const uint16_t indices[] = {0};
  unsigned char out[8] = {};
  for (int bpp : {0, 4, 12, 64})
    EXPECT_FALSE(pack_row(indices, 1, bpp, LSBFirst, test_pixels, false, out)) << bpp;
}

TEST(GammaComponent, TruncatesTheCorrectedValue) {
  EXPECT_EQ(gamma_component(0, 1.0), 0);
  EXPECT_EQ(gamma_component(255, 1.0), 65535);
  EXPECT_EQ(gamma_component(128, 1.0), 32896);  // 65535 * 128 / 255 = 257 * 128, exactly
  EXPECT_EQ(gamma_component(128, 2.0), 46431);
  EXPECT_EQ(gamma_component(255, 0.5), 65535);
  EXPECT_EQ(gamma_component(0, 3.0), 0);
}

// Textured rows on true-colour screens: every channel scaled to its mask
// and put in its place, in the pixmap's byte order.
TEST(PackRow, TrueColourChannelsAtTheirMasks) {
  unsigned long red[256], green[256], blue[256];
  const struct {
    unsigned long r, g, b;
    int bpp, order;
    std::vector<unsigned char> bytes;
  } cases[] = {
      {0xff0000, 0x00ff00, 0x0000ff, 32, LSBFirst, {0x56, 0x80, 0xff, 0x00, 0x00, 0x00, 0x00, 0x00}},
      {0xff0000, 0x00ff00, 0x0000ff, 24, MSBFirst, {0xff, 0x80, 0x56, 0x00, 0x00, 0x00}},
      // 5, 6 and 5 bits: 255 is all ones, 128 rounds to 16 of 31 and 32 of 63.
      {0xf800, 0x07e0, 0x001f, 16, LSBFirst, {0x0a, 0xfc, 0x00, 0x00}},
  };
  const uint8_t rgb[] = {255, 128, 0x56, 0, 0, 0};
  for (const auto& c : cases) {
    true_colour_channel(c.r, 1.0, red);
    true_colour_channel(c.g, 1.0, green);
    true_colour_channel(c.b, 1.0, blue);
    std::vector<unsigned char> out(c.bytes.size() + 1, 0xaa);
    ASSERT_TRUE(pack_true_colour_row(rgb, 2, c.bpp, c.order, red, green, blue, out.data()));
    EXPECT_EQ(std::vector<unsigned char>(out.begin(), out.end() - 1), c.bytes) << c.bpp << " bits";
    EXPECT_EQ(out.back(), 0xaa) << c.bpp << " bits";
  }
  EXPECT_FALSE(pack_true_colour_row(rgb, 2, 8, LSBFirst, red, green, blue, nullptr));
}

}  // namespace
}  // namespace orbvis
