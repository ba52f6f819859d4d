// Pictures as the tests read them back: PPM and PNG data decoded into RGB
// rows, and the box of the pixels where two pictures differ.
#pragma once

#include <png.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace orbvis_test {

struct Picture {
  int w = 0, h = 0;
  std::string pixels;  // RGB, top row first
  const uint8_t* at(int x, int y) const {
    return reinterpret_cast<const uint8_t*>(pixels.data()) + 3 * (static_cast<std::size_t>(y) * w + x);
  }
};

// A P6 picture of exactly w x h, else an empty one.
inline Picture read_ppm(const std::string& data, int w, int h) {
  const std::string header = "P6\n" + std::to_string(w) + " " + std::to_string(h) + "\n255\n";
  Picture p;
  if (data.compare(0, header.size(), header) != 0) return p;
  if (data.size() != header.size() + 3u * w * h) return p;
  p.w = w;
  p.h = h;
  p.pixels = data.substr(header.size());
  return p;
}

// A whole PNG, else an empty picture.
inline Picture read_png(const std::string& data) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  Picture p;
  if (!png_image_begin_read_from_memory(&image, data.data(), data.size())) return p;
  image.format = PNG_FORMAT_RGB;
  std::string pixels(PNG_IMAGE_SIZE(image), '\0');
  if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) return p;
  p.w = static_cast<int>(image.width);
  p.h = static_cast<int>(image.height);
  p.pixels = pixels;
  return p;
}

// The smallest box holding every pixel where a and b differ (inclusive
// corners); empty when they are the same.
struct Box {
  int x0 = 1 << 30, y0 = 1 << 30, x1 = -1, y1 = -1;
  bool empty() const { return x1 < 0; }
};

inline Box differences(const Picture& a, const Picture& b) {
  Box box;
  for (int y = 0; y < std::min(a.h, b.h); ++y)
    for (int x = 0; x < std::min(a.w, b.w); ++x)
      if (!std::equal(a.at(x, y), a.at(x, y) + 3, b.at(x, y))) {
        box.x0 = std::min(box.x0, x);
        box.y0 = std::min(box.y0, y);
        box.x1 = std::max(box.x1, x);
        box.y1 = std::max(box.y1, y);
      }
  return box;
}

}  // namespace orbvis_test
