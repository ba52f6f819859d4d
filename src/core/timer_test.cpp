// The X11 refresh interval in hundredths of a second, and the timer.
#include "core/timer.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "core/settings.h"

namespace orbvis {
namespace {

struct IntervalCase {
  const char* what;
  int64_t wait;
  bool neat;
  double timewarp, mag;
  int wdth, hght;
  int64_t hundredths;
};

TEST(RefreshInterval, FromWaitOrFromThePictureSize) {
  const IntervalCase cases[] = {
      {"default wait", 300, false, 1, 1, 512, 512, 30000},
      {"wait 0", 0, false, 1, 1, 512, 512, 0},
      // 86400 / 1 / 2 / 512 = 84.375, truncated.
      {"neat 512x512", 300, true, 1, 1, 512, 512, 8400},
      {"neat, fast time warp", 300, true, 1000, 1, 512, 512, 0},
      // The smaller side counts: 86400 / 2 / (2 * 256).
      {"neat 1024x256 mag 2", 300, true, 1, 2, 1024, 256, 8400},
      {"INT_MAX wait", INT_MAX, false, 1, 1, 512, 512, int64_t{INT_MAX} * 100},
      {"neat, tiny time warp", 300, true, 1e-300, 1, 512, 512, INT64_MAX / 100 * 100},
      {"neat, tiny picture", 300, true, 1e-9, 1e-9, 1, 1, INT64_MAX / 100 * 100},
  };
  for (const IntervalCase& c : cases) {
    Settings settings = default_settings();
    settings.run.wait = c.wait;
    settings.run.neat = c.neat;
    settings.timewarp = c.timewarp;
    settings.mag = c.mag;
    settings.wdth = c.wdth;
    settings.hght = c.hght;
    EXPECT_EQ(refresh_interval_hundredths(settings), c.hundredths) << c.what;
  }
}

// A bounded wait says whether the interval ran out or only the bound.
TEST(IntervalTimer, BoundedWaitTellsWhichEndCameFirst) {
  IntervalTimer timer;
  timer.start(0);
  EXPECT_TRUE(timer.wait_for(100));
  timer.start(int64_t{100} * 3600);
  EXPECT_FALSE(timer.wait_for(0));
  EXPECT_FALSE(timer.wait_for(1));
}

}  // namespace
}  // namespace orbvis
