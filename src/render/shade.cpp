#include "render/shade.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE2__) && defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#define ORBVIS_AVX2 1
#endif

#include "core/messages.h"
#include "core/settings.h"
#include "render/pixel_pack.h"
#include "render/render.h"

namespace orbvis {

int night_shade = 0;
int edge_shade = 0;
double shade_span = 0;
#if defined(ORBVIS_AVX2)
bool shade_wide_lanes = __builtin_cpu_supports("avx2");
#else
bool shade_wide_lanes = false;
#endif

namespace {

// val = trunc(d * shade_span + edge_shade), limited to 0..255. Limiting
// the double to 0..255 before the conversion gives the same result as
// truncating first and keeps the conversion in the int range. A value
// below 0 happens only on a tiny globe with day < night, where a rim
// pixel's point lies a little outside the unit sphere: it is dark, not an
// error. Only a value that is not a number stops the program.
inline uint8_t level_of(double d) {
  const double f = d * shade_span + edge_shade;
  OV_ASSERT_TEXT(f == f, "val >= 0");
  const int val = static_cast<int>(std::min(std::max(f, 0.0), 255.0));
  return static_cast<uint8_t>(d < 0 ? night_shade : val);
}

inline bool is_surface(uint8_t c) { return c == PixelLand || c == PixelWater; }

// Z of the globe's point from q = Z^2 by two quadratic pieces instead of
// a square root; a little high near the rim, 1.0000000002 at the centre.
// Every globe picture is shaded from it.
inline double globe_z(double q) {
  if (q > 0.13) return 0.2219037586 + q * (1.153263483 - 0.3751672414 * q);
  if (q > 0) return 0.065372935 + q * (3.56143 - 9.637346154 * q);
  return 0;
}

// Pixels first .. last - 1 of a globe row, one at a time.
void globe_pixels(int first, int last, int w, const uint8_t* classes, const ViewVec& sun,
                  double T, double y_term, const double* inv_x, uint8_t* row) {
  for (int i = first; i < last; i++) {
    const uint8_t k = classes[i];
    if (!is_surface(k)) {
      OV_ASSERT_TEXT(k <= PixelGridWater, "0");
      store_pixel(row, i, w, class_base[k]);
      continue;
    }
    const double X = inv_x[i];
    const double Z = globe_z(T - X * X);
    const double d = (X * sun.X + y_term) + Z * sun.Z;
    store_pixel(row, i, w, shaded_colour(k, level_of(d)));
  }
}

#if defined(__SSE2__)

// The row loops are worth their speed only with these small pieces
// inlined, which the compiler does not always do on its own.
#define ALWAYS_INLINE inline __attribute__((always_inline))

// Sixteen pixels at a time, two doubles to a register. The lanes carry
// out exactly the operations of the one-pixel code in the same order, so
// every result is the same double; the branches of that code become
// masks: both pieces of globe_z are worked out and one is kept, and the
// night brightness replaces the day brightness where d < 0.

// The brightness arithmetic shared by every lane.
struct LevelLanes {
  __m128d span, edge, zero, top;
  __m128i night;
  LevelLanes()
      : span(_mm_set1_pd(shade_span)),
        edge(_mm_set1_pd(edge_shade)),
        zero(_mm_setzero_pd()),
        top(_mm_set1_pd(255.0)),
        night(_mm_set1_epi32(night_shade)) {}
  // trunc(d * shade_span + edge_shade) limited to 0..255, as level_of;
  // a value that is not a number stays one through the limits and
  // becomes INT_MIN, which has the sign bit set.
  ALWAYS_INLINE __m128i day(__m128d d) const {
    const __m128d f = _mm_add_pd(_mm_mul_pd(d, span), edge);
    return _mm_cvttpd_epi32(_mm_min_pd(top, _mm_max_pd(zero, f)));
  }
  // Four levels from two pairs of dot products: day01 and day23 from
  // day(), night where d < 0.
  ALWAYS_INLINE __m128i four(__m128d d01, __m128d d23, __m128i day01, __m128i day23) const {
    const __m128i v = _mm_unpacklo_epi64(day01, day23);
    const __m128i n = _mm_castps_si128(_mm_shuffle_ps(_mm_castpd_ps(_mm_cmplt_pd(d01, zero)),
                                                      _mm_castpd_ps(_mm_cmplt_pd(d23, zero)),
                                                      _MM_SHUFFLE(2, 0, 2, 0)));
    return _mm_or_si128(_mm_and_si128(n, night), _mm_andnot_si128(n, v));
  }
};

// A globe row's arithmetic, two columns to a register.
struct GlobeLanes : LevelLanes {
  __m128d T, y_term, sx, sz, bend, a0, a1, a2, b0, b1, b2;
  GlobeLanes(double row_T, double row_y_term, const ViewVec& sun)
      : T(_mm_set1_pd(row_T)),
        y_term(_mm_set1_pd(row_y_term)),
        sx(_mm_set1_pd(sun.X)),
        sz(_mm_set1_pd(sun.Z)),
        bend(_mm_set1_pd(0.13)),
        a0(_mm_set1_pd(0.2219037586)),
        a1(_mm_set1_pd(1.153263483)),
        a2(_mm_set1_pd(0.3751672414)),
        b0(_mm_set1_pd(0.065372935)),
        b1(_mm_set1_pd(3.56143)),
        b2(_mm_set1_pd(9.637346154)) {}
  // The dot products of the columns whose X are X[0] and X[1]: globe_z's
  // two pieces, and 0 where q <= 0. `inner` promises q > 0.13 for both,
  // where only the first piece is needed.
  template <bool inner>
  ALWAYS_INLINE __m128d dot2(const double* X_of) const {
    const __m128d X = _mm_loadu_pd(X_of);
    const __m128d q = _mm_sub_pd(T, _mm_mul_pd(X, X));
    const __m128d za = _mm_add_pd(a0, _mm_mul_pd(q, _mm_sub_pd(a1, _mm_mul_pd(a2, q))));
    __m128d Z = za;
    if (!inner) {
      const __m128d zb = _mm_add_pd(b0, _mm_mul_pd(q, _mm_sub_pd(b1, _mm_mul_pd(b2, q))));
      const __m128d high = _mm_cmpgt_pd(q, bend);
      const __m128d low = _mm_andnot_pd(high, _mm_cmpgt_pd(q, zero));
      Z = _mm_or_pd(_mm_and_pd(high, za), _mm_and_pd(low, zb));
    }
    return _mm_add_pd(_mm_add_pd(_mm_mul_pd(X, sx), y_term), _mm_mul_pd(Z, sz));
  }
  // The levels of four columns; `nan` collects the sign bits of any
  // brightness that is not a number.
  template <bool inner>
  ALWAYS_INLINE __m128i four(const double* X_of, __m128i& nan) const {
    const __m128d d01 = dot2<inner>(X_of), d23 = dot2<inner>(X_of + 2);
    const __m128i day01 = day(d01), day23 = day(d23);
    nan = _mm_or_si128(nan, _mm_or_si128(day01, day23));
    return LevelLanes::four(d01, d23, day01, day23);
  }
};

// Columns i .. i + m - 1 of n map rows from their levels (levels[j][k]
// for column i + j of row k) and classes.
ALWAYS_INLINE void store_map_columns(const int32_t (*levels)[4], int i, int m, int w, int n,
                                     const uint8_t* const* classes, uint8_t* const* rows) {
  if (m == 16 && i + 16 < w) {
    // Columns to rows: by[k][g] holds row k's levels of columns
    // i + 4g .. i + 4g + 3.
    __m128i by[4][4];
    for (int g = 0; g < 4; g++) {
      const __m128i* col = reinterpret_cast<const __m128i*>(levels[4 * g]);
      const __m128i t0 = _mm_unpacklo_epi32(col[0], col[1]);
      const __m128i t1 = _mm_unpacklo_epi32(col[2], col[3]);
      const __m128i t2 = _mm_unpackhi_epi32(col[0], col[1]);
      const __m128i t3 = _mm_unpackhi_epi32(col[2], col[3]);
      by[0][g] = _mm_unpacklo_epi64(t0, t1);
      by[1][g] = _mm_unpackhi_epi64(t0, t1);
      by[2][g] = _mm_unpacklo_epi64(t2, t3);
      by[3][g] = _mm_unpackhi_epi64(t2, t3);
    }
    for (int k = 0; k < n; k++) {
      const __m128i c = load_classes16(classes[k] + i);
      OV_ASSERT_TEXT(!bad_class(c), "0");
      const __m128i v = _mm_packus_epi16(_mm_packs_epi32(by[k][0], by[k][1]),
                                         _mm_packs_epi32(by[k][2], by[k][3]));
      store_colours16(rows[k] + 3 * i, c, v);
    }
  } else {
    for (int k = 0; k < n; k++)
      for (int j = 0; j < m; j++) {
        const uint8_t c = classes[k][i + j];
        OV_ASSERT_TEXT(c <= PixelGridWater, "0");
        store_pixel(rows[k], i + j, w, shaded_colour(c, static_cast<uint8_t>(levels[j][k])));
      }
  }
}

// The columns of a globe row sixteen at a time, as far as they go;
// returns the first column left to globe_pixels.
int globe_groups_sse2(int w, const uint8_t* classes, const ViewVec& sun, double T, double y_term,
                      const double* inv_x, uint8_t* row) {
  const GlobeLanes lanes(T, y_term, sun);
  // Whole groups of sixteen that leave at least one pixel after them, for
  // the two bytes written past a group.
  int i = 0;
  for (; i + 16 < w; i += 16) {
    const __m128i k = load_classes16(classes + i);
    uint8_t* out = row + 3 * i;
    const __m128i zero = _mm_setzero_si128();
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(k, zero)) == 0xFFFF) {  // all space
      std::memset(out, 0, 48);
      continue;
    }
    if (bad_class(k)) break;  // the pixel by pixel code stops the program
    const __m128i surface = _mm_or_si128(_mm_cmpeq_epi8(k, _mm_set1_epi8(PixelLand)),
                                         _mm_cmpeq_epi8(k, _mm_set1_epi8(PixelWater)));
    if (_mm_movemask_epi8(surface) == 0) {  // space, stars and grid dots only
      store_colours16(out, k, zero);
      continue;
    }
    // q = T - X^2 is least at one end of the group, where |X| is largest
    // (rounding keeps that order): if both ends are inside the bend of
    // globe_z, every pixel between is.
    const double* X = inv_x + i;
    __m128i nan = zero, v0, v1, v2, v3;
    if (T - X[0] * X[0] > 0.13 && T - X[15] * X[15] > 0.13) {
      v0 = lanes.four<true>(X, nan);
      v1 = lanes.four<true>(X + 4, nan);
      v2 = lanes.four<true>(X + 8, nan);
      v3 = lanes.four<true>(X + 12, nan);
    } else {
      v0 = lanes.four<false>(X, nan);
      v1 = lanes.four<false>(X + 4, nan);
      v2 = lanes.four<false>(X + 8, nan);
      v3 = lanes.four<false>(X + 12, nan);
    }
    if (_mm_movemask_ps(_mm_castsi128_ps(nan)) != 0) break;  // left to the pixel by pixel code
    store_colours16(out, k, _mm_packus_epi16(_mm_packs_epi32(v0, v1), _mm_packs_epi32(v2, v3)));
  }
  return i;
}

// The columns of n map rows (up to four; the chains start at x, z)
// sixteen at a time, two rows to a register.
void map_columns_sse2(int w, int n, const double* x, const double* z, const double* row_term, double cd,
                      double sd, const ViewVec& sun, const uint8_t* const* classes, uint8_t* const* rows) {
  const LevelLanes lanes;
  const __m128d sx = _mm_set1_pd(sun.X), sz = _mm_set1_pd(sun.Z);
  const __m128d vcd = _mm_set1_pd(cd), vsd = _mm_set1_pd(sd);
  const __m128d rt01 = _mm_loadu_pd(row_term), rt23 = _mm_loadu_pd(row_term + 2);
  __m128d x01 = _mm_loadu_pd(x), x23 = _mm_loadu_pd(x + 2);
  __m128d z01 = _mm_loadu_pd(z), z23 = _mm_loadu_pd(z + 2);
  // levels[j][k]: column i + j of row k.
  alignas(16) int32_t levels[16][4];
  for (int i = 0; i < w; i += 16) {
    const int m = std::min(16, w - i);
    __m128i nan = _mm_setzero_si128();
    for (int j = 0; j < m; j++) {
      const __m128d d01 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(x01, sx), rt01), _mm_mul_pd(z01, sz));
      const __m128d d23 = _mm_add_pd(_mm_add_pd(_mm_mul_pd(x23, sx), rt23), _mm_mul_pd(z23, sz));
      const __m128i day01 = lanes.day(d01), day23 = lanes.day(d23);
      nan = _mm_or_si128(nan, _mm_or_si128(day01, day23));
      _mm_store_si128(reinterpret_cast<__m128i*>(levels[j]), lanes.four(d01, d23, day01, day23));
      const __m128d nx01 = _mm_add_pd(_mm_mul_pd(x01, vcd), _mm_mul_pd(z01, vsd));
      const __m128d nx23 = _mm_add_pd(_mm_mul_pd(x23, vcd), _mm_mul_pd(z23, vsd));
      z01 = _mm_sub_pd(_mm_mul_pd(z01, vcd), _mm_mul_pd(x01, vsd));
      z23 = _mm_sub_pd(_mm_mul_pd(z23, vcd), _mm_mul_pd(x23, vsd));
      x01 = nx01;
      x23 = nx23;
    }
    OV_ASSERT_TEXT(_mm_movemask_ps(_mm_castsi128_ps(nan)) == 0, "val >= 0");
    store_map_columns(levels, i, m, w, n, classes, rows);
  }
}
#endif

#if defined(ORBVIS_AVX2)
// The same in four-double lanes for processors with AVX2, chosen when the
// program starts. Only AVX2 is switched on here, not fused multiply-add,
// which would round a product and a sum once instead of twice.
#pragma GCC push_options
#pragma GCC target("avx2")

struct WideLevelLanes {
  __m256d span, edge, zero, top, night;
  WideLevelLanes()
      : span(_mm256_set1_pd(shade_span)),
        edge(_mm256_set1_pd(edge_shade)),
        zero(_mm256_setzero_pd()),
        top(_mm256_set1_pd(255.0)),
        night(_mm256_set1_pd(night_shade)) {}
  // The levels of four dot products, as level_of; `nan` collects the
  // lanes whose brightness is not a number.
  ALWAYS_INLINE __m128i four(__m256d d, __m256d& nan) const {
    const __m256d f = _mm256_add_pd(_mm256_mul_pd(d, span), edge);
    nan = _mm256_or_pd(nan, _mm256_cmp_pd(f, f, _CMP_UNORD_Q));
    const __m256d day = _mm256_min_pd(top, _mm256_max_pd(zero, f));
    return _mm256_cvttpd_epi32(_mm256_blendv_pd(day, night, _mm256_cmp_pd(d, zero, _CMP_LT_OQ)));
  }
};

struct WideGlobeLanes : WideLevelLanes {
  __m256d T, y_term, sx, sz, bend, a0, a1, a2, b0, b1, b2;
  WideGlobeLanes(double row_T, double row_y_term, const ViewVec& sun)
      : T(_mm256_set1_pd(row_T)),
        y_term(_mm256_set1_pd(row_y_term)),
        sx(_mm256_set1_pd(sun.X)),
        sz(_mm256_set1_pd(sun.Z)),
        bend(_mm256_set1_pd(0.13)),
        a0(_mm256_set1_pd(0.2219037586)),
        a1(_mm256_set1_pd(1.153263483)),
        a2(_mm256_set1_pd(0.3751672414)),
        b0(_mm256_set1_pd(0.065372935)),
        b1(_mm256_set1_pd(3.56143)),
        b2(_mm256_set1_pd(9.637346154)) {}
  template <bool inner>
  ALWAYS_INLINE __m128i four(const double* X_of, __m256d& nan) const {
    const __m256d X = _mm256_loadu_pd(X_of);
    const __m256d q = _mm256_sub_pd(T, _mm256_mul_pd(X, X));
    const __m256d za = _mm256_add_pd(a0, _mm256_mul_pd(q, _mm256_sub_pd(a1, _mm256_mul_pd(a2, q))));
    __m256d Z = za;
    if (!inner) {
      const __m256d zb = _mm256_add_pd(b0, _mm256_mul_pd(q, _mm256_sub_pd(b1, _mm256_mul_pd(b2, q))));
      const __m256d high = _mm256_cmp_pd(q, bend, _CMP_GT_OQ);
      const __m256d low = _mm256_andnot_pd(high, _mm256_cmp_pd(q, zero, _CMP_GT_OQ));
      Z = _mm256_or_pd(_mm256_and_pd(high, za), _mm256_and_pd(low, zb));
    }
    const __m256d d = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(X, sx), y_term), _mm256_mul_pd(Z, sz));
    return WideLevelLanes::four(d, nan);
  }
};

// globe_groups_sse2 four columns to a register.
int globe_groups_avx2(int w, const uint8_t* classes, const ViewVec& sun, double T, double y_term,
                      const double* inv_x, uint8_t* row) {
  const WideGlobeLanes lanes(T, y_term, sun);
  // Whole groups of sixteen that leave at least one pixel after them, for
  // the two bytes written past a group.
  int i = 0;
  for (; i + 16 < w; i += 16) {
    const __m128i k = load_classes16(classes + i);
    uint8_t* out = row + 3 * i;
    const __m128i zero = _mm_setzero_si128();
    if (_mm_movemask_epi8(_mm_cmpeq_epi8(k, zero)) == 0xFFFF) {  // all space
      std::memset(out, 0, 48);
      continue;
    }
    if (bad_class(k)) break;  // the pixel by pixel code stops the program
    const __m128i surface = _mm_or_si128(_mm_cmpeq_epi8(k, _mm_set1_epi8(PixelLand)),
                                         _mm_cmpeq_epi8(k, _mm_set1_epi8(PixelWater)));
    if (_mm_movemask_epi8(surface) == 0) {  // space, stars and grid dots only
      store_colours16(out, k, zero);
      continue;
    }
    // q = T - X^2 is least at one end of the group, where |X| is largest
    // (rounding keeps that order): if both ends are inside the bend of
    // globe_z, every pixel between is.
    const double* X = inv_x + i;
    __m256d nan = _mm256_setzero_pd();
    __m128i v0, v1, v2, v3;
    if (T - X[0] * X[0] > 0.13 && T - X[15] * X[15] > 0.13) {
      v0 = lanes.four<true>(X, nan);
      v1 = lanes.four<true>(X + 4, nan);
      v2 = lanes.four<true>(X + 8, nan);
      v3 = lanes.four<true>(X + 12, nan);
    } else {
      v0 = lanes.four<false>(X, nan);
      v1 = lanes.four<false>(X + 4, nan);
      v2 = lanes.four<false>(X + 8, nan);
      v3 = lanes.four<false>(X + 12, nan);
    }
    if (_mm256_movemask_pd(nan) != 0) break;  // left to the pixel by pixel code
    store_colours16(out, k, _mm_packus_epi16(_mm_packs_epi32(v0, v1), _mm_packs_epi32(v2, v3)));
  }
  return i;
}

// map_columns_sse2 with four rows' chains in each of `groups` registers;
// two groups let the processor overlap two chains.
template <int groups>
void map_columns_avx2(int w, int n, const double* x, const double* z, const double* row_term, double cd,
                      double sd, const ViewVec& sun, const uint8_t* const* classes, uint8_t* const* rows) {
  const WideLevelLanes lanes;
  const __m256d sx = _mm256_set1_pd(sun.X), sz = _mm256_set1_pd(sun.Z);
  const __m256d vcd = _mm256_set1_pd(cd), vsd = _mm256_set1_pd(sd);
  __m256d rt[groups], px[groups], pz[groups];
  for (int g = 0; g < groups; g++) {
    rt[g] = _mm256_loadu_pd(row_term + 4 * g);
    px[g] = _mm256_loadu_pd(x + 4 * g);
    pz[g] = _mm256_loadu_pd(z + 4 * g);
  }
  alignas(16) int32_t levels[groups][16][4];
  for (int i = 0; i < w; i += 16) {
    const int m = std::min(16, w - i);
    __m256d nan = _mm256_setzero_pd();
    for (int j = 0; j < m; j++) {
      for (int g = 0; g < groups; g++) {
        const __m256d d =
            _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(px[g], sx), rt[g]), _mm256_mul_pd(pz[g], sz));
        _mm_store_si128(reinterpret_cast<__m128i*>(levels[g][j]), lanes.four(d, nan));
        const __m256d nx = _mm256_add_pd(_mm256_mul_pd(px[g], vcd), _mm256_mul_pd(pz[g], vsd));
        pz[g] = _mm256_sub_pd(_mm256_mul_pd(pz[g], vcd), _mm256_mul_pd(px[g], vsd));
        px[g] = nx;
      }
    }
    OV_ASSERT_TEXT(_mm256_movemask_pd(nan) == 0, "val >= 0");
    for (int g = 0; g < groups && 4 * g < n; g++)
      store_map_columns(levels[g], i, m, w, std::min(4, n - 4 * g), classes + 4 * g, rows + 4 * g);
  }
}

#pragma GCC pop_options
#endif

// The latitude of map row y in the view frame.
double map_row_latitude(int y, bool mercator) {
  const double Y = (view_frame.origin_y - y) * view_frame.units_per_pixel;
  if (!mercator) return std::atan(Y);
  const double a = std::atan(std::exp(Y));
  return (a - quarter_pi) + (a - quarter_pi);
}

// The map projections: row y is the parallel of view latitude phi; the
// point of column 0 is turned along it one column at a time by an exact
// rotation, so no sine or cosine is evaluated per pixel. That rotation is
// a chain in which every step waits for the one before, so up to eight
// rows are coloured together, each row's chain in a lane of its own; each
// row's arithmetic is exactly what it would be alone. The dot product is
// worked out for every pixel and used for land and water only: cheaper
// than a jump at every coastline.
void shade_map_rows(int y, int n, bool mercator, const uint8_t* const* classes, const ViewVec& sun,
                    uint8_t* const* rows) {
  const double upp = view_frame.units_per_pixel;
  const double lon0 = (0 - view_frame.origin_x) * upp;
  const double sin0 = std::sin(lon0), cos0 = std::cos(lon0);
  // Lanes beyond the n rows repeat the first row and are not stored.
  double x[map_rows_at_once], z[map_rows_at_once], row_term[map_rows_at_once];
  for (int k = 0; k < map_rows_at_once; k++) {
    const double s = std::sin(map_row_latitude(y + (k < n ? k : 0), mercator));
    // c from s, not cos(phi): keeps s^2 + c^2 = 1 as the rotation assumes.
    const double c = std::sqrt(1 - s * s);
    x[k] = sin0 * c;
    z[k] = cos0 * c;
    row_term[k] = s * sun.Y;
  }
  const double sd = std::sin(upp);
  const double cd = std::cos(upp);
  const int w = settings.wdth;
#if defined(ORBVIS_AVX2)
  if (shade_wide_lanes) {
    if (n > 4)
      map_columns_avx2<2>(w, n, x, z, row_term, cd, sd, sun, classes, rows);
    else
      map_columns_avx2<1>(w, n, x, z, row_term, cd, sd, sun, classes, rows);
    return;
  }
#endif
#if defined(__SSE2__)
  for (int k = 0; k < n; k += 4)
    map_columns_sse2(w, std::min(4, n - k), x + k, z + k, row_term + k, cd, sd, sun, classes + k,
                     rows + k);
#else
  for (int k = 0; k < n; k++) {
    double px = x[k], pz = z[k];
    for (int i = 0; i < w; i++) {
      const uint8_t c = classes[k][i];
      OV_ASSERT_TEXT(c <= PixelGridWater, "0");
      const double d = (px * sun.X + row_term[k]) + pz * sun.Z;
      store_pixel(rows[k], i, w, shaded_colour(c, level_of(d)));
      const double nx = px * cd + pz * sd;
      const double nz = pz * cd - px * sd;
      px = nx;
      pz = nz;
    }
  }
#endif
}

}  // namespace

uint8_t shade_level(double d) { return level_of(d); }

void sun_direction(ViewVec& out) {
  const double lat = settings.sun_lat * deg_to_rad;
  const double lon = settings.sun_lon * deg_to_rad;
  const double x = std::sin(lon) * std::cos(lat);
  const double y = std::sin(lat);
  const double z = std::cos(lon) * std::cos(lat);
  out = view_rotate(x, y, z);
}

void shade_values_setup() {
  const double t = settings.term / 100.0;
  night_shade = static_cast<int>(settings.night * percent_to_level);
  edge_shade =
      static_cast<int>((settings.night * (1 - t) + t * settings.day) * percent_to_level);
  shade_span = settings.day * percent_to_level - edge_shade;
}

void shade_row_orthographic(int y, const uint8_t* classes, const ViewVec& sun,
                            const double* inv_x, uint8_t* row) {
  // The row index itself, not the pixel centre: the same convention as inv_x.
  const double Y = (view_frame.origin_y - y) * view_frame.units_per_pixel;
  const double T = 1 - Y * Y;
  const double y_term = Y * sun.Y;
  const int w = settings.wdth;
  int i = 0;
#if defined(ORBVIS_AVX2)
  if (shade_wide_lanes)
    i = globe_groups_avx2(w, classes, sun, T, y_term, inv_x, row);
  else
#endif
#if defined(__SSE2__)
    i = globe_groups_sse2(w, classes, sun, T, y_term, inv_x, row);
#endif
  globe_pixels(i, w, w, classes, sun, T, y_term, inv_x, row);
}

void shade_row_mercator(int y, const uint8_t* classes, const ViewVec& sun, uint8_t* row) {
  shade_map_rows(y, 1, true, &classes, sun, &row);
}

void shade_row_cylindrical(int y, const uint8_t* classes, const ViewVec& sun, uint8_t* row) {
  shade_map_rows(y, 1, false, &classes, sun, &row);
}

void shade_rows_mercator(int y, int n, const uint8_t* const* classes, const ViewVec& sun,
                         uint8_t* const* rows) {
  shade_map_rows(y, n, true, classes, sun, rows);
}

void shade_rows_cylindrical(int y, int n, const uint8_t* const* classes, const ViewVec& sun,
                            uint8_t* const* rows) {
  shade_map_rows(y, n, false, classes, sun, rows);
}

}  // namespace orbvis
