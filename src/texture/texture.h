// An equirectangular image of the Earth as a texture: longitude -180 ..
// 180 degrees left to right, latitude 90 .. -90 top to bottom, held with
// its chain of reduced copies (each half the size of the one before,
// rounded up, every texel the mean of the part of the one before that it
// covers, so that every level's texel centres lie where its size says,
// and its byte one rounding of that mean taken exactly, not of the
// rounded bytes above) so that a picture pixel covering many texels gets
// their mean instead of an arbitrary one. Sampling is
// bilinear within a level, blended between the two nearest levels, and
// wraps around at +-180 degrees; at the poles it holds the edge row, and
// where the image is squeezed together along the parallels it takes
// several samples along them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "texture/image_file.h"

namespace orbvis {

struct TextureLevel {
  int width, height;
  ImageBytes rgb;  // rows top to bottom, 3 bytes per texel, and one spare byte
};

struct Texture {
  std::vector<TextureLevel> levels;  // [0] is the image itself
  // Texels of level 0 per radian of latitude and of longitude.
  double per_rad_lat = 0, per_rad_lon = 0;
};

// Colour with channels 0 .. 255 as floats: [0] red, [1] green, [2] blue,
// [3] unused; four floats to a register, so that a colour is worked on
// in one operation.
using Rgbf = float __attribute__((vector_size(16)));

// Builds the texture from an image, taking over its pixels (image is left
// empty). The levels take a third of the image's size more.
void texture_from_image(RgbImage& image, Texture& out);

// The level after `src` (half its size, rounded up) and its rests, the
// part of its texels' exact values its bytes leave over (see
// texture.cpp), from the rests of `src` (empty for an image's own
// level), as texture_from_image makes every level whose size halves by
// one step: for the tests of the levels.
void next_level(const TextureLevel& src, const std::vector<int8_t>& src_rests, TextureLevel& out,
                std::vector<int8_t>& out_rests);

// The colour at the point (u, v) of the image, u = 0 .. 1 from longitude
// -180 to 180, v = 0 .. 1 from latitude 90 to -90, averaged over a
// footprint of du by dv texels of level 0 centred there.
Rgbf texture_sample(const Texture& t, double u, double v, double du, double dv);
// The same from two textures of one size at once (a day and a night
// image): the samples are worked out once and read from both.
void texture_sample2(const Texture& a, const Texture& b, double u, double v, double du, double dv, Rgbf& ca,
                     Rgbf& cb);

// Where a bilinear sample of level 0 reads: the offsets of its four texels
// in the level's bytes and their weights. Two images of the same size
// share one (a day and a night image, usually).
struct BilinearTap {
  std::size_t o00, o10, o01, o11;  // top left, top right, bottom left, bottom right
  float w00, w10, w01, w11;
};

// The four texels around (u, v) of a level w x h and their weights:
// columns wrap around, rows hold at the top and bottom edges. u is in
// 0 .. 1 give or take half a level's width (the taps of a footprint).
inline BilinearTap tap_of(int w, int h, double u, double v) {
  // Shifted by whole widths and heights so that truncation is floor.
  const double s = u * w - 0.5 + 2.0 * w, t = v * h - 0.5 + 1.0;
  int xi = static_cast<int>(s);
  const float ax = static_cast<float>(s - xi);
  xi -= 2 * w;
  if (xi < 0) xi += w;
  if (xi >= w) xi -= w;
  const int x1 = xi + 1 == w ? 0 : xi + 1;
  const int ti = static_cast<int>(t);
  const float ay = static_cast<float>(t - ti);
  const int y0 = std::clamp(ti - 1, 0, h - 1), y1 = std::clamp(ti, 0, h - 1);
  const std::size_t r0 = static_cast<std::size_t>(y0) * w * 3, r1 = static_cast<std::size_t>(y1) * w * 3;
  const std::size_t c0 = 3 * static_cast<std::size_t>(xi), c1 = 3 * static_cast<std::size_t>(x1);
  return BilinearTap{r0 + c0, r0 + c1, r1 + c0, r1 + c1,
                     (1 - ax) * (1 - ay), ax * (1 - ay), (1 - ax) * ay, ax * ay};
}

// The tap of level 0 at (u, v) as texture_sample takes them.
inline BilinearTap level0_tap(const Texture& t, double u, double v) {
  return tap_of(t.levels[0].width, t.levels[0].height, u, v);
}
// The texel at p as floats. It reads four bytes: every level keeps one
// spare byte after its last texel for this.
inline Rgbf texel_colour(const uint8_t* p) {
#if defined(__SSE2__)
  // The bytes widened in the registers (the compiler's own conversion of
  // a byte vector goes through every byte one at a time); the same floats.
  int32_t bytes;
  std::memcpy(&bytes, p, sizeof bytes);
  const __m128i zero = _mm_setzero_si128();
  const __m128i wide = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(bytes), zero), zero);
  return reinterpret_cast<Rgbf>(_mm_cvtepi32_ps(wide));
#else
  using Bytes4 = uint8_t __attribute__((vector_size(4)));
  Bytes4 b;
  std::memcpy(&b, p, sizeof b);
  return __builtin_convertvector(b, Rgbf);
#endif
}

// Its colour in the texels of a level of the size the tap was made for.
inline Rgbf tap_colour(const uint8_t* p, const BilinearTap& k) {
  return texel_colour(p + k.o00) * k.w00 + texel_colour(p + k.o10) * k.w10 + texel_colour(p + k.o01) * k.w01 +
         texel_colour(p + k.o11) * k.w11;
}

// A point of the image and the footprint around it, as texture_sample
// takes them.
struct TexturePoint {
  double u, v, du, dv;
};

// The point at latitude lat and longitude lon (radians), whose parallel's
// cosine is coslat (passed in because the caller has it), for a patch of
// ground `north` radians across from south to north and `east` from west
// to east: it spans east / coslat radians of longitude.
inline TexturePoint texture_point(const Texture& t, double lat, double lon, double coslat, double north,
                                  double east) {
  constexpr double pi = 3.141592653589793;
  return TexturePoint{(lon + pi) * (1 / (2 * pi)), (pi / 2 - lat) * (1 / pi),
                      east * t.per_rad_lon / std::max(coslat, 1e-9), north * t.per_rad_lat};
}

// Whether a footprint is small enough for one bilinear sample of level 0.
inline bool within_one_texel(const TexturePoint& p) { return p.du <= 1 && p.dv <= 1; }

// The colour at latitude lat and longitude lon, as texture_point.
Rgbf texture_at(const Texture& t, double lat, double lon, double coslat, double north, double east);

}  // namespace orbvis
