#include "render/picture.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "core/settings.h"
#include "render/render.h"
#include "text/annotate.h"
#include "support/test_images.h"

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

// Every row of a picture, one after another.
struct AllRows {
  int width;
  std::vector<uint8_t> bytes;
  void put_row(const uint8_t* row) { bytes.insert(bytes.end(), row, row + 3 * width); }
};

// The picture with its markers and label, as the screens draw them over
// the rows.
std::vector<uint8_t> draw(const Settings& settings) {
  PictureRun run;
  AllRows rows{settings.wdth, {}};
  Annotator annotator;
  annotator.markers = &run.markers;
  annotator.font = &run.font;
  render_picture(settings, run, {nullptr, row_sink_to(rows), nullptr, [&](RowSink writer, const Picture& p) {
                                   return annotate_screen_rows(annotator, settings, p.view, p.positions, writer);
                                 }});
  return rows.bytes;
}

// Two different pictures drawn at once on two threads are each what they
// are when drawn alone: a shaded globe close up over the finer coastlines
// with its grid, markers and label, and a map coloured from a day image by
// the textured rows' own workers, with markers of another size. Neither draws random numbers (no stars, no random
// viewpoint): their order is the one thing the threads would share.
TEST(PicturesAtOnce, TwoThreadsDrawWhatEachDrawsAlone) {
  const std::string day = test_image_dir() + "/two-threads-day.png";
  std::vector<unsigned char> rgb(64 * 32 * 3);
  for (std::size_t i = 0; i < rgb.size(); i++) rgb[i] = static_cast<unsigned char>((i * 37) % 251);
  ASSERT_TRUE(write_test_png(day, 64, 32, rgb));

  Settings globe = default_settings();
  globe.wdth = 320;
  globe.hght = 240;
  globe.fixed_time = 1750000000;
  globe.viewpoint_kind = ViewpointFixed;
  globe.view_lat = 61;
  globe.view_lon = 6;
  globe.mag = 40;
  globe.stars = false;
  globe.grid = true;
  globe.markers = true;
  globe.label = true;
  Settings map = default_settings();
  map.wdth = 400;
  map.hght = 200;
  map.fixed_time = 1760000000;
  map.proj = ProjectionMercator;
  map.viewpoint_kind = ViewpointFixed;
  map.stars = false;
  map.daymap = day;
  map.markers = true;
  map.overlay_scale = 2;

  const std::vector<uint8_t> globe_alone = draw(globe), map_alone = draw(map);
  ASSERT_EQ(globe_alone.size(), 320u * 240 * 3);
  ASSERT_EQ(map_alone.size(), 400u * 200 * 3);
  ASSERT_NE(globe_alone, std::vector<uint8_t>(globe_alone.size(), 0));
  // The map's markers are there: pure red pixels of their dots.
  bool red = false;
  for (std::size_t i = 0; i + 2 < map_alone.size(); i += 3)
    red = red || (map_alone[i] == 255 && map_alone[i + 1] == 0 && map_alone[i + 2] == 0);
  ASSERT_TRUE(red);
  for (int round = 0; round < 3; round++) {
    std::vector<uint8_t> globe_together, map_together;
    std::thread a([&] { globe_together = draw(globe); });
    std::thread b([&] { map_together = draw(map); });
    a.join();
    b.join();
    EXPECT_TRUE(globe_together == globe_alone) << "round " << round;
    EXPECT_TRUE(map_together == map_alone) << "round " << round;
  }
}

}  // namespace
}  // namespace orbvis
