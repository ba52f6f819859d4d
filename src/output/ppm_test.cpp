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

// Bands given whole go past the stream's buffer when they are large and
// the stream has a file (after what the buffer holds), through it when
// they are small or there is no file: the bytes are the same either way,
// in order, the header first.
TEST_F(Ppm, BandsWrittenWholeOrByRowsGiveTheSameBytes) {
  const int w = 700, h = 90;  // bands up to 90 rows of 2100 bytes: both sides of the direct write
  std::vector<uint8_t> rows(static_cast<std::size_t>(3 * w) * h);
  for (std::size_t i = 0; i < rows.size(); i++) rows[i] = static_cast<uint8_t>(i * 7 + i / 2100);
  auto write = [&](std::FILE* file, const std::vector<int>& bands) {
    PpmWriter ppm;
    ppm.begin(file, w, h);
    int y = 0;
    for (int n : bands) {
      if (n == 0) {
        ppm.put_row(rows.data() + static_cast<std::size_t>(y) * 3 * w);
        n = 1;
      } else {
        ppm.put_rows(rows.data() + static_cast<std::size_t>(y) * 3 * w, n);
      }
      y += n;
    }
    ASSERT_EQ(y, h);
  };
  std::FILE* by_rows = std::tmpfile();
  write(by_rows, std::vector<int>(h, 0));
  const std::string expected = contents_of(by_rows);
  std::fclose(by_rows);
  ASSERT_EQ(expected.size(), std::string("P6\n700 90\n255\n").size() + rows.size());

  // 0: one row by put_row; n: a band of n rows.
  const std::vector<std::vector<int>> plans = {{90}, {1, 40, 0, 0, 30, 17}, {3, 3, 3, 70, 11}, {45, 45}};
  for (const auto& plan : plans) {
    std::FILE* file = std::tmpfile();
    write(file, plan);
    EXPECT_TRUE(contents_of(file) == expected);
    std::fclose(file);

    char* memory = nullptr;
    std::size_t size = 0;
    std::FILE* no_file = open_memstream(&memory, &size);
    ASSERT_NE(no_file, nullptr);
    write(no_file, plan);
    std::fclose(no_file);
    EXPECT_TRUE(std::string(memory, size) == expected);
    std::free(memory);
  }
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

  // So does a large band, written past the stream's buffer.
  std::vector<uint8_t> band(3 * 1000 * 100);
  full = std::fopen("/dev/full", "w");
  ASSERT_NE(full, nullptr);
  text.clear();
  try {
    PpmWriter ppm;
    ppm.destination = "picture.ppm";
    ppm.begin(full, 1000, 100);
    ppm.put_rows(band.data(), 100);
  } catch (const PictureFailure& f) {
    text = f.text;
  }
  std::fclose(full);
  EXPECT_EQ(text, "unable to write the picture to picture.ppm (No space left on device)");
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
