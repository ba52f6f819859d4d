// Mutter's display state read into monitor rectangles, and the canvas
// that holds them.
#include "desktop/screen_layout.h"

#include <gtest/gtest.h>

#include <string>

namespace orbvis {
namespace {

// A GetCurrentState reply with the given logical monitors (text of the
// a(iiduba(ssss)a{sv}) array) and layout mode, over two monitors: DP-1 with
// modes 1920x1080 (current) and 1280x720, HDMI-1 at 2560x1440.
GVariant* state(const std::string& logical, int layout_mode) {
  // The @ annotations fix types the parser cannot infer: an empty {} has none, and a bare 0 for
  // the transform would be read as a signed integer. The 1280x720 mode leaves out is-current, so a
  // missing key has to count as not current.
  const std::string text =
      "(uint32 1, [(('DP-1', 'V', 'P', 'S'), [('1920x1080@60', 1920, 1080, 60.0, 1.0, [1.0], {'is-current': <true>}),"
      " ('1280x720@60', 1280, 720, 60.0, 1.0, [1.0], @a{sv} {})], @a{sv} {}),"
      " (('HDMI-1', 'V', 'P', 'S'), [('2560x1440@60', 2560, 1440, 60.0, 1.0, [1.0], {'is-current': <true>})], @a{sv} {})],"
      " @a(iiduba(ssss)a{sv}) " + logical + ", {'layout-mode': <uint32 " + std::to_string(layout_mode) + ">})";
  GError* error = nullptr;
  GVariant* v = g_variant_parse(nullptr, text.c_str(), nullptr, nullptr, &error);
  // A parse error is reported here, and the caller still gets the null.
  EXPECT_TRUE(v) << (error ? error->message : "");
  if (error) g_error_free(error);
  return v;
}

// The expected sizes follow from the modes in state: HDMI-1 at scale 2 gives 2560 / 2 = 1280 by
// 1440 / 2 = 720, transform 1 swaps DP-1 to 1080 by 1920, and VGA-1, which is not among the
// monitors, gives no area.
TEST(MutterLayout, LogicalMonitorsAtTheirPlacesInEachLayoutMode) {
  const struct {
    const char* name;
    std::string logical;
    int layout_mode;
    std::vector<ScreenArea> expected;
  } cases[] = {
      {"physical, side by side",
       "[(0, 0, 1.0, 0, true, [('DP-1', 'V', 'P', 'S')], @a{sv} {}), (1920, 0, 1.0, 0, false, [('HDMI-1', 'V', 'P', 'S')], @a{sv} {})]",
       2, {{"DP-1", 0, 0, 1920, 1080}, {"HDMI-1", 1920, 0, 2560, 1440}}},
      {"logical, HDMI-1 at scale 2",
       "[(0, 0, 1.0, 0, true, [('DP-1', 'V', 'P', 'S')], @a{sv} {}), (1920, 0, 2.0, 0, false, [('HDMI-1', 'V', 'P', 'S')], @a{sv} {})]",
       1, {{"DP-1", 0, 0, 1920, 1080}, {"HDMI-1", 1920, 0, 1280, 720}}},
      {"turned by 90 degrees",
       "[(0, 0, 1.0, 1, true, [('DP-1', 'V', 'P', 'S')], @a{sv} {})]", 2, {{"DP-1", 0, 0, 1080, 1920}}},
      {"a logical monitor of an unknown monitor", "[(0, 0, 1.0, 0, true, [('VGA-1', 'V', 'P', 'S')], @a{sv} {})]", 2, {}},
  };
  for (const auto& c : cases) {
    GVariant* v = state(c.logical, c.layout_mode);
    EXPECT_EQ(mutter_layout_from_state(v), c.expected) << c.name;
    if (v) g_variant_unref(v);
  }
  GVariant* other = g_variant_new_parsed("(uint32 1, 'something else')");
  // g_variant_new_parsed returns a floating reference; sinking it makes it ours, to be released by
  // the unref at the end.
  g_variant_ref_sink(other);
  EXPECT_TRUE(mutter_layout_from_state(other).empty());
  EXPECT_TRUE(mutter_layout_from_state(nullptr).empty());
  g_variant_unref(other);
}

TEST(MutterLayout, TheCanvasStartsAtTheTopLeftMonitor) {
  const Canvas c = canvas_of({{"A", -1280, 200, 1280, 1024}, {"B", 0, 0, 1920, 1080}});
  // x runs from -1280 to 1920, which is 3200; y runs from 0 to 200 + 1024 = 1224, past B's lower
  // edge at 1080. Both monitors move right by 1280, and their y stays, as the top is already 0.
  EXPECT_EQ(c.width, 3200);
  EXPECT_EQ(c.height, 1224);
  EXPECT_EQ(c.areas, (std::vector<ScreenArea>{{"A", 0, 200, 1280, 1024}, {"B", 1280, 0, 1920, 1080}}));
  EXPECT_EQ(canvas_of({}).width, 0);
}

}  // namespace
}  // namespace orbvis
