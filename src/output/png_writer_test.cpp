#include "output/png_writer.h"

#include <gtest/gtest.h>
#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "core/messages.h"
#include "core/settings.h"
#include "output/ppm.h"
#include "render/picture.h"
#include "render/render.h"
#include "scan/dots.h"
#include "scan/scan.h"
#include "scan/view.h"
#include "support/streams.h"

namespace orbvis {
namespace {

using orbvis_test::contents_of;

// Decodes a PNG with libpng into RGB bytes; empty when it is not one.
std::string decode_png(const std::string& data, unsigned& width, unsigned& height) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return {};
  image.format = PNG_FORMAT_RGB;
  std::string pixels(PNG_IMAGE_SIZE(image), '\0');
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return {};
  width = image.width;
  height = image.height;
  return pixels;
}

// A shaded globe with land, a lake, stars and grid dots, from hand-made
// lists: every kind of pixel the renderer makes, in many brightnesses.
// The picture under test and its settings.
Settings settings;
Picture picture;

void make_picture(int w, int h) {
  settings = default_settings();
  settings.wdth = w;
  settings.hght = h;
  settings.sun_lat = 20;
  settings.sun_lon = 60;
  picture = Picture{};
  picture.width = w;
  picture.height = h;
  picture.positions = given_positions(settings);
  picture.view = make_view_frame(settings, 0, 0, 0);
  const ViewFrame& view_frame = picture.view;
  std::vector<ScanRun>& scanrun_list = picture.runs;
  std::vector<ScanPoint>& scanpoint_list = picture.dots;
  const double r = view_frame.pixels_per_unit;
  for (int y = 0; y < h; y++) {
    const double dy = y + 0.5 - view_frame.origin_y;
    if (dy * dy >= r * r) continue;
    int half = static_cast<int>(std::sqrt(r * r - dy * dy));
    const int cx = static_cast<int>(view_frame.origin_x);
    const int first = std::max(cx - half, 0), last = std::min(cx + half, w - 1);
    scanrun_list.push_back(ScanRun{y, first, last, 64});
    scanrun_list.push_back(ScanRun{y, first, (first + last) / 2, 1});
    if (y % 3 == 0) scanrun_list.push_back(ScanRun{y, first, (first + last) / 4, -1});
  }
  for (int y = 0; y < h; y += 2) {
    scanpoint_list.push_back(ScanPoint{0, y, ScanPointStar});
    scanpoint_list.push_back(ScanPoint{w / 2, y, ScanPointGrid});
  }
}

struct SizeCase {
  int w, h;
};

TEST(Png, DecodesToThePpmPixels) {
  // The last is compressed in many pieces on several workers.
  const SizeCase cases[] = {{64, 48}, {1, 1}, {7, 1}, {1, 5}, {301, 200}, {1000, 700}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << " x " << c.h);
    make_picture(c.w, c.h);
    std::FILE* ppm = std::tmpfile();
    std::FILE* png = std::tmpfile();
    ASSERT_TRUE(ppm && png);
    PpmWriter ppm_writer;
    ppm_writer.begin(ppm, c.w, c.h);
    render_image(settings, picture, row_sink_to(ppm_writer));
    PngWriter png_writer;
    png_writer.begin(png, c.w, c.h);
    render_image(settings, picture, row_sink_to(png_writer));
    png_writer.end();
    const std::string ppm_bytes = contents_of(ppm);
    const std::string header = "P6\n" + std::to_string(c.w) + " " + std::to_string(c.h) + "\n255\n";
    unsigned w = 0, h = 0;
    const std::string pixels = decode_png(contents_of(png), w, h);
    EXPECT_EQ(w, static_cast<unsigned>(c.w));
    EXPECT_EQ(h, static_cast<unsigned>(c.h));
    EXPECT_TRUE(pixels == ppm_bytes.substr(header.size())) << "pixels differ";
    std::fclose(ppm);
    std::fclose(png);
  }
}

// Also from a picture large enough that its rows are built on workers
// and its bands read where they lie by the pieces' workers: the failure
// comes while they still read them.
TEST(Png, WriteFailureIsFatal) {
  for (const auto& [width, height] : {std::pair{200, 150}, std::pair{1400, 900}}) {
    SCOPED_TRACE(testing::Message() << width << " x " << height);
    make_picture(width, height);
    std::FILE* full = std::fopen("/dev/full", "w");
    ASSERT_NE(full, nullptr);
    std::string text;
    PngWriter png;
    try {
      png.begin(full, width, height);
      render_image(settings, picture, row_sink_to(png));
      png.end();
    } catch (const PictureFailure& f) {
      text = f.text;
    }
    std::fclose(full);
    EXPECT_EQ(text, "cannot write the PNG image (No space left on device)");
  }
}

TEST(Png, RefusedHeaderIsFatal) {
  // A width beyond what PNG can store is libpng's error in the header.
  std::FILE* f = std::tmpfile();
  std::string text;
  PngWriter png;
  try {
    png.begin(f, -1, 1);  // 4294967295 to libpng
  } catch (const PictureFailure& e) {
    text = e.text;
  }
  std::fclose(f);
  EXPECT_NE(text.find("cannot write the PNG image ("), std::string::npos) << text;
}

}  // namespace
}  // namespace orbvis
