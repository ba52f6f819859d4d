// The GIF mode's header and row sink: what it refuses before writing a
// byte, and a picture that comes back from giflib with the dither's map
// and exactly the dither's indices.
#include "output/gif.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "render/dither.h"
#include "support/gif_decode.h"
#include "support/streams.h"

namespace {

using namespace orbvis;

using orbvis_test::MemStream;

// Each test gets a fresh fixture, so changed settings do not reach another test.
class GifMode : public testing::Test {
 protected:
  Settings settings = default_settings();
};

TEST_F(GifMode, RefusesWhatAGifCannotHoldBeforeWritingAnything) {
  struct Case {
    int ncolors, wdth, hght;
    const char* message;
  };
  const char* colours = "number of colors must be <= 256 with GIF output";
  const char* size = "picture size must be at most 65535 by 65535 with GIF output";
  // Each case sets all three fields because the loop shares one settings object. 257 and 65536 are
  // the first values refused, and each side is tried alone with the other at 1.
  for (Case c : {Case{257, 10, 10, colours}, Case{1024, 10, 10, colours},
                 Case{64, 65536, 1, size}, Case{64, 1, 65536, size},
                 Case{64, 70000, 70000, size}}) {
    SCOPED_TRACE(std::to_string(c.ncolors) + " colours, " + std::to_string(c.wdth) + " x " +
                 std::to_string(c.hght));
    settings.ncolors = c.ncolors;
    settings.wdth = c.wdth;
    settings.hght = c.hght;
    MemStream m;
    testing::internal::CaptureStderr();
    GifWriter gif;
    // A refusal arrives as a ProgramExit exception, so returning from begin is the failure.
    try {
      gif.begin(m.f, settings);
      ADD_FAILURE() << "GifWriter::begin accepted it";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              std::string("orbvis 1.1: fatal - ") + c.message + "\n\n");
    // begin checks the limits before it opens the screen, so not even the signature is written.
    EXPECT_EQ(m.str(), "");
  }
}

TEST_F(GifMode, LargestSizesAndColoursAreAccepted) {
  settings.ncolors = 256;
  settings.wdth = 65535;
  settings.hght = 1;
  MemStream m;
  GifWriter writer;
  writer.begin(m.f, settings);
  // No rows are needed: the encoder does not count pixels, and end closes an empty image.
  writer.end();
  std::string gif = m.str();
  ASSERT_GT(gif.size(), 13u);
  // Bytes 6 to 10 hold the width 65535 and the height 1, low byte first, then the flags: 0x80 | (8
  // - 1) = 0x87 for 256 colours. The explicit length 5 keeps the zero byte from ending the string.
  EXPECT_EQ(gif.substr(6, 5), std::string("\xFF\xFF\x01\x00\x87", 5));
  EXPECT_EQ(uint8_t(gif.back()), 0x3B);
}

// A small picture of space, stars, shaded land and water: giflib must
// read back the dither's own map and exactly the indices the dither gives.
TEST_F(GifMode, PictureComesBackAsTheDithersIndices) {
  struct Case {
    int ncolors, table_entries;
  };
  // The encoder rounds the dither's colours up to a power of two, so 100 gives 128 entries. Asking
  // for 3 gives 2 entries only if the dither settles on 2 colours, as a map of 3 would be padded
  // to 4.
  for (Case c : {Case{64, 64}, Case{100, 128}, Case{3, 2}, Case{256, 256}}) {
    SCOPED_TRACE(c.ncolors);
    settings.ncolors = c.ncolors;
    settings.wdth = 37;
    settings.hght = 23;
    const int w = settings.wdth, h = settings.hght;
    std::vector<std::vector<uint8_t>> rows(h, std::vector<uint8_t>(3 * w));
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        uint8_t* p = &rows[y][3 * x];
        int kind = (x * 7 + y * 3) % 5;
        if (kind == 0) continue;  // space
        if (kind == 1) {
          p[0] = p[1] = p[2] = 255;  // star
        } else if (kind == 2 || kind == 3) {
          // From x = 24 the sum passes 255 and wraps: there it is 256, stored as 0, which makes
          // that land pixel black.
          p[1] = static_cast<uint8_t>(40 + 9 * x);  // land
        } else {
          p[2] = static_cast<uint8_t>(30 + 10 * y);  // water
        }
      }

    MemStream m;
    GifWriter gif;
    gif.begin(m.f, settings);
    for (const auto& row : rows) gif.put_row(row.data());
    gif.end();
    auto decoded = orbvis_test::decode_gif(m.str());
    ASSERT_TRUE(decoded.ok) << decoded.error;

    // A second dither prepared with the same arguments supplies the expected map and indices,
    // since end has released the writer's own.
    Dither dither;
    dither.prepare(c.ncolors, w);
    ASSERT_EQ(int(decoded.colours.size()), c.table_entries);
    for (int i = 0; i < c.table_entries; i++) {
      std::array<uint8_t, 3> want = {0, 0, 0};
      if (i < dither.ncolors)
        want = {dither.colormap[3 * i], dither.colormap[3 * i + 1], dither.colormap[3 * i + 2]};
      EXPECT_EQ(decoded.colours[i], want) << "entry " << i;
    }
    EXPECT_EQ(decoded.background, 0);
    ASSERT_EQ(decoded.images.size(), 1u);
    const auto& image = decoded.images[0];
    EXPECT_EQ(image.left, 0);
    EXPECT_EQ(image.top, 0);
    EXPECT_EQ(image.width, w);
    EXPECT_EQ(image.height, h);

    std::vector<uint16_t> want(w);
    for (int y = 0; y < h; y++) {
      dither.line(rows[y].data(), want.data());
      for (int x = 0; x < w; x++) {
        uint8_t got = image.pixels[std::size_t(y) * w + x];
        ASSERT_EQ(got, want[x]) << x << "," << y;
        const uint8_t* p = &rows[y][3 * x];
        // Judged by the pixel's bytes and not its kind, so land that wrapped to black must also
        // take index 0; white must take the last index.
        if (p[1] == 0 && p[2] == 0) {
          EXPECT_EQ(got, 0);
        } else if (p[1] == 255 && p[2] == 255) {
          EXPECT_EQ(got, dither.ncolors - 1);
        }
      }
    }
    dither.release();
  }
}

}  // namespace
