// Reading a picture file into memory: PNG (libpng) or JPEG (libjpeg), told
// apart by their first bytes, decoded to 8-bit RGB whatever the file's own
// layout (palette, grey, alpha, 16 bits per channel). Used for the day and
// night images that colour the Earth, and for the cloud image, whose
// cover may come from a PNG's alpha instead. libjpeg is opened at the
// first JPEG image a run reads; when it cannot be, the reason names it.
//
// Only regular files are read (a FIFO or a device would block or never
// end), and only images of at most `max_image_pixels`: the size in the
// header is checked before any pixel is allocated, and the decoders' own
// memory stays within a small multiple of the image's size. A file that
// ends early or whose data is damaged is refused, not shown in part.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "texture/image_room.h"

namespace orbvis {

// The largest image read, in pixels: a little more than NASA's largest
// monthly images, 21600 x 10800 (233,280,000 pixels).
inline constexpr std::size_t max_image_pixels = 250'000'000;
// The longest side read, in pixels (JPEG's own limit is 65500).
inline constexpr std::size_t max_image_side = 65'500;

// Rows top to bottom, 3 bytes per pixel (red, green, blue), and one spare
// byte after the last pixel (the texture reads pixels four bytes at a time).
struct RgbImage {
  int width = 0, height = 0;
  ImageBytes rgb;
};

// What a PNG with alpha gives: its colour laid on black (the day and night
// images), or its alpha as grey in all three channels (a cloud image, whose
// cover is the alpha when it has one and the brightness when it has not).
// Images without alpha read the same either way.
enum class AlphaUse { lay_on_black, as_grey };

// The reason given for an image of w x h pixels that the memory cannot hold.
std::string no_room_for_image(std::size_t w, std::size_t h);

// Reads `path` into `out`. On failure returns false and sets `error` to
// the reason in a few words ("No such file or directory", "is a directory",
// "is not a regular file", "not a PNG or JPEG image", "image of W x H
// pixels is larger than ... ", the decoder's own message); `out` is then
// empty.
bool read_image_file(const std::string& path, RgbImage& out, std::string& error,
                     AlphaUse alpha = AlphaUse::lay_on_black);

}  // namespace orbvis
