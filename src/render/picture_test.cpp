#include "render/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"

namespace orbvis {
namespace {

// What the back end saw, in order: "begin", one "row" per row, "end".
struct Events {
  std::vector<std::string> seen;
  void put_row(const uint8_t*) { seen.push_back("row"); }
};

// Passes the rows on, noting each.
struct Overlaid {
  Events& events;
  RowSink writer;
  void put_row(const uint8_t* row) {
    events.seen.push_back("overlaid");
    writer(row);
  }
};

class RenderPicture : public testing::Test {
 protected:
  void SetUp() override {
    settings.wdth = 16;
    settings.hght = 12;
    settings.fixed_time = 1797940800;
    settings.grid = true;
  }
  Settings settings = default_settings();
  PictureRun run;
  Events events;
};

// The back end starts with the picture's positions, runs and dots ready,
// gets every row once, and ends after the last one.
TEST_F(RenderPicture, BeginSeesTheReadyListsThenEveryRowThenEnd) {
  int64_t time_at_begin = 0;
  std::size_t runs_at_begin = 0, dots_at_begin = 0;
  render_picture(settings, run,
                 {[&](const Picture& p) {
                    events.seen.push_back("begin");
                    time_at_begin = p.positions.time;
                    runs_at_begin = p.runs.size();
                    dots_at_begin = p.dots.size();
                  },
                  row_sink_to(events), [&](const Picture&) { events.seen.push_back("end"); }});
  std::vector<std::string> want = {"begin"};
  want.insert(want.end(), 12, "row");
  want.push_back("end");
  EXPECT_EQ(events.seen, want);
  EXPECT_EQ(time_at_begin, 1797940800);
  EXPECT_GT(runs_at_begin, 0u);
  EXPECT_GT(dots_at_begin, 0u);
}

// The overlay is laid out on the ready lists before the header, and the
// rows reach the back end through the sink it returns.
TEST_F(RenderPicture, OverlayComesFirstAndTakesTheRows) {
  Overlaid overlaid{events, {}};
  std::size_t runs_at_overlay = 0;
  render_picture(settings, run,
                 {[&](const Picture&) { events.seen.push_back("begin"); }, row_sink_to(events), nullptr,
                  [&](RowSink writer, const Picture& p) {
                    events.seen.push_back("overlay");
                    runs_at_overlay = p.runs.size();
                    overlaid.writer = writer;
                    return row_sink_to(overlaid);
                  }});
  std::vector<std::string> want = {"overlay", "begin"};
  for (int y = 0; y < 12; ++y) {
    want.push_back("overlaid");
    want.push_back("row");
  }
  EXPECT_EQ(events.seen, want);
  EXPECT_GT(runs_at_overlay, 0u);
}

TEST_F(RenderPicture, BeginAndEndMayBeEmpty) {
  render_picture(settings, run, {nullptr, row_sink_to(events), nullptr});
  EXPECT_EQ(events.seen, std::vector<std::string>(12, "row"));
}

}  // namespace
}  // namespace orbvis
