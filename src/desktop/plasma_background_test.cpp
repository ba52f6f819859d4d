// What goes to Plasma's shell and what comes back from it, and the
// monitors read from xfconf's property names.
#include "desktop/plasma_background.h"

#include <gtest/gtest.h>

#include "desktop/xfconf_background.h"

namespace orbvis {
namespace {

// The cases take the branches of script_string in turn: plain text, quote and backslash, control
// characters, the two line separators, and other UTF-8, which passes unchanged.
TEST(PlasmaScript, FileNamesCannotEndTheirStringLiteral) {
  const struct {
    std::string text, literal;
  } cases[] = {
      {"file:///home/a/plasma-screen0-a.png", "\"file:///home/a/plasma-screen0-a.png\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"x\ny\r\x01", "\"x\\u000ay\\u000d\\u0001\""},
      {"\xe2\x80\xa8\xe2\x80\xa9", "\"\\u2028\\u2029\""},
      {"caf\xc3\xa9", "\"caf\xc3\xa9\""},
  };
  for (const auto& c : cases) EXPECT_EQ(script_string(c.text), c.literal) << c.text;
  // Keys 0 and 2 leave a gap, so the script must use the map's keys and not a running index; the
  // quote in the first name shows that names are escaped on the way.
  const std::string script = wallpaper_script({{0, "file:///a\".png"}, {2, "file:///b.png"}});
  EXPECT_NE(script.find("files[0] = \"file:///a\\\".png\";\n"), std::string::npos) << script;
  EXPECT_NE(script.find("files[2] = \"file:///b.png\";\n"), std::string::npos) << script;
}

TEST(PlasmaScript, ScreensAreReadFromWhatTheShellPrints) {
  EXPECT_EQ(screens_from_output("0 0 0 1920 1080\n1 1920 0 1280 1024\n"),
            (std::vector<ScreenArea>{{"0", 0, 0, 1920, 1080}, {"1", 1920, 0, 1280, 1024}}));
  EXPECT_TRUE(screens_from_output("").empty());
  // One line for each reason to drop it: zero width, negative screen number, a sixth field, no
  // numbers.
  EXPECT_TRUE(screens_from_output("0 0 0 0 1080\n-1 0 0 10 10\n0 0 0 10 10 extra\nnonsense").empty());
}

TEST(XfconfBackdrops, MonitorsAndWorkspacesFromThePropertyNames) {
  // The first four names count. After them, monitor0 is followed by image-path instead of a
  // workspace, workspaceA has no digits, screen1 is another screen, and the last name has no
  // monitor.
  const auto found = backdrops_from_properties({
      "/backdrop/screen0/monitorHDMI-1/workspace0/last-image",
      "/backdrop/screen0/monitorHDMI-1/workspace0/image-style",
      "/backdrop/screen0/monitorHDMI-1/workspace1/last-image",
      "/backdrop/screen0/monitoreDP-1/workspace0/color-style",
      "/backdrop/screen0/monitor0/image-path",          // an old form without workspaces
      "/backdrop/screen0/monitorX/workspaceA/last-image",
      "/backdrop/screen1/monitorY/workspace0/last-image",
      "/backdrop/single-workspace-mode",
  });
  // workspace0 of HDMI-1 occurs in two properties but is expected once; color-style alone is
  // enough for eDP-1 to be found.
  const std::map<std::string, std::vector<std::string>> expected = {
      {"HDMI-1", {"/backdrop/screen0/monitorHDMI-1/workspace0", "/backdrop/screen0/monitorHDMI-1/workspace1"}},
      {"eDP-1", {"/backdrop/screen0/monitoreDP-1/workspace0"}},
  };
  EXPECT_EQ(found, expected);
}

}  // namespace
}  // namespace orbvis
