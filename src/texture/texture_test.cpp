#include "texture/texture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <fstream>
#include <utility>
#include <string>

#include "core/angles.h"
#include "texture/image_file.h"
#include "texture/month_file.h"
#include "support/test_images.h"

namespace orbvis {
namespace {

Texture texture_of(int w, int h, const std::vector<unsigned char>& rgb) {
  RgbImage image{w, h, ImageBytes(rgb.begin(), rgb.end())};
  Texture t;
  texture_from_image(image, t);
  return t;
}

// Cells of one texel, black and white.
std::vector<unsigned char> checkerboard(int w, int h) {
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) rgb[(static_cast<std::size_t>(y) * w + x) * 3 + c] = (x + y) % 2 ? 255 : 0;
  return rgb;
}

TEST(Texture, LevelsHalveDownToOneTexel) {
  const Texture t = texture_of(6, 3, one_colour(6, 3, 1, 2, 3));
  ASSERT_EQ(t.levels.size(), 4u);
  const int sizes[4][2] = {{6, 3}, {3, 2}, {2, 1}, {1, 1}};
  for (int l = 0; l < 4; l++) {
    EXPECT_EQ(t.levels[l].width, sizes[l][0]);
    EXPECT_EQ(t.levels[l].height, sizes[l][1]);
    EXPECT_EQ(t.levels[l].rgb[2], 3);
  }
}

// The weight of texel j of an odd line of m in texel i of the next (of
// n): the mean over texel i's span of the straight lines between the
// line's texel centres, taken by steps.
double weight_in(int m, int n, int i, int j) {
  const double s = static_cast<double>(m) / n, a = i * s - 0.5;
  const int steps = 400;
  double sum = 0;
  for (int k = 0; k < steps; k++) sum += std::max(0.0, 1 - std::fabs(a + (k + 0.5) * s / steps - j));
  return sum / steps;
}

// A level large enough to be built in bands on several threads holds the
// mean of what it covers of the level above, texel for texel, across the
// bands' seams and the odd last column and row.
TEST(Texture, LevelBuiltInBandsIsTheMeanOfWhatItCovers) {
  const int w = 1025, h = 1027;
  std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
  uint32_t seed = 7;
  for (unsigned char& b : rgb) b = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);
  const Texture t = texture_of(w, h, rgb);
  const TextureLevel& l1 = t.levels[1];
  ASSERT_EQ(l1.width, 513);
  ASSERT_EQ(l1.height, 514);
  int wrong = 0, checked = 0;
  for (int y = 0; y < l1.height; y += 7)
    for (int x = 0; x < l1.width; x += 3)
      for (int c = 0; c < 3; c++) {
        double sum = 0;
        for (int yy = 2 * y - 2; yy <= 2 * y + 2; yy++)
          for (int xx = 2 * x - 2; xx <= 2 * x + 2; xx++) {
            const double wgt = weight_in(h, l1.height, y, yy) * weight_in(w, l1.width, x, xx);
            const int ry = std::clamp(yy, 0, h - 1), rx = (xx + w) % w;
            sum += wgt * rgb[(static_cast<std::size_t>(ry) * w + rx) * 3 + c];
          }
        checked++;
        if (std::fabs(l1.rgb[(static_cast<std::size_t>(y) * l1.width + x) * 3 + c] - sum) > 0.6) wrong++;
      }
  EXPECT_GT(checked, 20000);
  EXPECT_EQ(wrong, 0);
}

// Every level is one rounding of the exact mean of what it covers of the
// image (worked out here in doubles, level after level, by the weights of
// weight_in), not of the rounded level above: over many levels those
// roundings would add up to several steps. Sizes halving evenly down to
// one texel, one turning odd after four halvings (the usual 720 x 360),
// and one odd from the first.
TEST(Texture, EveryLevelIsOneRoundingOfTheExactMean) {
  for (const auto& [w, h] : {std::pair{1024, 512}, std::pair{720, 360}, std::pair{301, 151}}) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    uint32_t seed = 11;
    for (unsigned char& b : rgb) b = static_cast<unsigned char>((seed = seed * 1664525u + 1013904223u) >> 24);
    const Texture t = texture_of(w, h, rgb);
    std::vector<double> exact(rgb.begin(), rgb.end());
    int m = w, mh = h;
    for (std::size_t l = 1; l < t.levels.size(); l++) {
      const TextureLevel& lv = t.levels[l];
      // The texels of the level above that each texel of a line of n
      // covers, and their weights: a pair on an even line, else weight_in's.
      const auto weights = [](int from, int n) {
        std::vector<std::vector<std::pair<int, double>>> out(static_cast<std::size_t>(n));
        for (int i = 0; i < n; i++)
          for (int j = 2 * i - 2; j <= 2 * i + 2; j++) {
            const double wgt = from % 2 ? weight_in(from, n, i, j) : (j >= 0 && j / 2 == i ? 0.5 : 0);
            if (wgt > 0) out[static_cast<std::size_t>(i)].push_back({j, wgt});
          }
        return out;
      };
      const auto rows = weights(mh, lv.height), cols = weights(m, lv.width);
      std::vector<double> next(static_cast<std::size_t>(lv.width) * lv.height * 3, 0);
      int bad = 0;
      for (int y = 0; y < lv.height; y++)
        for (int x = 0; x < lv.width; x++)
          for (int c = 0; c < 3; c++) {
            double& v = next[(static_cast<std::size_t>(y) * lv.width + x) * 3 + c];
            for (const auto& [yy, wy] : rows[static_cast<std::size_t>(y)])
              for (const auto& [xx, wx] : cols[static_cast<std::size_t>(x)])
                v += wy * wx * exact[(static_cast<std::size_t>(std::clamp(yy, 0, mh - 1)) * m + (xx + m) % m) * 3 + c];
            const int got = lv.rgb[(static_cast<std::size_t>(y) * lv.width + x) * 3 + c];
            if (std::fabs(got - v) > 0.52 && bad++ < 3)
              ADD_FAILURE() << w << "x" << h << " level " << l << " texel " << x << "," << y << " channel " << c
                            << ": " << got << ", exact mean " << v;
          }
      exact = std::move(next);
      m = lv.width;
      mh = lv.height;
    }
  }
}

// Every level keeps the texel centres of the one above, odd sizes too: in
// an image whose red grows evenly from west to east and green from north
// to south, every texel of every level holds the value at its own centre
// (but for the edge texels, where the columns wrap and the rows hold).
TEST(Texture, EveryLevelKeepsTheTexelCentres) {
  for (const auto& [w, h] : {std::pair{30, 14}, std::pair{10, 5}, std::pair{1800, 900}}) {
    std::vector<unsigned char> rgb(static_cast<std::size_t>(w) * h * 3);
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++) {
        rgb[(static_cast<std::size_t>(y) * w + x) * 3] = static_cast<unsigned char>(std::lround(255.0 * (x + 0.5) / w));
        rgb[(static_cast<std::size_t>(y) * w + x) * 3 + 1] = static_cast<unsigned char>(std::lround(255.0 * (y + 0.5) / h));
      }
    const Texture t = texture_of(w, h, rgb);
    for (std::size_t l = 1; l < t.levels.size(); l++) {
      const TextureLevel& lv = t.levels[l];
      int bad = 0;
      for (int y = 1; y < lv.height - 1; y++)
        for (int x = 1; x < lv.width - 1; x++) {
          const uint8_t* p = &lv.rgb[(static_cast<std::size_t>(y) * lv.width + x) * 3];
          const double red = 255.0 * (x + 0.5) / lv.width, green = 255.0 * (y + 0.5) / lv.height;
          if ((std::fabs(p[0] - red) > 1.5 || std::fabs(p[1] - green) > 1.5) && bad++ < 3)
            ADD_FAILURE() << w << "x" << h << " level " << l << " (" << lv.width << "x" << lv.height
                          << ") texel " << x << "," << y << ": " << int(p[0]) << "," << int(p[1]) << ", want "
                          << red << "," << green;
        }
    }
  }
}

// A far-shrunk checkerboard is its mean grey wherever it is sampled; at
// its own size every texel centre gives that texel.
TEST(Texture, ShrunkCheckerboardIsItsMean) {
  const Texture t = texture_of(256, 128, checkerboard(256, 128));
  for (double size : {3.0, 8.0, 40.0, 256.0})
    for (double u : {0.0, 0.13, 0.5, 0.77})
      for (double v : {0.2, 0.5, 0.9}) {
        const Rgbf c = texture_sample(t, u, v, size, size);
        EXPECT_NEAR(c[1], 127.5, 3) << "footprint " << size << " at " << u << "," << v;
      }
  for (int x : {0, 1, 77, 255}) {
    const Rgbf c = texture_sample(t, (x + 0.5) / 256, (5 + 0.5) / 128, 0.5, 0.5);
    EXPECT_EQ(c[0], (x + 5) % 2 ? 255 : 0) << x;
  }
}

// Across +-180 degrees the first and last columns blend as neighbours;
// above the top row's centre the top row holds.
TEST(Texture, WrapsAtTheDateLineAndHoldsAtThePoles) {
  std::vector<unsigned char> rgb = one_colour(8, 4, 100, 100, 100);
  for (int y = 0; y < 4; y++) {
    rgb[(y * 8 + 0) * 3] = 0;
    rgb[(y * 8 + 7) * 3] = 200;
  }
  rgb[1] = 10;  // green of the top left texel
  const Texture t = texture_of(8, 4, rgb);
  EXPECT_FLOAT_EQ(texture_sample(t, 0.0, 0.5, 0.1, 0.1)[0], 100);
  EXPECT_FLOAT_EQ(texture_sample(t, 1.0, 0.5, 0.1, 0.1)[0], 100);
  EXPECT_FLOAT_EQ(texture_sample(t, 0.5 / 8, 0.5, 0.1, 0.1)[0], 0);
  EXPECT_FLOAT_EQ(texture_sample(t, 0.5 / 8, 0.0, 0.1, 0.1)[1], 10);
  EXPECT_FLOAT_EQ(texture_sample(t, 0.5 / 8, 0.5 / 4, 0.1, 0.1)[1], 10);
}

// Near a pole a pixel's patch spans many columns but few rows: it is
// sampled along the parallel, so the mean of a column pattern shows
// rather than one column, while the rows stay as sharp as elsewhere.
TEST(Texture, SqueezedParallelIsAveragedAlongItOnly) {
  std::vector<unsigned char> rgb(512 * 256 * 3);
  for (int y = 0; y < 256; y++)
    for (int x = 0; x < 512; x++) {
      rgb[(y * 512 + x) * 3] = (x / 4) % 2 ? 255 : 0;
      rgb[(y * 512 + x) * 3 + 1] = (y / 2) % 2 ? 255 : 0;
    }
  const Texture t = texture_of(512, 256, rgb);
  // The centre of row 1, a patch a tenth of a degree across.
  const double lat = (90 - 1.5 * 180.0 / 256) * deg_to_rad, ground = 0.1 * deg_to_rad;
  for (double lon : {-2.0, 0.3, 1.7}) {
    const Rgbf c = texture_at(t, lat, lon, std::cos(lat), ground, ground);
    EXPECT_NEAR(c[0], 127.5, 20) << lon;
    EXPECT_NEAR(c[1], 0, 1) << lon;
  }
}

// The moment's fields as strftime writes them; "%m" and "%%" wait for
// month_file, other words stay.
TEST(MonthFile, MomentFieldsOfThePattern) {
  const struct {
    const char* pattern;
    const char* want;
  } cases[] = {
      {"clouds-%Y%m%d%H.jpg", "clouds-2025%m0703.jpg"},
      {"%H/%d/%Y", "03/07/2025"},
      {"100%%d-%d", "100%%d-07"},
      {"plain.png", "plain.png"},
      {"odd-%q-%", "odd-%q-%"},
  };
  for (const auto& c : cases) EXPECT_EQ(moment_pattern(c.pattern, 2025, 7, 3), c.want) << c.pattern;
  EXPECT_EQ(month_name(moment_pattern("c-%Y-%m-%%m.png", 2025, 1, 0), 12), "c-2025-12-%m.png");
}

TEST(MonthFile, NearestMonthThatExists) {
  const std::string dir = test_image_dir() + "/months";
  mkdir(dir.c_str(), 0700);
  for (const char* m : {"01", "03", "05", "07", "08"}) std::ofstream(dir + "/map-" + m + ".jpg") << "x";
  const std::string pattern = dir + "/map-%m.jpg";
  const struct {
    int month;
    const char* file;
  } cases[] = {{1, "01"}, {2, "01"}, {3, "03"}, {4, "03"}, {6, "05"},  {7, "07"},
               {9, "08"}, {10, "08"}, {11, "01"}, {12, "01"}};
  for (const auto& c : cases)
    EXPECT_EQ(month_file(pattern, c.month), dir + "/map-" + c.file + ".jpg") << c.month;
  EXPECT_EQ(month_file(dir + "/none-%m-%m.png", 4), dir + "/none-04-04.png");
  EXPECT_EQ(month_file("plain%.png", 4), "plain%.png");
  // "%%" is one "%": a name can hold a "%m" of its own.
  EXPECT_EQ(month_file("100%%m.png", 4), "100%m.png");
  EXPECT_EQ(month_name("a%%%m-%%-%m%", 4), "a%04-%-04%");
  EXPECT_FALSE(names_a_month("100%%m.png"));
  EXPECT_TRUE(names_a_month("100%%%m.png"));
}

// Small images, and one whose room a worker faults in while the decoder
// writes it.
TEST(ImageFile, ReadsPngAndJpegAsRgb) {
  const std::string png = test_image_dir() + "/two.png", jpg = test_image_dir() + "/two.jpg";
  for (const auto& [w, h] : {std::pair{16, 8}, std::pair{700, 600}}) {
    std::vector<unsigned char> rgb = one_colour(w, h, 200, 40, 90);
    ASSERT_TRUE(write_test_png(png, w, h, rgb));
    ASSERT_TRUE(write_test_jpeg(jpg, w, h, rgb));
    for (const std::string& path : {png, jpg}) {
      RgbImage image;
      std::string error;
      ASSERT_TRUE(read_image_file(path, image, error)) << path << ": " << error;
      EXPECT_EQ(image.width, w);
      EXPECT_EQ(image.height, h);
      const std::size_t pixels = static_cast<std::size_t>(w) * h;
      ASSERT_EQ(image.rgb.size(), pixels * 3 + 1);
      for (const std::size_t i : {std::size_t{37}, pixels - 1}) {
        EXPECT_NEAR(image.rgb[3 * i + 0], 200, 3) << path << " " << w;
        EXPECT_NEAR(image.rgb[3 * i + 1], 40, 3) << path << " " << w;
        EXPECT_NEAR(image.rgb[3 * i + 2], 90, 3) << path << " " << w;
      }
      EXPECT_EQ(image.rgb.back(), 0) << path << " " << w;
    }
  }
}

// A PNG's alpha: laid on black by default, or read as grey in all three
// channels for the cloud cover, at every pixel (the spread from two bytes a
// pixel to three must not tread on pixels not yet spread). An image without
// alpha reads the same either way.
TEST(ImageFile, AlphaLaidOnBlackOrReadAsGrey) {
  const int w = 13, h = 5;
  std::vector<unsigned char> rgba(static_cast<std::size_t>(w) * h * 4);
  // None, full, and partial values between.
  auto alpha_at = [](std::size_t i) {
    return static_cast<unsigned char>(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : i * 37 % 256);
  };
  for (std::size_t i = 0; i < rgba.size() / 4; i++) {
    rgba[4 * i] = 200;
    rgba[4 * i + 1] = 100;
    rgba[4 * i + 2] = 0;
    rgba[4 * i + 3] = alpha_at(i);
  }
  const std::string with = test_image_dir() + "/alpha.png", without = test_image_dir() + "/no-alpha.png";
  ASSERT_TRUE(write_test_png_rgba(with, w, h, rgba));
  ASSERT_TRUE(write_test_png(without, w, h, one_colour(w, h, 200, 100, 0)));
  RgbImage grey, on_black, plain, plain_grey;
  std::string error;
  ASSERT_TRUE(read_image_file(with, grey, error, AlphaUse::as_grey)) << error;
  ASSERT_TRUE(read_image_file(with, on_black, error)) << error;
  ASSERT_TRUE(read_image_file(without, plain, error)) << error;
  ASSERT_TRUE(read_image_file(without, plain_grey, error, AlphaUse::as_grey)) << error;
  ASSERT_EQ(grey.width, w);
  ASSERT_EQ(grey.height, h);
  ASSERT_EQ(grey.rgb.size(), static_cast<std::size_t>(w) * h * 3 + 1);
  int bad = 0;
  for (std::size_t i = 0; i < static_cast<std::size_t>(w) * h; i++)
    for (int c = 0; c < 3; c++) {
      if (grey.rgb[3 * i + c] != alpha_at(i) && bad++ < 3)
        ADD_FAILURE() << "pixel " << i << " channel " << c << ": " << int(grey.rgb[3 * i + c]) << ", want "
                      << int(alpha_at(i));
      // Laid on black: the colour times the alpha (libpng rounds in linear light).
      const int colour = c == 0 ? 200 : c == 1 ? 100 : 0;
      if (alpha_at(i) == 0) {
        EXPECT_EQ(on_black.rgb[3 * i + c], 0) << i;
      } else if (alpha_at(i) == 255) {
        EXPECT_NEAR(on_black.rgb[3 * i + c], colour, 1) << i;
      }
    }
  EXPECT_EQ(plain.rgb, plain_grey.rgb);
}

TEST(ImageFile, RefusesWhatItCannotRead) {
  const std::string dir = test_image_dir();
  std::ofstream(dir + "/text.png") << "just some text";
  std::vector<unsigned char> rgb = one_colour(64, 64, 1, 2, 3);
  for (int i = 0; i < 64 * 64 * 3; i++) rgb[i] = static_cast<unsigned char>(i * 7 % 251);  // not flat
  ASSERT_TRUE(write_test_png(dir + "/whole.png", 64, 64, rgb));
  ASSERT_TRUE(write_test_jpeg(dir + "/whole.jpg", 64, 64, rgb));
  for (const char* name : {"whole.png", "whole.jpg"}) {
    const std::string bytes = file_bytes(dir + "/" + name);
    write_file_bytes(dir + "/cut-" + name, bytes.substr(0, 40));
    // Past the headers, in the middle of the image data.
    write_file_bytes(dir + "/half-" + std::string(name), bytes.substr(0, bytes.size() / 2));
  }
  // Headers claiming sizes the data does not have: refused by their size
  // before anything is allocated (the tests of the program measure the
  // memory), and by the damage when the size is allowed.
  const std::string png = file_bytes(dir + "/whole.png"), jpg = file_bytes(dir + "/whole.jpg");
  write_file_bytes(dir + "/huge.png", png_claiming(png, 60000, 30000));
  write_file_bytes(dir + "/huge.jpg", jpeg_claiming(jpg, 30000, 15000));
  write_file_bytes(dir + "/wide.png", png_claiming(png, 100000, 64));
  write_file_bytes(dir + "/long.jpg", jpeg_claiming(jpg, 65535, 16));
  write_file_bytes(dir + "/taller.jpg", jpeg_claiming(jpg, 64, 512));
  write_file_bytes(dir + "/larger.jpg", jpeg_claiming(jpg, 1024, 512));  // a room faulted in by a worker
  mkdir((dir + "/folder.png").c_str(), 0700);
  mkfifo((dir + "/fifo.png").c_str(), 0600);
  const struct {
    std::string name;
    const char* reason;
  } cases[] = {
      {"missing.png", "No such file or directory"},
      {"text.png", "not a PNG or JPEG image"},
      {"cut-whole.png", ""},
      {"cut-whole.jpg", ""},
      {"half-whole.png", ""},
      {"half-whole.jpg", "Premature end of JPEG file"},
      {"huge.png", "image of 60000 x 30000 pixels is larger than 250000000 pixels"},
      {"wide.png", "image of 100000 x 64 pixels is wider or taller than 65500 pixels"},
      {"huge.jpg", "image of 30000 x 15000 pixels is larger than 250000000 pixels"},
      {"long.jpg", "Maximum supported image dimension is 65500 pixels"},
      {"taller.jpg", "Corrupt JPEG data"},
      {"larger.jpg", "Corrupt JPEG data"},
      {"folder.png", "is a directory"},
      {"fifo.png", "is not a regular file"},
      {"/dev/null", "is not a regular file"},
  };
  for (const auto& c : cases) {
    RgbImage image;
    std::string error;
    const std::string path = c.name[0] == '/' ? c.name : dir + "/" + c.name;
    EXPECT_FALSE(read_image_file(path, image, error)) << c.name;
    EXPECT_NE(error.find(c.reason), std::string::npos) << c.name << ": " << error;
    EXPECT_FALSE(error.empty()) << c.name;
    EXPECT_TRUE(image.rgb.empty()) << c.name;
  }
}

}  // namespace
}  // namespace orbvis

namespace orbvis {
namespace {

// The level after another worked out the plain way, one texel and one
// channel at a time: with a side of odd length every texel the sum, in
// order, of each tap of its row times each tap of its column, the tap's
// weight the product of the two, in floats; then its byte and rest.
struct PlainCover {
  std::vector<int> at;
  std::vector<float> weight;
};

double plain_hat_below(double x) {
  if (x <= -1) return 0;
  if (x <= 0) return (x + 1) * (x + 1) / 2;
  if (x < 1) return 1 - (1 - x) * (1 - x) / 2;
  return 1;
}

std::vector<PlainCover> plain_covers(int m, int n, bool wrap) {
  std::vector<PlainCover> out(static_cast<std::size_t>(n));
  for (int i = 0; i < n; i++) {
    PlainCover& c = out[static_cast<std::size_t>(i)];
    if (m % 2 == 0) {
      c = PlainCover{{2 * i, 2 * i + 1}, {0.5f, 0.5f}};
      continue;
    }
    const double s = static_cast<double>(m) / n, a = i * s - 0.5, b = (i + 1) * s - 0.5;
    const int first = static_cast<int>(std::ceil(a - 1));
    for (int j = first; j < first + 5; j++) {
      const double part = (plain_hat_below(b - j) - plain_hat_below(a - j)) / s;
      if (part <= 0) continue;
      c.at.push_back(wrap ? (j % m + m) % m : std::clamp(j, 0, m - 1));
      c.weight.push_back(static_cast<float>(part));
    }
  }
  return out;
}

void plain_level(const TextureLevel& src, const std::vector<int8_t>& rests, TextureLevel& out,
                 std::vector<int8_t>& out_rests) {
  const int w = std::max(1, (src.width + 1) / 2), h = std::max(1, (src.height + 1) / 2);
  out = TextureLevel{w, h, ImageBytes(static_cast<std::size_t>(w) * h * 3 + 1)};
  out_rests.assign(static_cast<std::size_t>(w) * h * 3, 0);
  const auto exact = [&](int x, int y, int c) {
    const std::size_t i = (static_cast<std::size_t>(y) * src.width + x) * 3 + c;
    return (src.rgb[i] << 8) + (rests.empty() ? 0 : rests[i]);
  };
  if (src.width % 2 == 0 && src.height % 2 == 0) {
    // Both sides even: the mean of the two by two, rounded once.
    for (int y = 0; y < h; y++)
      for (int x = 0; x < w; x++)
        for (int c = 0; c < 3; c++) {
          const int v =
              (exact(2 * x, 2 * y, c) + exact(2 * x + 1, 2 * y, c) + exact(2 * x, 2 * y + 1, c) +
               exact(2 * x + 1, 2 * y + 1, c) + 2) >> 2;
          const std::size_t o = (static_cast<std::size_t>(y) * w + x) * 3 + c;
          out.rgb[o] = static_cast<uint8_t>((v + 128) >> 8);
          out_rests[o] = static_cast<int8_t>(v - (out.rgb[o] << 8));
        }
    return;
  }
  const std::vector<PlainCover> cols = plain_covers(src.width, w, true), rows = plain_covers(src.height, h, false);
  for (int y = 0; y < h; y++)
    for (int x = 0; x < w; x++)
      for (int c = 0; c < 3; c++) {
        float sum = 0;
        for (std::size_t a = 0; a < rows[y].at.size(); a++)
          for (std::size_t b = 0; b < cols[x].at.size(); b++) {
            sum += rows[y].weight[a] * cols[x].weight[b] * static_cast<float>(exact(cols[x].at[b], rows[y].at[a], c));
          }
        const std::size_t o = (static_cast<std::size_t>(y) * w + x) * 3 + c;
        const int byte = static_cast<int>(std::clamp(sum * (1.0f / 256) + 0.5f, 0.0f, 255.0f));
        const int v = static_cast<int>(std::clamp(sum, 0.0f, 255.0f * 256) + 0.5f);
        out.rgb[o] = static_cast<uint8_t>(byte);
        out_rests[o] = static_cast<int8_t>(std::clamp(v - (byte << 8), -128, 127));
      }
}

// The level after another is the plain way's, byte for byte and rest for
// rest: odd widths, odd heights and both, one texel wide and high, even,
// from an image (no rests) and from a level with rests (any whose exact
// values are 0 or more, the most a byte and rest can hold too), and one
// large enough to be built in bands on several threads.
TEST(Texture, NextLevelIsThePlainSum) {
  struct Case {
    int w, h;
  };
  for (const Case c : {Case{7, 5}, Case{8, 5}, Case{7, 4}, Case{1, 7}, Case{7, 1}, Case{3, 3}, Case{13, 2},
                       Case{1351, 676}, Case{1350, 675}, Case{1351, 675}, Case{2, 2}, Case{6, 4}, Case{1350, 676}})
    for (const bool with_rests : {false, true}) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (with_rests ? " with rests" : ""));
      const std::size_t n = static_cast<std::size_t>(c.w) * c.h * 3;
      TextureLevel src{c.w, c.h, ImageBytes(n + 1)};
      std::vector<int8_t> rests(with_rests ? n : 0);
      unsigned r = 12345u + static_cast<unsigned>(c.w * 31 + c.h);
      for (std::size_t i = 0; i < n; i++) {
        r = r * 1103515245u + 12345u;
        // Some flat stretches of 0 and 255 among the noise.
        src.rgb[i] = (r >> 28) == 0 ? 0 : (r >> 28) == 1 ? 255 : static_cast<uint8_t>(r >> 20);
        if (with_rests) rests[i] = static_cast<int8_t>(src.rgb[i] == 0 ? (r >> 9) % 128 : static_cast<int>(r >> 9) % 256 - 128);
      }
      src.rgb[n] = 0;
      TextureLevel got, want;
      std::vector<int8_t> got_rests, want_rests;
      next_level(src, rests, got, got_rests);
      plain_level(src, rests, want, want_rests);
      ASSERT_EQ(got.width, want.width);
      ASSERT_EQ(got.height, want.height);
      std::size_t bytes_off = 0, rests_off = 0;
      for (std::size_t i = 0; i < want_rests.size(); i++) {
        bytes_off += got.rgb[i] != want.rgb[i];
        rests_off += got_rests[i] != want_rests[i];
      }
      EXPECT_EQ(bytes_off, 0u);
      EXPECT_EQ(rests_off, 0u);
    }
}

}  // namespace
}  // namespace orbvis
