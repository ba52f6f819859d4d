// The resource entries that name nothing the program reads, on databases
// built in memory. GoogleTest before the X headers: Xlib defines None and
// Bool as macros.
#include <gtest/gtest.h>

#include "x11/resource_names.h"

#include <algorithm>
#include <string>
#include <vector>

namespace orbvis {
namespace {

// Passes both the name and the class, so entries under orbvis and under Orbvis count as the
// program's own.
std::vector<std::string> warnings_for(const std::vector<std::string>& lines,
                                      const std::vector<std::string>& monitors = {"LEFT", "RIGHT"},
                                      const std::string& what = "monitor") {
  XrmInitialize();
  XrmDatabase db = nullptr;
  // A line with the same specifier as an earlier one replaces its value, so the two shadee lines
  // below leave a single entry.
  for (const std::string& l : lines) XrmPutLineResource(&db, l.c_str());
  std::vector<std::string> w = resource_name_warnings(db, "orbvis", "Orbvis", monitors, what);
  XrmDestroyDatabase(db);
  // The database keeps its entries in an order of its own.
  std::sort(w.begin(), w.end());
  return w;
}

// XTerm*prj and *vt100.prj stay quiet although prj is a near miss for proj: the first belongs to
// another program, and the second is a loose entry of more than one part. Class names pass because
// their first letter is lowered before the lookup, so Night is found as night. Monitor and ? stand
// for whatever monitors there are.
TEST(ResourceNames, OursAndOtherProgramsPassQuietly) {
  EXPECT_EQ(warnings_for({"*proj: merc", "orbvis.grid: on", "Orbvis.Night: 10", "orbvis*Shade: off",
                          "*background: black", "*customization: -color", "*faceName: Mono",
                          "XTerm*prj: 1", "xclock.shade: 1", "Xft.dpi: 96", "*vt100.prj: 1",
                          "orbvis.LEFT.proj: merc", "orbvis*RIGHT*mag: 2", "Orbvis.Monitor.Mag: 2",
                          "orbvis.?.grid: on", "orbvis.display: :1", "orbvis.borderWidth: 2"}),
            std::vector<std::string>{});
}

// orbvis.a.b.proj warns although proj is known: it has three parts after the application's, where
// two are the limit, and such an entry gets no hint. orbvis.LEFT.prj is reported for its resource,
// as the monitor is looked at only once the resource is known.
TEST(ResourceNames, UnknownNamesWarnOnceWithAHintWhenOneIsClose) {
  const struct {
    std::vector<std::string> lines;
    std::vector<std::string> warnings;
  } cases[] = {
      {{"*prj: merc"}, {"unknown resource *prj (did you mean *proj?)"}},
      {{"orbvis.shadee: off", "orbvis.shadee: on"},
       {"unknown resource orbvis.shadee (did you mean orbvis.shade?)"}},
      {{"Orbvis.Prj: merc"}, {"unknown resource Orbvis.Prj (did you mean Orbvis.Proj?)"}},
      {{"orbvis*nigth: 10"}, {"unknown resource orbvis*nigth (did you mean orbvis*night?)"}},
      {{"orbvis.frobnicate: 1"}, {"unknown resource orbvis.frobnicate"}},
      {{"orbvis.LEFT.prj: merc"}, {"unknown resource orbvis.LEFT.prj (did you mean orbvis.LEFT.proj?)"}},
      {{"orbvis.a.b.proj: merc"}, {"unknown resource orbvis.a.b.proj"}},
      // Loose entries serve every program: only a near miss is ours.
      {{"*frobnicate: 1"}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(warnings_for(c.lines), c.warnings) << c.lines[0];
}

TEST(ResourceNames, MonitorsThatDoNotExistAreNamedWithThoseThatDo) {
  // The resource is part of the warning's text, so one misspelt monitor gives a warning for each
  // of its entries. The sort puts mag before proj.
  EXPECT_EQ(warnings_for({"orbvis.RIGTH.proj: merc", "orbvis.RIGTH.mag: 2"}),
            std::vector<std::string>({
                "resource orbvis.RIGTH.mag names no monitor (the monitors are LEFT, RIGHT)",
                "resource orbvis.RIGTH.proj names no monitor (the monitors are LEFT, RIGHT)",
            }));
  EXPECT_EQ(warnings_for({"Orbvis*HDMI-1.grid: on"}, {"screen"}),
            std::vector<std::string>{
                "resource Orbvis*HDMI-1.grid names no monitor (the only monitor is screen)"});
  // The explicit {} gives an empty list in place of the default LEFT and RIGHT.
  EXPECT_EQ(warnings_for({"orbvis.HDMI-1.grid: on"}, {}),
            std::vector<std::string>{
                "resource orbvis.HDMI-1.grid names no monitor (the display has no monitors)"});
  // A Wayland compositor's outputs.
  EXPECT_EQ(warnings_for({"orbvis.DP-3.grid: on"}, {"DP-1", "HDMI-A-1"}, "output"),
            std::vector<std::string>{
                "resource orbvis.DP-3.grid names no output (the outputs are DP-1, HDMI-A-1)"});
}

}  // namespace
}  // namespace orbvis
