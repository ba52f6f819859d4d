// Where the pictures of a desktop go, and the resources of one monitor.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/settings.h"
#include "x11/monitors.h"
#include "x11/resources.h"

namespace orbvis {
namespace {

// The root is 3840 by 1080 in every case. The monitor cut at the edge starts at y -40 and is 1200
// high, so it would end at y 1160, and its width of 2400 would reach x 4320: clipped, it is 1920
// by 1080 at y 0. The one at x 4000 starts past the right edge, and with only LEFT remaining the
// answer is the whole root, not LEFT's own rectangle.
TEST(PictureAreas, OnePerMonitorOnTheRootOrOneOverAll) {
  const MonitorRect whole{"", 0, 0, 3840, 1080};
  const MonitorRect left{"LEFT", 0, 0, 1920, 1080}, right{"RIGHT", 1920, 0, 1920, 1080};
  struct Case {
    const char* name;
    std::vector<MonitorRect> monitors;
    bool span;
    std::vector<MonitorRect> areas;
  } cases[] = {
      {"no RandR monitors", {}, false, {whole}},
      {"one monitor", {{"screen", 0, 0, 3840, 1080}}, false, {whole}},
      {"two side by side", {left, right}, false, {left, right}},
      {"two, spanned", {left, right}, true, {whole}},
      {"one reaching past the root is cut at its edge",
       {left, {"RIGHT", 1920, -40, 2400, 1200}},
       false,
       {left, {"RIGHT", 1920, 0, 1920, 1080}}},
      {"one wholly off the root leaves one picture", {left, {"OFF", 4000, 0, 800, 600}}, false, {whole}},
  };
  for (const Case& c : cases) {
    DesktopLayout layout{3840, 1080, c.monitors};
    EXPECT_EQ(picture_areas(layout, c.span), c.areas) << c.name;
  }
}

TEST(MonitorResources, OwnEntriesFirstThenThePlainOnes) {
  XrmInitialize();
  // Starts null: the first XrmPutLineResource makes the database.
  XrmDatabase db = nullptr;
  for (const char* line : {"*proj: orthographic", "orbvis.proj: cylindrical", "orbvis.RIGHT.proj: merc",
                           "orbvis.RIGHT.label: on", "*LEFT.mag: 2"})
    XrmPutLineResource(&db, line);
  ResourceContext resources;
  resources.name = "orbvis";
  resources.database = db;

  // Sets up the context as output_settings does for one output, with the monitor's own entries
  // beside the full database. The lookup reads from own, so own is destroyed only after it.
  auto value = [&](const char* monitor, const char* instance, const char* cls) -> std::string {
    XrmDatabase own = monitor_resources(resources.database, monitor);
    ResourceContext of_monitor = resources;
    of_monitor.monitor = monitor;
    of_monitor.monitor_database = own;
    std::unique_ptr<char[]> text = res_get_string(of_monitor, instance, cls);
    if (own) XrmDestroyDatabase(own);
    return text ? text.get() : "(absent)";
  };
  EXPECT_EQ(value("RIGHT", "proj", "Proj"), "merc");
  EXPECT_EQ(value("RIGHT", "label", "Label"), "on");
  EXPECT_EQ(value("RIGHT", "mag", "Mag"), "(absent)");
  // The command line's plain entry, not the "*" line, for another monitor.
  EXPECT_EQ(value("LEFT", "proj", "Proj"), "cylindrical");
  EXPECT_EQ(value("LEFT", "mag", "Mag"), "2");
  // Null, not an empty database, is how output_settings knows to return the run's settings
  // unchanged.
  EXPECT_EQ(monitor_resources(resources.database, "MIDDLE"), nullptr);
  EXPECT_EQ(value("MIDDLE", "proj", "Proj"), "cylindrical");

  XrmDestroyDatabase(db);
}

TEST(MonitorResources, RunLevelEntriesAreFound) {
  XrmInitialize();
  XrmDatabase db = nullptr;
  for (const char* line : {"orbvis.M3.wait: 5", "orbvis.M3.proj: merc", "*M3.font: fixed", "orbvis.wait: 9",
                           "orbvis.M3.label: on", "orbvis.LEFT.span: on"})
    XrmPutLineResource(&db, line);
  // Holds M3's entries alone, so the plain wait and LEFT's span cannot turn up below. Of M3's
  // four, wait and font are reported, proj and label are not.
  XrmDatabase own = monitor_resources(db, "M3");
  std::vector<std::string> found = run_level_entries(own);
  // An asterisk sorts before letters, which puts *M3.font first whatever order the entries were
  // found in.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"*M3.font", "orbvis.M3.wait"}));
  EXPECT_TRUE(run_level_entries(nullptr).empty());
  XrmDestroyDatabase(own);
  XrmDestroyDatabase(db);
}

}  // namespace
}  // namespace orbvis
