// GIF mode of the built program: a flat-coloured picture decodes (with
// giflib) to exactly the pixels the PPM mode writes for the same settings,
// and pictures a GIF cannot hold are refused with nothing on standard
// output.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "support/gif_decode.h"
#include "support/run_program.h"

namespace {

using orbvis_test::run_orbvis;

struct Ppm {
  int width = 0, height = 0;
  std::string pixels;
};

// The return value of sscanf counts only the two numbers, so consumed, set by %n after the 255
// line, is what shows that the whole header matched; it stays 0 otherwise. The scan stops at a NUL
// byte, but the pixels are cut from data by offset and keep theirs.
bool parse_ppm(const std::string& data, Ppm& ppm) {
  int consumed = 0;
  if (std::sscanf(data.c_str(), "P6\n%d %d\n255\n%n", &ppm.width, &ppm.height, &consumed) != 2 ||
      consumed == 0)
    return false;
  ppm.pixels = data.substr(consumed);
  // A 240 by 180 picture needs exactly 129600 bytes; a short or overlong body fails. Starting from
  // size_t keeps the product out of int arithmetic.
  return ppm.pixels.size() == std::size_t(3) * ppm.width * ppm.height;
}

// Takes args by value, so the caller's list stays as it was and serves both the -ppm and the -gif
// run.
std::vector<std::string> with(std::vector<std::string> args, const std::string& mode) {
  args.insert(args.begin(), mode);
  return args;
}

TEST(GifOutput, FlatPictureDecodesToThePpmPixels) {
  // Each case fixes the time and the view, since the two modes are separate runs that must draw
  // the same moment.
  const std::vector<std::vector<std::string>> cases = {
      {"-noshade", "-nostars", "-size", "240,180", "-time", "1000000000", "-pos", "fixed,10,20"},
      {"-noshade", "-nostars", "-grid", "-proj", "mercator", "-size", "301,157", "-time",
       "1200000000", "-pos", "fixed,-30,140", "-ncolors", "256"},
      {"-noshade", "-nostars", "-proj", "cylindrical", "-size", "128,128", "-time", "900000000",
       "-pos", "fixed,0,-60", "-ncolors", "4"},
  };
  for (const auto& args : cases) {
    std::string trace;
    for (const auto& a : args) trace += a + " ";
    SCOPED_TRACE(trace);

    auto ppm_run = run_orbvis(with(args, "-ppm"));
    ASSERT_EQ(ppm_run.status, 0) << ppm_run.err;
    Ppm ppm;
    ASSERT_TRUE(parse_ppm(ppm_run.out, ppm));

    auto gif_run = run_orbvis(with(args, "-gif"));
    ASSERT_EQ(gif_run.status, 0) << gif_run.err;
    ASSERT_EQ(gif_run.out.compare(0, 6, "GIF87a"), 0);
    auto gif = orbvis_test::decode_gif(gif_run.out);
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.width, ppm.width);
    ASSERT_EQ(gif.height, ppm.height);
    ASSERT_EQ(gif.images.size(), 1u);
    const auto& image = gif.images[0];
    // The single image must fill the whole screen, or index i below would mean different places in
    // the two pictures.
    ASSERT_EQ(image.width, ppm.width);
    ASSERT_EQ(image.height, ppm.height);

    // Two colours at least (land and water), or the comparison proves little.
    std::set<uint8_t> used(image.pixels.begin(), image.pixels.end());
    EXPECT_GE(used.size(), 2u);

    // Counts colour channels, not pixels: one wholly wrong pixel can add 3.
    int mismatches = 0;
    for (std::size_t i = 0; i < image.pixels.size(); i++) {
      ASSERT_LT(image.pixels[i], gif.colours.size());
      const auto& c = gif.colours[image.pixels[i]];
      // The PPM bytes sit in a std::string, whose char may be signed; without the cast a 200 could
      // read as -56.
      for (int k = 0; k < 3; k++)
        if (c[k] != uint8_t(ppm.pixels[3 * i + k])) mismatches++;
    }
    EXPECT_EQ(mismatches, 0);
  }
}

// The fewest colours accepted still give one shade of land and one of
// water besides black and white, shaded or flat.
TEST(GifOutput, FourColoursDrawLandAndWater) {
  for (const char* shade : {"-shade", "-noshade"}) {
    SCOPED_TRACE(shade);
    // The Sun stands over the very point the view is centred on, so the shaded run looks at the
    // day side.
    auto r = run_orbvis({"-gif", "-ncolors", "4", shade, "-size", "120,120", "-time",
                         "1750000000", "-pos", "fixed,10,20", "-sunpos", "10,20"});
    ASSERT_EQ(r.status, 0) << r.err;
    auto gif = orbvis_test::decode_gif(r.out);
    ASSERT_TRUE(gif.ok) << gif.error;
    ASSERT_EQ(gif.images.size(), 1u);
    int land = 0, water = 0;
    for (uint8_t p : gif.images[0].pixels) {
      const auto& c = gif.colours.at(p);
      // Green without blue is land and blue without green is water, whatever the red; black and
      // white fit neither test.
      if (c[1] > 0 && c[2] == 0) land++;
      if (c[2] > 0 && c[1] == 0) water++;
    }
    EXPECT_GT(land, 100);
    EXPECT_GT(water, 100);
  }
}

TEST(GifOutput, RefusesWhatAGifCannotHold) {
  struct Case {
    std::vector<std::string> args;
    const char* message;
  };
  // 257 and 65536 are each one past the limit, and width and height are tried separately.
  const Case cases[] = {
      {{"-gif", "-ncolors", "257"}, "number of colors must be <= 256 with GIF output"},
      {{"-gif", "-size", "70000,10"},
       "picture size must be at most 65535 by 65535 with GIF output"},
      {{"-gif", "-size", "10,65536"},
       "picture size must be at most 65535 by 65535 with GIF output"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto r = run_orbvis(c.args);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.out, "");
    // The closing newline pins the end of the message, while find lets other text stand before
    // "fatal - ".
    EXPECT_NE(r.err.find(std::string("fatal - ") + c.message + "\n"), std::string::npos) << r.err;
  }
}

}  // namespace
