// Reading a picture file into memory: PNG (libpng) or JPEG (libjpeg), told
// apart by their first bytes, decoded to 8-bit RGB whatever the file's own
// layout (palette, grey, alpha, 16 bits per channel). Used for the day and
// night images that colour the Earth.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace orbvis {

// Rows top to bottom, 3 bytes per pixel (red, green, blue), and one spare
// byte after the last pixel (the texture reads pixels four bytes at a time).
struct RgbImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgb;
};

// Reads `path` into `out`. On failure returns false and sets `error` to
// the reason in a few words ("No such file or directory", "not a PNG or
// JPEG image", the decoder's own message); `out` is then empty.
bool read_image_file(const std::string& path, RgbImage& out, std::string& error);

}  // namespace orbvis
