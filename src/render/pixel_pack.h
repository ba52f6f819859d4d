// Writing RGB pixels into a row a whole pixel at a time: a pixel is packed
// into 32 bits in memory order (red, green, blue, one byte to spare) and
// stored with one 4-byte write, whose spare byte the next pixel overwrites.
// The last pixel of a row is stored byte by byte so that nothing is
// written past the row. Used by the flat and the shaded colourings, which
// also store sixteen pixels at a time from vectors of classes and levels.
#pragma once

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

#include "render/render.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orbvis {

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

#if defined(__SSE2__)

// Sixteen pixels' colours from their classes and brightnesses, stored at
// out: 48 bytes and 2 more that the next pixel overwrites. Land gets the
// level in green, water in blue, stars and grid dots are white.
inline __attribute__((always_inline)) void store_colours16(uint8_t* out, __m128i classes, __m128i levels) {
  const __m128i land = _mm_cmpeq_epi8(classes, _mm_set1_epi8(PixelLand));
  const __m128i water = _mm_cmpeq_epi8(classes, _mm_set1_epi8(PixelWater));
  const __m128i white = _mm_cmpgt_epi8(classes, _mm_set1_epi8(PixelWater));
  const __m128i g = _mm_or_si128(_mm_and_si128(land, levels), white);
  const __m128i b = _mm_or_si128(_mm_and_si128(water, levels), white);
  const __m128i zero = _mm_setzero_si128();
  const __m128i rg_lo = _mm_unpacklo_epi8(white, g), rg_hi = _mm_unpackhi_epi8(white, g);
  const __m128i b_lo = _mm_unpacklo_epi8(b, zero), b_hi = _mm_unpackhi_epi8(b, zero);
  // Four pixels as (r, g, b, 0) words each; then two pixels of every
  // 64-bit half are closed up to six bytes and stored.
  const __m128i quads[4] = {_mm_unpacklo_epi16(rg_lo, b_lo), _mm_unpackhi_epi16(rg_lo, b_lo),
                            _mm_unpacklo_epi16(rg_hi, b_hi), _mm_unpackhi_epi16(rg_hi, b_hi)};
  const __m128i first = _mm_set1_epi64x(0xFFFFFF);
  const __m128i second = _mm_set1_epi64x(0xFFFFFF000000);
  for (const __m128i& p : quads) {
    const __m128i six = _mm_or_si128(_mm_and_si128(p, first), _mm_and_si128(_mm_srli_epi64(p, 8), second));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), six);
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out + 6), _mm_unpackhi_epi64(six, six));
    out += 12;
  }
}

inline __m128i load_classes16(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

// True when some byte of a class vector is above PixelGridWater.
inline bool bad_class(__m128i classes) {
  const __m128i top = _mm_set1_epi8(PixelGridWater);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(classes, top), top)) != 0xFFFF;
}

#endif

}  // namespace orbvis
