/*
 * Runs tables of patterns through read_frame_names: accepted ones go on to frame_name and must
 * give the exact name, refused ones must give the exact error text. Each case has its own
 * FrameNames and error, so no result carries over to the next.
 */
#include "output/frame_names.h"

#include <gtest/gtest.h>

namespace orbvis {
namespace {

TEST(FrameNames, NumbersTheFrames) {
  // 12345 with %04d shows that the width is a minimum and cuts nothing off.
  const struct {
    const char* pattern;
    long long k;
    const char* name;
  } cases[] = {
      {"frame-%04d.png", 7, "frame-0007.png"},
      {"frame-%04d.png", 12345, "frame-12345.png"},
      {"%d.ppm", 0, "0.ppm"},
      {"a/%3d.gif", 5, "a/  5.gif"},
      {"100%%-%02d.png", 3, "100%-03.png"},
      {"%09d%%", 42, "000000042%"},
  };
  for (const auto& c : cases) {
    FrameNames names;
    std::string error;
    ASSERT_TRUE(read_frame_names(c.pattern, names, error)) << c.pattern << ": " << error;
    EXPECT_EQ(frame_name(names, c.k), c.name) << c.pattern;
  }
}

TEST(FrameNames, RefusesNamesWithoutOneNumber) {
  // In the last case the first 0 is the flag and the next three digits give width 0, so it is the
  // count of digits that refuses it.
  const struct {
    const char* pattern;
    const char* error;
  } cases[] = {
      {"earth.png", "the name holds no frame number (such as %04d)"},
      {"100%%.png", "the name holds no frame number (such as %04d)"},
      {"%d-%d.png", "the name holds more than one frame number"},
      {"%s.png", "a % in the name is neither a frame number (%d, %04d) nor %%"},
      {"frame-%", "a % in the name is neither a frame number (%d, %04d) nor %%"},
      {"%-4d.png", "a % in the name is neither a frame number (%d, %04d) nor %%"},
      {"%x.png", "a % in the name is neither a frame number (%d, %04d) nor %%"},
      {"%10d.png", "a frame number is at most 9 digits wide"},
      {"%0000000000000000000004d.png", "a frame number is at most 9 digits wide"},
  };
  for (const auto& c : cases) {
    FrameNames names;
    std::string error;
    EXPECT_FALSE(read_frame_names(c.pattern, names, error)) << c.pattern;
    EXPECT_EQ(error, c.error) << c.pattern;
  }
}

}  // namespace
}  // namespace orbvis
