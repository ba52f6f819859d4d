// The AVX2 lane set: four doubles to a register; sixteen classes or levels
// as in the SSE2 set. Only for the file compiled with AVX2 switched on
// (and fused multiply-add left off: with -ffp-contract=off the compiler
// fuses nothing anyway, and a fused product and sum would round once
// instead of twice).
#pragma once

#if !defined(__AVX2__)
#error "the AVX2 kernels need their file compiled with -mavx2"
#endif

#include <immintrin.h>

#include "render/shade_kernels.h"
#include "render/shade_lanes_sse2.h"

namespace orbvis::avx2 {
namespace {

struct Mask {
  __m256d m;
  static ORBVIS_LANE Mask none() { return {_mm256_setzero_pd()}; }
};
ORBVIS_LANE Mask operator|(Mask a, Mask b) { return {_mm256_or_pd(a.m, b.m)}; }
ORBVIS_LANE bool any(Mask a) { return _mm256_movemask_pd(a.m) != 0; }

struct Doubles {
  static constexpr int width = 4;
  using Mask = avx2::Mask;
  __m256d v;
  static ORBVIS_LANE Doubles all(double x) { return {_mm256_set1_pd(x)}; }
  static ORBVIS_LANE Doubles load(const double* p) { return {_mm256_loadu_pd(p)}; }
};
ORBVIS_LANE Doubles operator+(Doubles a, Doubles b) { return {_mm256_add_pd(a.v, b.v)}; }
ORBVIS_LANE Doubles operator-(Doubles a, Doubles b) { return {_mm256_sub_pd(a.v, b.v)}; }
ORBVIS_LANE Doubles operator*(Doubles a, Doubles b) { return {_mm256_mul_pd(a.v, b.v)}; }
ORBVIS_LANE Mask operator<(Doubles a, Doubles b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_LT_OQ)}; }
ORBVIS_LANE Mask operator>(Doubles a, Doubles b) { return {_mm256_cmp_pd(a.v, b.v, _CMP_GT_OQ)}; }
ORBVIS_LANE Mask unordered(Doubles a) { return {_mm256_cmp_pd(a.v, a.v, _CMP_UNORD_Q)}; }
ORBVIS_LANE Doubles select(Mask m, Doubles a, Doubles b) { return {_mm256_blendv_pd(b.v, a.v, m.m)}; }
// vminpd and vmaxpd: a < b ? a : b and a > b ? a : b, lane by lane.
ORBVIS_LANE Doubles min_of(Doubles a, Doubles b) { return {_mm256_min_pd(a.v, b.v)}; }
ORBVIS_LANE Doubles max_of(Doubles a, Doubles b) { return {_mm256_max_pd(a.v, b.v)}; }
ORBVIS_LANE Doubles sqrt_of(Doubles a) { return {_mm256_sqrt_pd(a.v)}; }

using sse2::Bytes16;
using sse2::Ints4;
ORBVIS_LANE Ints4 trunc4(const Doubles* d) { return {_mm256_cvttpd_epi32(d[0].v)}; }

struct Set {
  using Doubles = avx2::Doubles;
  using Ints4 = sse2::Ints4;
  using Bytes16 = sse2::Bytes16;
  static constexpr int map_blocks = 2;
};

}  // namespace
}  // namespace orbvis::avx2
