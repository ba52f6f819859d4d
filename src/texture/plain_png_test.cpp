#include "texture/plain_png.h"

#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "support/test_images.h"
#include "texture/image_file.h"

namespace orbvis {
namespace {

// Pixels that every filter makes something of: ramps, steps and noise.
std::vector<unsigned char> busy_pixels(int w, int h) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  unsigned seed = 12345;
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) {
        seed = seed * 1103515245u + 12345u;
        const int smooth = (x * 7 + y * 3 + c * 50) % 256, noisy = static_cast<int>(seed >> 24);
        rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] =
            static_cast<unsigned char>((x / 3 + y) % 3 == 0 ? noisy : smooth);
      }
  return rgb;
}

// How a test PNG is written by libpng's own writer.
struct PngMaker {
  int colour = PNG_COLOR_TYPE_RGB;
  int depth = 8;
  int filters = PNG_ALL_FILTERS;
  int level = 6;
  int interlace = PNG_INTERLACE_NONE;
  std::size_t idat = 8192;   // bytes of image data per chunk
  int gamma = 0;             // a gAMA chunk of this value (1e-5 units), or none
  bool srgb = false, trns = false, text = false;
};

// Writes w x h pixels of 3 bytes (spread to the layout asked for).
bool write_png_made(const std::string& path, int w, int h, const std::vector<unsigned char>& rgb, const PngMaker& m) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return false;
  }
  png_init_io(png, f);
  png_set_IHDR(png, info, w, h, m.depth, m.colour, m.interlace, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, 0, m.filters);
  png_set_compression_level(png, m.level);
  png_set_compression_buffer_size(png, m.idat);
  if (m.gamma) png_set_gAMA_fixed(png, info, m.gamma);
  if (m.srgb) png_set_sRGB(png, info, PNG_sRGB_INTENT_PERCEPTUAL);
  png_color_16 clear{0, 10, 20, 30, 0};
  if (m.trns) png_set_tRNS(png, info, nullptr, 0, &clear);
  png_text note{PNG_TEXT_COMPRESSION_NONE, const_cast<char*>("Comment"), const_cast<char*>("a test"), 6, 0,
                nullptr, nullptr};
  if (m.text) png_set_text(png, info, &note, 1);
  png_write_info(png, info);
  if (m.depth == 16) png_set_swap(png);
  const int channels = m.colour == PNG_COLOR_TYPE_RGB_ALPHA ? 4 : m.colour == PNG_COLOR_TYPE_GRAY ? 1 : 3;
  const int bytes = m.depth / 8;
  std::vector<unsigned char> rows(static_cast<std::size_t>(w) * h * channels * bytes);
  for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; i++)
    for (int c = 0; c < channels; c++)
      for (int b = 0; b < bytes; b++)
        rows[(i * channels + c) * bytes + b] = c < 3 ? rgb[i * 3 + (channels == 1 ? 0 : c)] : 200;
  std::vector<png_bytep> pointers(static_cast<std::size_t>(h));
  for (int y = 0; y < h; y++) pointers[y] = rows.data() + static_cast<std::size_t>(y) * w * channels * bytes;
  png_write_image(png, pointers.data());
  png_write_end(png, info);
  png_destroy_write_struct(&png, &info);
  return std::fclose(f) == 0;
}

// The file read by the quick road alone (false: left to libpng).
bool read_plain(const std::string& path, RgbImage& out) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  const bool ok = read_plain_rgb_png(f, out);
  std::fclose(f);
  return ok;
}

// The file read by libpng alone, as the reader does for other layouts.
std::vector<unsigned char> read_by_libpng(const std::string& path) {
  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGB;
  std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr)) return {};
  return rgb;
}

// Every filter, alone and chosen row by row, at sizes where a row is
// shorter than a pixel group, odd, or long; image data in one chunk and
// in many small ones; stored and compressed: the quick road reads the
// pixels written, exactly as libpng does, and leaves the spare byte.
TEST(PlainPng, ReadsEveryFilterAsLibpngDoes) {
  const int filter_sets[] = {PNG_FILTER_NONE, PNG_FILTER_SUB,   PNG_FILTER_UP,
                             PNG_FILTER_AVG,  PNG_FILTER_PAETH, PNG_ALL_FILTERS};
  const struct {
    int w, h;
  } sizes[] = {{1, 1}, {2, 3}, {5, 7}, {64, 9}, {333, 17}};
  const std::string path = test_image_dir() + "/plain.png";
  for (int filters : filter_sets)
    for (const auto& s : sizes)
      for (const PngMaker& m : {PngMaker{.filters = filters}, PngMaker{.filters = filters, .level = 0, .idat = 100},
                                PngMaker{.filters = filters, .level = 9, .idat = 1 << 20, .text = true}}) {
        const std::vector<unsigned char> rgb = busy_pixels(s.w, s.h);
        ASSERT_TRUE(write_png_made(path, s.w, s.h, rgb, m));
        RgbImage image;
        ASSERT_TRUE(read_plain(path, image)) << "filters " << filters << ", " << s.w << " x " << s.h;
        EXPECT_EQ(image.width, s.w);
        EXPECT_EQ(image.height, s.h);
        ASSERT_EQ(image.rgb.size(), rgb.size() + 1);
        EXPECT_TRUE(std::equal(rgb.begin(), rgb.end(), image.rgb.begin()))
            << "filters " << filters << ", " << s.w << " x " << s.h << ", level " << m.level;
        EXPECT_EQ(image.rgb.back(), 0);
        EXPECT_EQ(read_by_libpng(path), rgb);
      }
}

// Rows whose filters follow one another in every order (each filter type
// before each, so that rows are unfiltered alone and in pairs of every
// two kinds), their filtered bytes noise, at widths around the shortest
// row unfiltered in pairs and an odd count of rows, and one wide enough
// for the room that a worker faults in ahead: read as libpng reads them.
TEST(PlainPng, ReadsFiltersInEveryOrderAsLibpngDoes) {
  std::vector<int> filters;
  for (int a = 0; a < 5; a++)
    for (int b = 0; b < 5; b++) filters.insert(filters.end(), {a, b});
  filters.push_back(4);
  const std::string dir = test_image_dir();
  for (const int w : {1, 16, 17, 40, 333, 7000}) {
    const int h = static_cast<int>(filters.size());
    ASSERT_TRUE(write_png_made(dir + "/order.png", w, h, busy_pixels(w, h), PngMaker{.idat = 1 << 20}));
    const std::string bytes = file_bytes(dir + "/order.png");
    std::string raw;
    unsigned seed = 99;
    for (const int f : filters) {
      raw.push_back(static_cast<char>(f));
      for (int i = 0; i < 3 * w; i++) raw.push_back(static_cast<char>((seed = seed * 1103515245u + 12345u) >> 24));
    }
    std::string data(compressBound(static_cast<uLong>(raw.size())), '\0');
    uLongf size = static_cast<uLongf>(data.size());
    ASSERT_EQ(compress(reinterpret_cast<Bytef*>(data.data()), &size, reinterpret_cast<const Bytef*>(raw.data()),
                       static_cast<uLong>(raw.size())),
              Z_OK);
    data.resize(size);
    // The image data replaced by these rows, in one chunk.
    const PngChunk idat = png_chunk(bytes, "IDAT");
    std::string chunk(8, '\0');
    put_big_endian(chunk, 0, data.size(), 4);
    chunk.replace(4, 4, "IDAT");
    const std::string made = bytes.substr(0, idat.at) + chunk + data + std::string(4, '\0') +
                             bytes.substr(idat.at + 12 + idat.length);
    const std::string path = dir + "/order-noise.png";
    ASSERT_TRUE(write_file_bytes(path, with_chunk_crc(made, PngChunk{idat.at, data.size()})));
    const std::vector<unsigned char> want = read_by_libpng(path);
    ASSERT_EQ(want.size(), static_cast<std::size_t>(w) * h * 3) << w;
    RgbImage image;
    ASSERT_TRUE(read_plain(path, image)) << w;
    ASSERT_EQ(image.rgb.size(), want.size() + 1) << w;
    for (int y = 0; y < h; y++) {
      const std::size_t row = static_cast<std::size_t>(y) * w * 3;
      EXPECT_TRUE(std::equal(want.begin() + row, want.begin() + row + 3 * w, image.rgb.begin() + row))
          << w << " pixels wide, row " << y << " (filter " << filters[y] << ")";
    }
    EXPECT_EQ(image.rgb.back(), 0);
  }
}

// What libpng turns into other bytes (or reads in another layout) is left
// to it, and read_image_file gives libpng's pixels for it; sRGB's own
// gamma, with or without the sRGB chunk, changes nothing and stays quick.
TEST(PlainPng, LeavesOtherLayoutsToLibpng) {
  const int w = 21, h = 6;
  const std::vector<unsigned char> rgb = busy_pixels(w, h);
  const struct {
    const char* what;
    PngMaker m;
    bool quick;
  } cases[] = {
      {"sRGB gamma", PngMaker{.gamma = 45455}, true},
      {"sRGB chunk", PngMaker{.gamma = 45455, .srgb = true}, true},
      {"linear gamma", PngMaker{.gamma = 100000}, false},
      {"transparent colour", PngMaker{.trns = true}, false},
      {"alpha", PngMaker{.colour = PNG_COLOR_TYPE_RGB_ALPHA}, false},
      {"grey", PngMaker{.colour = PNG_COLOR_TYPE_GRAY}, false},
      {"16 bits", PngMaker{.depth = 16}, false},
      {"interlaced", PngMaker{.interlace = PNG_INTERLACE_ADAM7}, false},
  };
  const std::string path = test_image_dir() + "/layout.png";
  for (const auto& c : cases) {
    ASSERT_TRUE(write_png_made(path, w, h, rgb, c.m)) << c.what;
    RgbImage quick, read;
    EXPECT_EQ(read_plain(path, quick), c.quick) << c.what;
    std::string error;
    ASSERT_TRUE(read_image_file(path, read, error)) << c.what << ": " << error;
    const std::vector<unsigned char> want = read_by_libpng(path);
    ASSERT_EQ(read.rgb.size(), want.size() + 1) << c.what;
    EXPECT_TRUE(std::equal(want.begin(), want.end(), read.rgb.begin())) << c.what;
  }
}

// Damage the quick road sees is left to libpng, which refuses the file
// with its own reason: a wrong chunk checksum, image data whose own
// checksum is wrong (the chunk's made right again), data cut short.
TEST(PlainPng, DamageIsLibpngsToReport) {
  const int w = 40, h = 30;
  const std::string dir = test_image_dir();
  ASSERT_TRUE(write_png_made(dir + "/whole-plain.png", w, h, busy_pixels(w, h), PngMaker{.idat = 1 << 20}));
  const std::string bytes = file_bytes(dir + "/whole-plain.png");
  // The one IDAT chunk: its length, type, data and checksum.
  const PngChunk idat = png_chunk(bytes, "IDAT");
  const std::size_t at = idat.at, length = idat.length;
  std::string crc_wrong = bytes, adler_wrong = bytes;
  crc_wrong[at + 8 + length / 2] ^= 0x10;
  adler_wrong[at + 8 + length - 1] ^= 0x01;  // the last byte of the stream's checksum
  write_file_bytes(dir + "/crc.png", crc_wrong);
  write_file_bytes(dir + "/adler.png", with_chunk_crc(adler_wrong, idat));
  write_file_bytes(dir + "/short.png", bytes.substr(0, at + 8 + length / 2));
  for (const char* name : {"crc.png", "adler.png", "short.png"}) {
    const std::string path = dir + "/" + name;
    RgbImage image;
    EXPECT_FALSE(read_plain(path, image)) << name;
    EXPECT_TRUE(image.rgb.empty()) << name;
    std::string error;
    EXPECT_FALSE(read_image_file(path, image, error)) << name;
    EXPECT_FALSE(error.empty()) << name;
  }
}

// The quick road and libpng agree on damaged image data whose chunk
// checksums are right again (so that the damage reaches the inflater):
// a byte changed at many places of the stream, each read as libpng alone
// reads it, refused or with the same pixels.
TEST(PlainPng, AgreesWithLibpngOnDamagedData) {
  const int w = 33, h = 21;
  const std::string dir = test_image_dir();
  ASSERT_TRUE(write_png_made(dir + "/agree.png", w, h, busy_pixels(w, h), PngMaker{.idat = 1 << 20}));
  const std::string bytes = file_bytes(dir + "/agree.png");
  const PngChunk idat = png_chunk(bytes, "IDAT");
  const std::size_t at = idat.at, length = idat.length;
  const std::string path = dir + "/damaged.png";
  int refused = 0;
  for (std::size_t k = 0; k < length; k += std::max<std::size_t>(1, length / 150)) {
    std::string b = bytes;
    b[at + 8 + k] = static_cast<char>(b[at + 8 + k] ^ (1 << (k % 8)));
    ASSERT_TRUE(write_file_bytes(path, with_chunk_crc(b, idat)));
    const std::vector<unsigned char> want = read_by_libpng(path);
    RgbImage image;
    std::string error;
    const bool ok = read_image_file(path, image, error);
    EXPECT_EQ(ok, !want.empty()) << "byte " << k << ": " << error;
    if (ok && !want.empty()) {
      EXPECT_TRUE(std::equal(want.begin(), want.end(), image.rgb.begin())) << "byte " << k;
    }
    refused += !ok;
  }
  EXPECT_GT(refused, 100);
}

}  // namespace
}  // namespace orbvis
