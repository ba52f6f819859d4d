// The SSE2 lane set: two doubles to a register, and sixteen classes or
// levels to a register. Its Ints4 and Bytes16 also serve the AVX2 set.
// Only for files compiled for x86-64, where SSE2 is always there.
#pragma once

#include <emmintrin.h>

#include <cstdint>

#include "render/render.h"
#include "render/shade_kernels.h"

namespace orbvis::sse2 {
namespace {

struct Mask {
  __m128d m;
  static ORBVIS_LANE Mask none() { return {_mm_setzero_pd()}; }
};
ORBVIS_LANE Mask operator|(Mask a, Mask b) { return {_mm_or_pd(a.m, b.m)}; }
ORBVIS_LANE bool any(Mask a) { return _mm_movemask_pd(a.m) != 0; }

struct Doubles {
  static constexpr int width = 2;
  using Mask = sse2::Mask;
  __m128d v;
  static ORBVIS_LANE Doubles all(double x) { return {_mm_set1_pd(x)}; }
  static ORBVIS_LANE Doubles load(const double* p) { return {_mm_loadu_pd(p)}; }
};
ORBVIS_LANE Doubles operator+(Doubles a, Doubles b) { return {_mm_add_pd(a.v, b.v)}; }
ORBVIS_LANE Doubles operator-(Doubles a, Doubles b) { return {_mm_sub_pd(a.v, b.v)}; }
ORBVIS_LANE Doubles operator*(Doubles a, Doubles b) { return {_mm_mul_pd(a.v, b.v)}; }
ORBVIS_LANE Mask operator<(Doubles a, Doubles b) { return {_mm_cmplt_pd(a.v, b.v)}; }
ORBVIS_LANE Mask operator>(Doubles a, Doubles b) { return {_mm_cmpgt_pd(a.v, b.v)}; }
ORBVIS_LANE Mask unordered(Doubles a) { return {_mm_cmpunord_pd(a.v, a.v)}; }
ORBVIS_LANE Doubles select(Mask m, Doubles a, Doubles b) {
  return {_mm_or_pd(_mm_and_pd(m.m, a.v), _mm_andnot_pd(m.m, b.v))};
}
// minpd and maxpd: a < b ? a : b and a > b ? a : b, lane by lane.
ORBVIS_LANE Doubles min_of(Doubles a, Doubles b) { return {_mm_min_pd(a.v, b.v)}; }
ORBVIS_LANE Doubles max_of(Doubles a, Doubles b) { return {_mm_max_pd(a.v, b.v)}; }
ORBVIS_LANE Doubles sqrt_of(Doubles a) { return {_mm_sqrt_pd(a.v)}; }

struct Ints4 {
  __m128i v;
  static ORBVIS_LANE Ints4 load(const int32_t* p) { return {_mm_load_si128(reinterpret_cast<const __m128i*>(p))}; }
};
ORBVIS_LANE void store(int32_t* p, Ints4 a) { _mm_store_si128(reinterpret_cast<__m128i*>(p), a.v); }
ORBVIS_LANE Ints4 trunc4(const Doubles* d) {
  return {_mm_unpacklo_epi64(_mm_cvttpd_epi32(d[0].v), _mm_cvttpd_epi32(d[1].v))};
}
ORBVIS_LANE void transpose4(Ints4& a, Ints4& b, Ints4& c, Ints4& d) {
  const __m128i t0 = _mm_unpacklo_epi32(a.v, b.v), t1 = _mm_unpacklo_epi32(c.v, d.v);
  const __m128i t2 = _mm_unpackhi_epi32(a.v, b.v), t3 = _mm_unpackhi_epi32(c.v, d.v);
  a.v = _mm_unpacklo_epi64(t0, t1);
  b.v = _mm_unpackhi_epi64(t0, t1);
  c.v = _mm_unpacklo_epi64(t2, t3);
  d.v = _mm_unpackhi_epi64(t2, t3);
}

struct Bytes16 {
  __m128i v;
  static ORBVIS_LANE Bytes16 load(const uint8_t* p) { return {_mm_loadu_si128(reinterpret_cast<const __m128i*>(p))}; }
  static ORBVIS_LANE Bytes16 all(uint8_t x) { return {_mm_set1_epi8(static_cast<char>(x))}; }
};
ORBVIS_LANE bool all_space(Bytes16 k) { return _mm_movemask_epi8(_mm_cmpeq_epi8(k.v, _mm_setzero_si128())) == 0xFFFF; }
ORBVIS_LANE bool unknown_class(Bytes16 k) {
  const __m128i top = _mm_set1_epi8(PixelGridWater);
  return _mm_movemask_epi8(_mm_cmpeq_epi8(_mm_max_epu8(k.v, top), top)) != 0xFFFF;
}
ORBVIS_LANE bool any_surface(Bytes16 k) {
  const __m128i surface = _mm_or_si128(_mm_cmpeq_epi8(k.v, _mm_set1_epi8(PixelLand)),
                                       _mm_cmpeq_epi8(k.v, _mm_set1_epi8(PixelWater)));
  return _mm_movemask_epi8(surface) != 0;
}
// Sixteen levels of 0..255 as bytes (the saturating packs change none).
ORBVIS_LANE Bytes16 pack_levels(Ints4 a, Ints4 b, Ints4 c, Ints4 d) {
  return {_mm_packus_epi16(_mm_packs_epi32(a.v, b.v), _mm_packs_epi32(c.v, d.v))};
}
// Sixteen pixels' colours from their classes (none unknown) and levels,
// stored at out: 48 bytes and 2 more that the next pixel overwrites. Land
// gets the level in green, water in blue, stars and grid dots are white.
ORBVIS_LANE void store_colours16(uint8_t* out, Bytes16 classes, Bytes16 levels) {
  const __m128i land = _mm_cmpeq_epi8(classes.v, _mm_set1_epi8(PixelLand));
  const __m128i water = _mm_cmpeq_epi8(classes.v, _mm_set1_epi8(PixelWater));
  const __m128i white = _mm_cmpgt_epi8(classes.v, _mm_set1_epi8(PixelWater));
  const __m128i g = _mm_or_si128(_mm_and_si128(land, levels.v), white);
  const __m128i b = _mm_or_si128(_mm_and_si128(water, levels.v), white);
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

struct Set {
  using Doubles = sse2::Doubles;
  using Ints4 = sse2::Ints4;
  using Bytes16 = sse2::Bytes16;
  // Two blocks of four rows would need more than the sixteen registers.
  static constexpr int map_blocks = 1;
};

}  // namespace
}  // namespace orbvis::sse2
