// The GIF87a encoder: exact bytes of small files, the result codes of calls
// out of order, the screen flags and colour map for several map sizes, the
// code stream around a full code table, and round trips through giflib.
#include "output/gifout.h"

#include <gtest/gtest.h>

#include <sys/types.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/messages.h"
#include "support/gif_decode.h"
#include "support/streams.h"

namespace {

using namespace orbvis;
using Bytes = std::vector<uint8_t>;

using orbvis_test::MemStream;

// A stream whose writes fail while `failing` is set; unbuffered, so each
// block write reaches it at once.
struct FlakyStream {
  bool failing = false;
  std::FILE* f;
  FlakyStream() {
    cookie_io_functions_t io{};
    io.write = [](void* cookie, const char*, std::size_t n) -> ssize_t {
      if (!static_cast<FlakyStream*>(cookie)->failing) return static_cast<ssize_t>(n);
      errno = ENOSPC;
      return 0;
    };
    f = fopencookie(this, "w", io);
    std::setvbuf(f, nullptr, _IONBF, 0);
  }
  ~FlakyStream() { std::fclose(f); }
};

// Streams handed to the encoder stay alive until the fixture has closed
// the encoder, so that closing after a failed check never writes to a
// stream that is gone.
std::vector<std::unique_ptr<MemStream>> live_streams;
std::vector<std::unique_ptr<FlakyStream>> live_flaky_streams;

MemStream& new_stream() { return *live_streams.emplace_back(std::make_unique<MemStream>()); }
FlakyStream& new_flaky_stream() {
  return *live_flaky_streams.emplace_back(std::make_unique<FlakyStream>());
}

// A 768-byte map block whose entry i is (i, 255 - i, i ^ 0x55), so that
// every entry and every channel is told apart from the black padding.
std::vector<uint8_t> test_cmap() {
  std::vector<uint8_t> cmap(768);
  for (int i = 0; i < 256; i++) {
    cmap[i] = static_cast<uint8_t>(i);
    cmap[256 + i] = static_cast<uint8_t>(255 - i);
    cmap[512 + i] = static_cast<uint8_t>(i ^ 0x55);
  }
  return cmap;
}

std::vector<uint8_t> black_white_cmap() {
  std::vector<uint8_t> cmap(768, 0);
  cmap[1] = cmap[256 + 1] = cmap[512 + 1] = 255;
  return cmap;
}

// Writes one screen with one image of the given pixels.
std::string encode(int ncolors, int width, int height, const std::vector<uint8_t>& pixels,
                   const std::vector<uint8_t>& cmap = test_cmap()) {
  MemStream& m = new_stream();
  GifFile gif;
  EXPECT_EQ(gif.screen_open(m.f, width, height, ncolors, cmap.data(), 0), GIFLIB_SUCCESS);
  EXPECT_EQ(gif.image_begin(0, 0, width, height), GIFLIB_SUCCESS);
  for (uint8_t p : pixels) gif.image_pixel(p);
  EXPECT_EQ(gif.image_end(), GIFLIB_SUCCESS);
  EXPECT_EQ(gif.screen_close(), GIFLIB_SUCCESS);
  return m.str();
}

// The LZW codes of the first image, split the way a decoder splits them:
// the width grows once the decoder's own table reaches 2^width entries.
struct CodeStream {
  int code_size = 0;
  std::vector<int> codes;
  std::vector<int> widths;  // bits each code was read with
};

CodeStream read_codes(const std::string& gif) {
  CodeStream cs;
  std::size_t at = 13 + 3 * (std::size_t(1) << ((uint8_t(gif[10]) & 7) + 1));
  EXPECT_EQ(uint8_t(gif[at]), 0x2C);
  at += 10;
  cs.code_size = uint8_t(gif[at++]);
  std::vector<uint8_t> data;
  while (at < gif.size() && gif[at] != 0) {
    int n = uint8_t(gif[at++]);
    data.insert(data.end(), gif.begin() + at, gif.begin() + at + n);
    at += n;
  }
  const int clear = 1 << cs.code_size, end = clear + 1;
  int width = cs.code_size + 1, next = end + 1;
  bool first = true;
  std::size_t bit = 0;
  while (bit + width <= data.size() * 8) {
    int code = 0;
    for (int b = 0; b < width; b++, bit++) code |= ((data[bit / 8] >> (bit % 8)) & 1) << b;
    cs.codes.push_back(code);
    cs.widths.push_back(width);
    if (code == end) break;
    if (code == clear) {
      width = cs.code_size + 1;
      next = end + 1;
      first = true;
      continue;
    }
    if (!first && next < 4096) next++;
    first = false;
    if (next == (1 << width) && width < 12) width++;
  }
  return cs;
}

std::vector<uint8_t> noise(std::size_t n, int ncolors, unsigned seed) {
  std::mt19937 gen(seed);
  std::vector<uint8_t> p(n);
  for (auto& v : p) v = static_cast<uint8_t>(gen() % ncolors);
  return p;
}

// Every test leaves the encoder closed, whatever it did to it.
class GifEncoder : public testing::Test {
 protected:
  GifFile gif;
  void TearDown() override {
    for (auto& s : live_flaky_streams) s->failing = false;
    gif.image_end();
    gif.screen_close();
    live_streams.clear();
    live_flaky_streams.clear();
  }
};

TEST_F(GifEncoder, SixByOnePictureIsExactlyTheseBytes) {
  std::string gif = encode(2, 6, 1, {0, 1, 0, 1, 0, 1}, black_white_cmap());
  const Bytes expected = {
      'G', 'I', 'F', '8', '7', 'a',                  // signature and version
      0x06, 0x00, 0x01, 0x00, 0x80, 0x00, 0x00,      // screen 6 x 1, flags, background, aspect
      0x00, 0x00, 0x00, 0xFF, 0xFF, 0xFF,            // black, white
      0x2C,                                          // image separator
      0x00, 0x00, 0x00, 0x00, 0x06, 0x00, 0x01, 0x00, 0x00,  // at (0, 0), 6 x 1, no flags
      0x02,                                          // LZW minimum code size
      0x03, 0x44, 0x6C, 0x05,                        // codes 4 0 1 6 | 6 5
      0x00,                                          // block terminator
      0x3B,                                          // trailer
  };
  EXPECT_EQ(Bytes(gif.begin(), gif.end()), expected);
}

TEST_F(GifEncoder, ImageWithoutPixelsIsClearThenEnd) {
  std::string gif = encode(2, 0, 0, {}, black_white_cmap());
  // 3-bit clear 4 and end 5: 100 then 101, least significant first.
  const Bytes tail = {0x02, 0x01, 0x2C, 0x00, 0x3B};
  ASSERT_GE(gif.size(), tail.size());
  EXPECT_EQ(Bytes(gif.end() - tail.size(), gif.end()), tail);
  CodeStream cs = read_codes(gif);
  EXPECT_EQ(cs.codes, (std::vector<int>{4, 5}));
}

TEST_F(GifEncoder, ScreenFlagsColourMapAndCodeSizeFollowTheMapSize) {
  struct Case {
    int ncolors;
    uint8_t flags;
    int entries;
    int code_size;
  };
  const auto cmap = test_cmap();
  for (Case c : {Case{2, 0x80, 2, 2}, Case{3, 0x81, 4, 2}, Case{64, 0x85, 64, 6},
                 Case{100, 0x86, 128, 7}, Case{256, 0x87, 256, 8}}) {
    SCOPED_TRACE(c.ncolors);
    std::string gif = encode(c.ncolors, 3, 2, {0, 1, 1, 0, 1, 0}, cmap);
    ASSERT_GT(gif.size(), 13u + 3 * c.entries + 11);
    EXPECT_EQ(uint8_t(gif[10]), c.flags);
    for (int i = 0; i < c.entries; i++) {
      uint8_t r = gif[13 + 3 * i], g = gif[14 + 3 * i], b = gif[15 + 3 * i];
      if (i < c.ncolors) {
        EXPECT_EQ(r, cmap[i]);
        EXPECT_EQ(g, cmap[256 + i]);
        EXPECT_EQ(b, cmap[512 + i]);
      } else {
        EXPECT_EQ(r | g | b, 0) << "padding entry " << i;
      }
    }
    std::size_t image = 13 + 3 * c.entries;
    EXPECT_EQ(uint8_t(gif[image]), 0x2C);
    EXPECT_EQ(int(uint8_t(gif[image + 10])), c.code_size);

    auto decoded = orbvis_test::decode_gif(gif);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(int(decoded.colours.size()), c.entries);
    ASSERT_EQ(decoded.images.size(), 1u);
    EXPECT_EQ(decoded.images[0].pixels, (std::vector<uint8_t>{0, 1, 1, 0, 1, 0}));
  }
}

TEST_F(GifEncoder, ScreenAndImageSizesAreLittleEndianSixteenBits) {
  MemStream& m = new_stream();
  const auto cmap = test_cmap();
  ASSERT_EQ(gif.screen_open(m.f, 0x1234, 0xFFFF, 2, cmap.data(), 1), GIFLIB_SUCCESS);
  ASSERT_EQ(gif.image_begin(0x0102, 0x0304, 0x0506, 0x0708), GIFLIB_SUCCESS);
  Bytes b = m.bytes();
  EXPECT_EQ(Bytes(b.begin() + 6, b.begin() + 13),
            (Bytes{0x34, 0x12, 0xFF, 0xFF, 0x80, 0x01, 0x00}));
  EXPECT_EQ(Bytes(b.begin() + 19, b.begin() + 30),
            (Bytes{0x2C, 0x02, 0x01, 0x04, 0x03, 0x06, 0x05, 0x08, 0x07, 0x00, 0x02}));
}

TEST(GifEncoderSizes, CmapBitsAndCodeSize) {
  struct Case {
    int n, bits, code_size;
  };
  for (Case c : {Case{2, 1, 2}, Case{3, 2, 2}, Case{4, 2, 2}, Case{5, 3, 3}, Case{8, 3, 3},
                 Case{9, 4, 4}, Case{64, 6, 6}, Case{100, 7, 7}, Case{128, 7, 7},
                 Case{129, 8, 8}, Case{256, 8, 8}}) {
    EXPECT_EQ(cmap_bits(c.n), c.bits) << c.n;
    EXPECT_EQ(lzw_code_size(c.n), c.code_size) << c.n;
  }
}

TEST_F(GifEncoder, CmapBitsRefusesFewerThanTwoColours) {
  for (int n : {1, 0, -5}) {
    testing::internal::CaptureStderr();
    try {
      cmap_bits(n);
      ADD_FAILURE() << "cmap_bits(" << n << ") returned";
    } catch (const ProgramExit& e) {
      EXPECT_EQ(e.status, 1);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "orbvis 1.1: fatal - GIF encoder: cmap_bits(): argument out of range\n\n");
  }
}

TEST_F(GifEncoder, CallsOutOfOrderReturnTheirCodeAndWriteNothing) {
  enum Step { Open, Begin, End, Close };
  struct Case {
    const char* what;
    std::vector<Step> before;
    Step call;
    int result;
  };
  const Case cases[] = {
      {"image begin without a screen", {}, Begin, GIFLIB_ERR_NO_SCREEN},
      {"screen close without a screen", {}, Close, GIFLIB_ERR_NO_SCREEN},
      {"image end without a screen", {}, End, GIFLIB_ERR_NO_IMAGE},
      {"image end never begun", {Open}, End, GIFLIB_ERR_NO_IMAGE},
      {"image end twice", {Open, Begin, End}, End, GIFLIB_ERR_NO_IMAGE},
      {"screen open twice", {Open}, Open, GIFLIB_ERR_SCREEN_OPEN},
      {"image begin twice", {Open, Begin}, Begin, GIFLIB_ERR_IMAGE_OPEN},
      {"screen close with an image open", {Open, Begin}, Close, GIFLIB_ERR_IMAGE_PENDING},
      {"screen close twice", {Open, Close}, Close, GIFLIB_ERR_NO_SCREEN},
  };
  const auto cmap = test_cmap();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MemStream& m = new_stream();
    auto run = [&](Step s) {
      switch (s) {
        case Open: return gif.screen_open(m.f, 4, 4, 16, cmap.data(), 0);
        case Begin: return gif.image_begin(0, 0, 4, 4);
        case End: return gif.image_end();
        case Close: return gif.screen_close();
      }
      return 1;
    };
    for (Step s : c.before) ASSERT_EQ(run(s), GIFLIB_SUCCESS);
    std::size_t written = m.str().size();
    EXPECT_EQ(run(c.call), c.result);
    EXPECT_EQ(m.str().size(), written);
    gif.image_end();
    gif.screen_close();
  }
}

TEST_F(GifEncoder, ShortHeaderWritesReturnWriteError) {
  const auto cmap = test_cmap();
  FlakyStream& s = new_flaky_stream();
  s.failing = true;
  EXPECT_EQ(gif.screen_open(s.f, 4, 4, 2, cmap.data(), 0), GIFLIB_ERR_WRITE);
  // The failed open still counts as an open screen.
  EXPECT_EQ(gif.screen_open(s.f, 4, 4, 2, cmap.data(), 0), GIFLIB_ERR_SCREEN_OPEN);
  EXPECT_EQ(gif.image_begin(0, 0, 4, 4), GIFLIB_ERR_WRITE);
  s.failing = false;
  EXPECT_EQ(gif.image_end(), GIFLIB_SUCCESS);
  EXPECT_EQ(gif.screen_close(), GIFLIB_SUCCESS);
}

TEST_F(GifEncoder, ShortDataBlockWriteIsFatal) {
  const auto cmap = test_cmap();
  FlakyStream& s = new_flaky_stream();
  ASSERT_EQ(gif.screen_open(s.f, 100, 100, 256, cmap.data(), 0), GIFLIB_SUCCESS);
  ASSERT_EQ(gif.image_begin(0, 0, 100, 100), GIFLIB_SUCCESS);
  s.failing = true;
  int fed = 0;
  try {
    // 255 bytes of 9-bit codes fill the first sub-block well within this.
    for (uint8_t p : noise(10000, 256, 4)) {
      gif.image_pixel(p);
      fed++;
    }
    ADD_FAILURE() << "the failed sub-block write went unnoticed";
  } catch (const PictureFailure& f) {
    EXPECT_EQ(f.text, "unable to write the picture to standard output (No space left on device)");
  }
  EXPECT_LT(fed, 300);
  s.failing = false;
}

TEST_F(GifEncoder, DataGoesOutInFullSubBlocksThenTheRest) {
  std::string gif = encode(256, 100, 30, noise(3000, 256, 9));
  std::size_t at = 13 + 3 * 256 + 10 + 1;
  std::vector<int> counts;
  while (uint8_t(gif[at]) != 0) {
    counts.push_back(uint8_t(gif[at]));
    at += 1 + uint8_t(gif[at]);
  }
  ASSERT_GE(counts.size(), 2u);
  for (std::size_t i = 0; i + 1 < counts.size(); i++) EXPECT_EQ(counts[i], 255);
  EXPECT_GE(counts.back(), 1);
  EXPECT_EQ(at + 2, gif.size()) << "terminator, then the trailer";
  EXPECT_EQ(uint8_t(gif.back()), 0x3B);
}

// The first prefix of `pixels` whose encoding clears the code table
// part-way: the table is full right after its last pixel.
std::size_t pixels_to_fill_table(const std::vector<uint8_t>& pixels, int ncolors) {
  auto clears_midway = [&](std::size_t n) {
    std::vector<uint8_t> head(pixels.begin(), pixels.begin() + n);
    CodeStream cs = read_codes(encode(ncolors, int(n), 1, head));
    const int clear = 1 << cs.code_size;
    return std::count(cs.codes.begin() + 1, cs.codes.end(), clear) > 0;
  };
  std::size_t lo = 1, hi = pixels.size();
  EXPECT_TRUE(clears_midway(hi));
  while (lo < hi) {
    std::size_t mid = (lo + hi) / 2;
    if (clears_midway(mid)) hi = mid; else lo = mid + 1;
  }
  return lo;
}

TEST_F(GifEncoder, FullTableWritesThePixelAndAClearAtTwelveBits) {
  const int ncolors = 256;
  const auto pixels = noise(20000, ncolors, 3);
  const std::size_t n = pixels_to_fill_table(pixels, ncolors);
  const int clear = 256, end = 257;

  // Filled on the very last pixel: that pixel and the clear at 12 bits,
  // then straight to the end code at the fresh width.
  std::vector<uint8_t> head(pixels.begin(), pixels.begin() + n);
  std::string gif = encode(ncolors, int(n), 1, head);
  CodeStream cs = read_codes(gif);
  ASSERT_GE(cs.codes.size(), 4u);
  std::size_t k = cs.codes.size();
  EXPECT_EQ(cs.codes[0], clear);
  EXPECT_EQ(cs.codes[k - 3], head.back());
  EXPECT_EQ(cs.widths[k - 3], 12);
  EXPECT_EQ(cs.codes[k - 2], clear);
  EXPECT_EQ(cs.widths[k - 2], 12);
  EXPECT_EQ(cs.codes[k - 1], end);
  EXPECT_EQ(cs.widths[k - 1], 9);
  // Each code from the pixel step added one string, codes 258 to 4095,
  // and the single pixel that followed added none.
  EXPECT_EQ(k - 4, std::size_t(4096 - 258));
  auto decoded = orbvis_test::decode_gif(gif);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.images.at(0).pixels, head);

  // One pixel more starts the fresh table: it waits as the prefix and
  // goes out just before the end code.
  head.push_back(pixels[n]);
  gif = encode(ncolors, int(n + 1), 1, head);
  cs = read_codes(gif);
  k = cs.codes.size();
  EXPECT_EQ(cs.codes[k - 3], clear);
  EXPECT_EQ(cs.codes[k - 2], head.back());
  EXPECT_EQ(cs.widths[k - 2], 9);
  EXPECT_EQ(cs.codes[k - 1], end);
  decoded = orbvis_test::decode_gif(gif);
  ASSERT_TRUE(decoded.ok) << decoded.error;
  EXPECT_EQ(decoded.images.at(0).pixels, head);
}

TEST_F(GifEncoder, GiflibReadsBackExactlyThePixelsFed) {
  struct Case {
    const char* what;
    int ncolors, width, height;
    std::function<uint8_t(int x, int y)> pixel;  // empty: noise
    int min_clears;                               // table clears within the image
  };
  const Case cases[] = {
      {"8-bit noise", 256, 300, 200, {}, 10},
      {"1-bit noise", 2, 500, 400, {}, 4},
      {"6-bit noise", 64, 250, 200, {}, 5},
      {"3 colours of noise", 3, 600, 400, {}, 5},
      {"horizontal ramp", 64, 640, 480, [](int x, int) { return uint8_t(x * 64 / 640); }, 0},
      {"diagonal bands", 256, 257, 255, [](int x, int y) { return uint8_t((x + y) / 3); }, 0},
      {"one colour", 2, 1000, 1000, [](int, int) { return uint8_t(1); }, 0},
      {"top index only", 100, 50, 50, [](int, int) { return uint8_t(99); }, 0},
      {"one pixel", 64, 1, 1, [](int, int) { return uint8_t(63); }, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> pixels;
    if (c.pixel) {
      for (int y = 0; y < c.height; y++)
        for (int x = 0; x < c.width; x++) pixels.push_back(c.pixel(x, y));
    } else {
      pixels = noise(std::size_t(c.width) * c.height, c.ncolors, 17);
    }
    std::string gif = encode(c.ncolors, c.width, c.height, pixels);

    CodeStream cs = read_codes(gif);
    const int clear = 1 << cs.code_size;
    EXPECT_GE(std::count(cs.codes.begin() + 1, cs.codes.end(), clear), c.min_clears);

    auto decoded = orbvis_test::decode_gif(gif);
    ASSERT_TRUE(decoded.ok) << decoded.error;
    EXPECT_EQ(decoded.width, c.width);
    EXPECT_EQ(decoded.height, c.height);
    ASSERT_EQ(decoded.images.size(), 1u);
    const auto& image = decoded.images[0];
    EXPECT_EQ(image.width, c.width);
    EXPECT_EQ(image.height, c.height);
    EXPECT_FALSE(image.interlaced);
    EXPECT_FALSE(image.local_map);
    EXPECT_TRUE(image.pixels == pixels);
  }
}

TEST_F(GifEncoder, EveryImageOfAScreenStartsAFreshTable) {
  MemStream& m = new_stream();
  const auto cmap = test_cmap();
  const auto first = noise(5000, 16, 1), second = noise(40 * 30, 16, 2);
  ASSERT_EQ(gif.screen_open(m.f, 100, 50, 16, cmap.data(), 0), GIFLIB_SUCCESS);
  ASSERT_EQ(gif.image_begin(0, 0, 100, 50), GIFLIB_SUCCESS);
  for (uint8_t p : first) gif.image_pixel(p);
  ASSERT_EQ(gif.image_end(), GIFLIB_SUCCESS);
  ASSERT_EQ(gif.image_begin(10, 5, 40, 30), GIFLIB_SUCCESS);
  for (uint8_t p : second) gif.image_pixel(p);
  ASSERT_EQ(gif.image_end(), GIFLIB_SUCCESS);
  ASSERT_EQ(gif.screen_close(), GIFLIB_SUCCESS);

  auto decoded = orbvis_test::decode_gif(m.str());
  ASSERT_TRUE(decoded.ok) << decoded.error;
  ASSERT_EQ(decoded.images.size(), 2u);
  EXPECT_TRUE(decoded.images[0].pixels == first);
  EXPECT_EQ(decoded.images[1].left, 10);
  EXPECT_EQ(decoded.images[1].top, 5);
  EXPECT_TRUE(decoded.images[1].pixels == second);
}

}  // namespace
