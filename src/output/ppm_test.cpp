#include "output/ppm.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "render/picture.h"
#include "render/render.h"
#include "scan/dots.h"
#include "scan/scan.h"
#include "scan/view.h"
#include "support/streams.h"

namespace orbvis {
namespace {

using orbvis_test::contents_of;

// Empty lists: every picture is black, which is all the header and byte
// count need.
class Ppm : public testing::Test {
 protected:
  std::string picture(int w, int h) {
    Settings settings = default_settings();
    settings.wdth = w;
    settings.hght = h;
    Picture empty;
    empty.width = w;
    empty.height = h;
    empty.view = make_view_frame(settings, 0, 0, 0);
    std::FILE* file = std::tmpfile();
    PpmWriter ppm;
    ppm.begin(file, w, h);
    render_image(settings, empty, row_sink_to(ppm));
    const std::string out = contents_of(file);
    std::fclose(file);
    return out;
  }
};

struct SizeCase {
  int w, h;
  const char* header;
};

TEST_F(Ppm, HeaderAndByteCount) {
  const SizeCase cases[] = {
      {1, 1, "P6\n1 1\n255\n"},
      {512, 512, "P6\n512 512\n255\n"},
      {640, 480, "P6\n640 480\n255\n"},  // width first
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header);
    const std::string out = picture(c.w, c.h);
    const std::string header = c.header;
    ASSERT_GE(out.size(), header.size());
    EXPECT_EQ(out.substr(0, header.size()), header);
    EXPECT_EQ(out.size(), header.size() + 3u * c.w * c.h);
  }
  EXPECT_EQ(picture(1, 1).size(), 14u);
  EXPECT_EQ(picture(512, 512).size(), 786447u);
}

TEST_F(Ppm, RowBytesUnchanged) {
  // Bytes equal to newline and carriage return pass through untouched.
  std::FILE* file = std::tmpfile();
  PpmWriter ppm;
  ppm.begin(file, 2, 2);
  const uint8_t a[6] = {'\n', '\r', 0, 255, '\n', 26};
  const uint8_t b[6] = {1, 2, 3, 4, 5, 6};
  ppm.put_row(a);
  ppm.put_row(b);
  EXPECT_EQ(contents_of(file), std::string("P6\n2 2\n255\n\n\r\0\xff\n\x1a\x01\x02\x03\x04\x05\x06", 23));
  std::fclose(file);
}

TEST(PpmWrite, ShortWriteFailsThePictureWithTheReason) {
  // A row larger than the stream's buffer fails at once.
  std::vector<uint8_t> row(3 * 20000);
  std::FILE* full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  std::string text;
  try {
    PpmWriter ppm;
    ppm.begin(full, 20000, 1);
    ppm.put_row(row.data());
  } catch (const PictureFailure& f) {
    text = f.text;
  }
  std::fclose(full);
  EXPECT_EQ(text, "unable to write the picture to standard output (No space left on device)");
}

TEST(PpmDeathTest, RowsLeftInTheBufferAreNotAnError) {
  // Every row of a small picture fits the stream's buffer, so no row write
  // fails; the writer neither flushes nor closes standard output, and the
  // run ends normally.
  EXPECT_EXIT(
      {
        Settings settings = default_settings();
        settings.wdth = 4;
        settings.hght = 4;
        PictureRun run;
        if (!std::freopen("/dev/full", "w", stdout)) std::_Exit(2);
        write_ppm_picture(settings, run, stdout);
        std::_Exit(0);
      },
      testing::ExitedWithCode(0), "");
}

}  // namespace
}  // namespace orbvis
