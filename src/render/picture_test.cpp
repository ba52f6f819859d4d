#include "render/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/settings.h"
#include "scan/dots.h"
#include "scan/scan.h"

namespace orbvis {
namespace {

// What the back end saw, in order: "begin", one "row" per row, "end".
std::vector<std::string> events;
// At `begin`: the moment of the picture and the sizes of its lists.
int64_t time_at_begin = 0;
std::size_t runs_at_begin = 0, dots_at_begin = 0;

struct RecordRows {
  void put_row(const uint8_t*) { events.push_back("row"); }
};
RecordRows recorder;
const RowSink record_row = row_sink_to(recorder);

class RenderPicture : public testing::Test {
 protected:
  void SetUp() override {
    apply_defaults();
    settings.wdth = 16;
    settings.hght = 12;
    settings.fixed_time = 1797940800;
    settings.grid = true;
    events.clear();
    time_at_begin = 0;
    runs_at_begin = dots_at_begin = 0;
  }
};

// The back end starts with the picture's positions, runs and dots ready,
// gets every row once, and ends after the last one.
TEST_F(RenderPicture, BeginSeesTheReadyListsThenEveryRowThenEnd) {
  render_picture({[] {
                    events.push_back("begin");
                    time_at_begin = settings.current_time;
                    runs_at_begin = scanrun_list.size();
                    dots_at_begin = scanpoint_list.size();
                  },
                  record_row, [] { events.push_back("end"); }});
  std::vector<std::string> want = {"begin"};
  want.insert(want.end(), 12, "row");
  want.push_back("end");
  EXPECT_EQ(events, want);
  EXPECT_EQ(time_at_begin, 1797940800);
  EXPECT_GT(runs_at_begin, 0u);
  EXPECT_GT(dots_at_begin, 0u);
}

// The overlay is laid out on the ready lists before the header, and the
// rows reach the back end through the sink it returns.
struct Overlaid {
  RowSink writer;
  void put_row(const uint8_t* row) {
    events.push_back("overlaid");
    writer(row);
  }
};

TEST_F(RenderPicture, OverlayComesFirstAndTakesTheRows) {
  Overlaid overlaid;
  render_picture({[] { events.push_back("begin"); }, record_row, nullptr, [&](RowSink writer) {
                    events.push_back("overlay");
                    runs_at_begin = scanrun_list.size();
                    overlaid.writer = writer;
                    return row_sink_to(overlaid);
                  }});
  std::vector<std::string> want = {"overlay", "begin"};
  for (int y = 0; y < 12; ++y) {
    want.push_back("overlaid");
    want.push_back("row");
  }
  EXPECT_EQ(events, want);
  EXPECT_GT(runs_at_begin, 0u);
}

TEST_F(RenderPicture, BeginAndEndMayBeEmpty) {
  render_picture({nullptr, record_row, nullptr});
  EXPECT_EQ(events, std::vector<std::string>(12, "row"));
}

}  // namespace
}  // namespace orbvis
