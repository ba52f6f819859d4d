// Writing RGB pixels into a row a whole pixel at a time: a pixel is packed
// into 32 bits in memory order (red, green, blue, one byte to spare) and
// stored with one 4-byte write, whose spare byte the next pixel overwrites.
// The last pixel of a row is stored byte by byte so that nothing is
// written past the row. Used by the flat and the shaded colourings and
// their kernels (the sixteen-pixel stores are the lane sets' own).
//
// The functions have internal linkage: the kernels that use them are
// compiled for different instruction sets, and each file must keep its
// own copy (see shade_kernels.h).
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "render/render.h"

namespace orbvis {

namespace {

constexpr uint32_t pack_rgb(uint8_t r, uint8_t g, uint8_t b) {
  return std::bit_cast<uint32_t>(std::array<uint8_t, 4>{r, g, b, 0});
}

// Per PixelClass (indices 6 and 7 unused): the channels that carry a
// shaded brightness, and the fixed part of the colour.
inline constexpr uint32_t class_channels[8] = {0, pack_rgb(0, 255, 0), pack_rgb(0, 0, 255), 0, 0, 0, 0, 0};
inline constexpr uint32_t class_base[8] = {0, 0, 0, pack_rgb(255, 255, 255), pack_rgb(255, 255, 255),
                                           pack_rgb(255, 255, 255), 0, 0};
// The flat colours: space black, land green, water blue, dots white.
inline constexpr uint32_t class_flat[8] = {0,
                                           pack_rgb(0, 255, 0),
                                           pack_rgb(0, 0, 255),
                                           pack_rgb(255, 255, 255),
                                           pack_rgb(255, 255, 255),
                                           pack_rgb(255, 255, 255),
                                           0,
                                           0};
// A brightness in all three channels, for masking with class_channels.
inline constexpr uint32_t every_channel = pack_rgb(1, 1, 1);

// The colour of class c (0..5) with shaded brightness v.
inline uint32_t shaded_colour(uint8_t c, uint8_t v) {
  return ((v * every_channel) & class_channels[c]) | class_base[c];
}

// Stores pixel i of a row of w pixels.
inline void store_pixel(uint8_t* row, int i, int w, uint32_t rgb) {
  uint8_t* out = row + 3 * i;
  if (i + 1 < w) {
    std::memcpy(out, &rgb, 4);
  } else {
    uint8_t bytes[4];
    std::memcpy(bytes, &rgb, 4);
    out[0] = bytes[0];
    out[1] = bytes[1];
    out[2] = bytes[2];
  }
}

}  // namespace
}  // namespace orbvis
