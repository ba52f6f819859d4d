#include "texture/texture.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>
#include <functional>

#include "core/angles.h"
#include "core/process.h"
#include "core/worker_pool.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orbvis {

namespace {

// How the texels of one line of a level make a texel of the next. The
// next has n = ceil(m / 2) texels over the same span as the m of the
// level above, so its texel i is centred at c = (i + 0.5) * m / n - 0.5
// in the texels of the level above and covers s = m / n of them. With m
// even that is the pair 2i, 2i + 1, taken as their mean. With m odd it is
// the mean over [c - s/2, c + s/2] of the line drawn straight from texel
// centre to texel centre (which is how the texture is sampled): weights
// whose centre is c, so that the texel centres of every level lie where
// its size says. Rounding the size up and taking whole pairs instead
// would move them toward the far end, by up to a texel.
constexpr int cover_taps = 5;
struct Cover {
  int taps;  // the texels of the level above with a weight, in order
  int at[cover_taps];
  float weight[cover_taps];
};

// The integral of the hat function (1 - |t| for |t| < 1) from -inf to x.
double hat_below(double x) {
  if (x <= -1) return 0;
  if (x <= 0) return (x + 1) * (x + 1) / 2;
  if (x < 1) return 1 - (1 - x) * (1 - x) / 2;
  return 1;
}

// The cover of every texel of a line of odd length m; `wrap` for the
// columns (a full circle of longitude), else the edge texels hold.
std::vector<Cover> covers_of(int m, int n, bool wrap) {
  std::vector<Cover> out(static_cast<std::size_t>(n));
  const double s = static_cast<double>(m) / n;
  for (int i = 0; i < n; i++) {
    const double a = i * s - 0.5, b = (i + 1) * s - 0.5;
    Cover c{};
    const int first = static_cast<int>(std::ceil(a - 1));
    for (int k = 0; k < cover_taps; k++) {
      const int j = first + k;
      const double part = (hat_below(b - j) - hat_below(a - j)) / s;
      if (part <= 0) continue;
      c.at[c.taps] = wrap ? (j % m + m) % m : std::clamp(j, 0, m - 1);
      c.weight[c.taps++] = static_cast<float>(part);
    }
    out[static_cast<std::size_t>(i)] = c;
  }
  return out;
}

// What a level's bytes leave over of its texels' exact values: a texel's
// exact value, in 1/256 of a byte's step, is 256 times its byte plus its
// rest (-128 .. 127). Every level is built from the exact values of the
// one above: built from the rounded bytes, every level would add a
// rounding of its own, and over the coarse levels these would add up to
// about a step, upward (a fine image, with more levels between its texels
// and a pixel's footprint, would show its colours a little off their
// places). So every level's bytes are one rounding of the exact mean of
// what they cover. Level 0's bytes are exact: it has no rests.
using Rests = std::vector<int8_t>;

// The exact value of byte i of a level.
template <bool with_rests>
inline int exact_at(const uint8_t* bytes, const int8_t* rests, std::size_t i) {
  if constexpr (with_rests)
    return (bytes[i] << 8) + rests[i];
  else
    return bytes[i] << 8;
}

// The exact mean of the two by two texels of a level whose channel c of
// the top left one is byte i (rows `row` bytes long).
template <bool with_rests>
inline int mean_of_four(const uint8_t* bytes, const int8_t* rests, std::size_t i, std::size_t row) {
  const auto at = [&](std::size_t k) { return exact_at<with_rests>(bytes, rests, k); };
  return (at(i) + at(i + 3) + at(i + row) + at(i + row + 3) + 2) >> 2;
}

// An exact value (0 .. 255 * 256) as its byte and its rest.
inline void store_exact(int v, uint8_t& byte, int8_t& rest) {
  const int b = (v + 128) >> 8;
  byte = static_cast<uint8_t>(b);
  rest = static_cast<int8_t>(v - (b << 8));
}

// The low three bytes of `b` and of `r` (a texel's channels, packed) as
// its bytes and rests.
inline void put3(uint8_t* bytes, int8_t* rests, uint32_t b, uint32_t r) {
  bytes[0] = static_cast<uint8_t>(b);
  bytes[1] = static_cast<uint8_t>(b >> 8);
  bytes[2] = static_cast<uint8_t>(b >> 16);
  rests[0] = static_cast<int8_t>(static_cast<uint8_t>(r));
  rests[1] = static_cast<int8_t>(static_cast<uint8_t>(r >> 8));
  rests[2] = static_cast<int8_t>(static_cast<uint8_t>(r >> 16));
}

// Rows first .. last - 1 of the level `out` after `src` (both sides of
// `src` even): every texel the mean of the two by two it covers. A row is
// taken a stretch at a time: first the sums of the two rows' exact values
// byte by byte, then each texel from two of those sums a texel apart.
template <bool with_rests>
void halve_rows(const TextureLevel& src, const int8_t* src_rests, TextureLevel& out, int8_t* out_rests, int first,
                int last) {
  const std::size_t in_row = static_cast<std::size_t>(src.width) * 3, out_row = static_cast<std::size_t>(out.width) * 3;
  constexpr int stretch = 128;  // texels of `out`
  int32_t pairs[6 * stretch + 1];  // and one read by the last texel's fourth lane
  pairs[6 * stretch] = 0;
  for (int y = first; y < last; y++) {
    const std::size_t r = 2 * static_cast<std::size_t>(y) * in_row;
    const uint8_t* top = src.rgb.data() + r;
    const uint8_t* bottom = top + in_row;
    const int8_t* top_rests = with_rests ? src_rests + r : nullptr;
    const int8_t* bottom_rests = with_rests ? top_rests + in_row : nullptr;
    uint8_t* __restrict o = out.rgb.data() + static_cast<std::size_t>(y) * out_row;
    int8_t* __restrict orest = out_rests + static_cast<std::size_t>(y) * out_row;
    for (int x0 = 0; x0 < out.width; x0 += stretch) {
      const int n = std::min(stretch, out.width - x0);
      const std::size_t k0 = 6 * static_cast<std::size_t>(x0), bytes = 6 * static_cast<std::size_t>(n);
      std::size_t k = 0;
#if defined(__SSE2__)
      const __m128i zero = _mm_setzero_si128();
      for (; k + 8 <= bytes; k += 8) {
        const auto load8 = [](const void* p) { return _mm_loadl_epi64(static_cast<const __m128i*>(p)); };
        const __m128i b16 = _mm_add_epi16(_mm_unpacklo_epi8(load8(top + k0 + k), zero),
                                          _mm_unpacklo_epi8(load8(bottom + k0 + k), zero));
        __m128i lo = _mm_slli_epi32(_mm_unpacklo_epi16(b16, zero), 8);
        __m128i hi = _mm_slli_epi32(_mm_unpackhi_epi16(b16, zero), 8);
        if constexpr (with_rests) {
          const __m128i t8 = load8(top_rests + k0 + k), b8 = load8(bottom_rests + k0 + k);
          const __m128i r16 =
              _mm_add_epi16(_mm_srai_epi16(_mm_unpacklo_epi8(t8, t8), 8), _mm_srai_epi16(_mm_unpacklo_epi8(b8, b8), 8));
          lo = _mm_add_epi32(lo, _mm_srai_epi32(_mm_unpacklo_epi16(r16, r16), 16));
          hi = _mm_add_epi32(hi, _mm_srai_epi32(_mm_unpackhi_epi16(r16, r16), 16));
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + k), lo);
        _mm_storeu_si128(reinterpret_cast<__m128i*>(pairs + k + 4), hi);
      }
#endif
      for (; k < bytes; k++)
        pairs[k] = exact_at<with_rests>(top, top_rests, k0 + k) + exact_at<with_rests>(bottom, bottom_rests, k0 + k);
      for (int x = 0; x < n; x++) {
        const std::size_t i = 3 * static_cast<std::size_t>(x0 + x);
#if defined(__SSE2__)
        // The three channels at once, as store_exact takes them.
        __m128i a, b;
        std::memcpy(&a, pairs + 6 * x, sizeof a);
        std::memcpy(&b, pairs + 6 * x + 3, sizeof b);
        const __m128i v = _mm_srai_epi32(_mm_add_epi32(_mm_add_epi32(a, b), _mm_set1_epi32(2)), 2);
        const __m128i byte = _mm_srai_epi32(_mm_add_epi32(v, _mm_set1_epi32(128)), 8);
        const __m128i rest = _mm_sub_epi32(v, _mm_slli_epi32(byte, 8));
        const __m128i b16 = _mm_packs_epi32(byte, byte), r16 = _mm_packs_epi32(rest, rest);
        const uint32_t bb = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(b16, b16)));
        const uint32_t rr = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packs_epi16(r16, r16)));
        put3(o + i, orest + i, bb, rr);
#else
        for (int c = 0; c < 3; c++)
          store_exact((pairs[6 * x + c] + pairs[6 * x + 3 + c] + 2) >> 2, o[i + c], orest[i + c]);
#endif
      }
    }
  }
}

// Rows first .. last - 1 of the level `out` two after `src` (whose sides
// are multiples of 4), and on the way the two rows of the level `mid`
// between them that each covers: the same bytes as two halvings, without
// the rests of `mid`.
template <bool with_rests>
void quarter_rows(const TextureLevel& src, const int8_t* src_rests, TextureLevel& mid, TextureLevel& out,
                  int8_t* out_rests, int first, int last) {
  const std::size_t in_row = static_cast<std::size_t>(src.width) * 3;
  const std::size_t mid_row = static_cast<std::size_t>(mid.width) * 3, out_row = static_cast<std::size_t>(out.width) * 3;
  for (int y = first; y < last; y++) {
    const std::size_t r0 = 4 * static_cast<std::size_t>(y) * in_row, r2 = r0 + 2 * in_row;
    uint8_t* __restrict m0 = mid.rgb.data() + 2 * static_cast<std::size_t>(y) * mid_row;
    uint8_t* __restrict m1 = m0 + mid_row;
    uint8_t* __restrict o = out.rgb.data() + static_cast<std::size_t>(y) * out_row;
    int8_t* __restrict orest = out_rests + static_cast<std::size_t>(y) * out_row;
    const auto mean = [&](std::size_t i) { return mean_of_four<with_rests>(src.rgb.data(), src_rests, i, in_row); };
    for (int x = 0; x < out.width; x++)
      for (int c = 0; c < 3; c++) {
        const std::size_t a = 12 * static_cast<std::size_t>(x) + c, b = a + 6;  // texels 4x, 4x + 2
        const int v00 = mean(r0 + a), v10 = mean(r0 + b), v01 = mean(r2 + a), v11 = mean(r2 + b);
        const std::size_t m = 6 * static_cast<std::size_t>(x) + c;
        m0[m] = static_cast<uint8_t>((v00 + 128) >> 8);
        m0[m + 3] = static_cast<uint8_t>((v10 + 128) >> 8);
        m1[m] = static_cast<uint8_t>((v01 + 128) >> 8);
        m1[m + 3] = static_cast<uint8_t>((v11 + 128) >> 8);
        store_exact((v00 + v10 + v01 + v11 + 2) >> 2, o[3 * x + c], orest[3 * x + c]);
      }
  }
}

// The covers of the n texels of a line of the next level from the m of
// a level: by covers_of on an odd side, pairs on an even one.
std::vector<Cover> line_covers(int m, int n, bool wrap) {
  if (m % 2) return covers_of(m, n, wrap);
  std::vector<Cover> pairs(static_cast<std::size_t>(n));
  for (int i = 0; i < n; i++) pairs[static_cast<std::size_t>(i)] = Cover{2, {2 * i, 2 * i + 1}, {0.5f, 0.5f}};
  return pairs;
}

// The taps of every texel of a line of the next level, laid out for
// cover_rows: each texel has the same number of taps (the most any has),
// the ones it lacks of weight 0 on its first texel (adding 0 times
// a texel's value leaves a sum of values >= 0 as it was), so that a row is worked
// on without a branch for each texel. `at` is the offset of a tap's texel
// in a row of floats (3 per texel), `weight` its weight.
struct LineTaps {
  int taps = 0;
  std::vector<int> at;
  std::vector<float> weight;
};

LineTaps line_taps(const std::vector<Cover>& covers) {
  LineTaps t;
  for (const Cover& c : covers) t.taps = std::max(t.taps, c.taps);
  t.at.resize(covers.size() * t.taps);
  t.weight.resize(covers.size() * t.taps);
  for (std::size_t x = 0; x < covers.size(); x++)
    for (int b = 0; b < t.taps; b++) {
      const bool real = b < covers[x].taps;
      t.at[x * t.taps + b] = 3 * covers[x].at[real ? b : 0];
      t.weight[x * t.taps + b] = real ? covers[x].weight[b] : 0.0f;
    }
  return t;
}

// Rows of the level above as floats of their exact values, for the rows
// of one band: a row of the level after is made of up to cover_taps rows
// in a row, and the next row of it of mostly the same ones, so each is
// converted once for the few rows that read it. Slot k holds the row
// whose number is k modulo `slots` (more than any row's span of rows).
constexpr int float_row_slots = 8;
struct FloatRows {
  std::size_t row_floats = 0;  // 3 per texel and one spare, read by the last texel's fourth lane
  std::vector<float> values;   // float_row_slots rows
  int held[float_row_slots];
};

// The room for the float rows of `bands` bands of a level `width` wide.
std::vector<FloatRows> float_rows_for(int bands, int width) {
  std::vector<FloatRows> out(static_cast<std::size_t>(bands));
  for (FloatRows& f : out) {
    f.row_floats = static_cast<std::size_t>(width) * 3 + 1;
    f.values.assign(f.row_floats * float_row_slots, 0.0f);
    std::fill(std::begin(f.held), std::end(f.held), -1);
  }
  return out;
}

// Row r of `src` as floats, in `f`.
template <bool with_rests>
const float* float_row(const TextureLevel& src, const int8_t* src_rests, FloatRows& f, int r) {
  float* row = f.values.data() + static_cast<std::size_t>(r % float_row_slots) * f.row_floats;
  if (f.held[r % float_row_slots] == r) return row;
  const std::size_t n = static_cast<std::size_t>(src.width) * 3, first = static_cast<std::size_t>(r) * n;
  const uint8_t* bytes = src.rgb.data() + first;
  const int8_t* rests = with_rests ? src_rests + first : nullptr;
  std::size_t k = 0;
#if defined(__SSE2__)
  // Eight at a time in the registers: the same floats.
  const __m128i zero = _mm_setzero_si128();
  for (; k + 8 <= n; k += 8) {
    const __m128i b16 = _mm_slli_epi16(_mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(bytes + k)), zero), 8);
    __m128i lo = _mm_unpacklo_epi16(b16, zero), hi = _mm_unpackhi_epi16(b16, zero);
    if constexpr (with_rests) {
      const __m128i r8 = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(rests + k));
      const __m128i r16 = _mm_srai_epi16(_mm_unpacklo_epi8(r8, r8), 8);
      lo = _mm_add_epi32(lo, _mm_srai_epi32(_mm_unpacklo_epi16(r16, r16), 16));
      hi = _mm_add_epi32(hi, _mm_srai_epi32(_mm_unpackhi_epi16(r16, r16), 16));
    }
    _mm_storeu_ps(row + k, _mm_cvtepi32_ps(lo));
    _mm_storeu_ps(row + k + 4, _mm_cvtepi32_ps(hi));
  }
#endif
  for (; k < n; k++) row[k] = static_cast<float>(exact_at<with_rests>(bytes, rests, k));
  f.held[r % float_row_slots] = r;
  return row;
}

// Four floats, a texel's three channels and one more, in one register.
using Float4 = float __attribute__((vector_size(16)));
inline Float4 load4(const float* p) {
  Float4 v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// The bytes and rests of a texel from the sum of what it covers (lanes
// 0 .. 2).
inline void store_sum(Float4 sum, uint8_t* bytes, int8_t* rests) {
#if defined(__SSE2__)
  // All three at once (min and max are the clamps for these sums, which
  // are never below 0 nor NaN; the packs clamp the rests).
  const __m128 s = reinterpret_cast<__m128>(sum);
  const __m128i byte = _mm_cvttps_epi32(_mm_min_ps(
      _mm_max_ps(_mm_add_ps(_mm_mul_ps(s, _mm_set1_ps(1.0f / 256)), _mm_set1_ps(0.5f)), _mm_setzero_ps()),
      _mm_set1_ps(255.0f)));
  const __m128i v = _mm_cvttps_epi32(
      _mm_add_ps(_mm_min_ps(_mm_max_ps(s, _mm_setzero_ps()), _mm_set1_ps(255.0f * 256)), _mm_set1_ps(0.5f)));
  const __m128i rest = _mm_sub_epi32(v, _mm_slli_epi32(byte, 8));
  const __m128i b16 = _mm_packs_epi32(byte, byte), r16 = _mm_packs_epi32(rest, rest);
  const uint32_t b = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(b16, b16)));
  const uint32_t r = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_packs_epi16(r16, r16)));
  put3(bytes, rests, b, r);
#else
  for (int c = 0; c < 3; c++) {
    const int byte = static_cast<int>(std::clamp(sum[c] * (1.0f / 256) + 0.5f, 0.0f, 255.0f));
    const int v = static_cast<int>(std::clamp(sum[c], 0.0f, 255.0f * 256) + 0.5f);
    bytes[c] = static_cast<uint8_t>(byte);
    rests[c] = static_cast<int8_t>(std::clamp(v - (byte << 8), -128, 127));
  }
#endif
}

// One row of the level after (`width` texels), from the rows `in` of the
// level above (weighted by `row_weight`) and the column taps, `taps` of
// them a texel (the template's, or the run time's when 0). Every texel's
// sum is taken tap by tap in the order of its row taps, then its column
// taps, each tap's weight the product of the two, as one float operation
// after another per channel; four texels are worked on together, each in
// its own registers, so that the additions of one wait on no other's.
template <int fixed_taps>
void cover_row(const float* const* in, const float* row_weight, int row_taps, const LineTaps& cols, int width,
               uint8_t* bytes, int8_t* rests) {
  const int taps = fixed_taps ? fixed_taps : cols.taps;
  int x = 0;
  for (; x + 4 <= width; x += 4) {
    Float4 s0 = {}, s1 = {}, s2 = {}, s3 = {};
    const std::size_t t0 = static_cast<std::size_t>(x) * taps;
    const int* at = cols.at.data() + t0;
    const float* weight = cols.weight.data() + t0;
    for (int a = 0; a < row_taps; a++) {
      const float* row = in[a];
      const float wr = row_weight[a];
      for (int b = 0; b < taps; b++) {
        s0 += (wr * weight[b]) * load4(row + at[b]);
        s1 += (wr * weight[taps + b]) * load4(row + at[taps + b]);
        s2 += (wr * weight[2 * taps + b]) * load4(row + at[2 * taps + b]);
        s3 += (wr * weight[3 * taps + b]) * load4(row + at[3 * taps + b]);
      }
    }
    store_sum(s0, bytes + 3 * x, rests + 3 * x);
    store_sum(s1, bytes + 3 * x + 3, rests + 3 * x + 3);
    store_sum(s2, bytes + 3 * x + 6, rests + 3 * x + 6);
    store_sum(s3, bytes + 3 * x + 9, rests + 3 * x + 9);
  }
  for (; x < width; x++) {
    Float4 s = {};
    const std::size_t t0 = static_cast<std::size_t>(x) * taps;
    for (int a = 0; a < row_taps; a++)
      for (int b = 0; b < taps; b++) s += (row_weight[a] * cols.weight[t0 + b]) * load4(in[a] + cols.at[t0 + b]);
    store_sum(s, bytes + 3 * x, rests + 3 * x);
  }
}

// Rows first .. last - 1 of the level `out` after `src` (a side odd): every
// texel by the covers of its column and row (line_covers of the level's
// width and height, the columns' as line_taps; made once, with the float
// rows of the band, before the rows go to workers, which cannot report a
// failure to allocate).
template <bool with_rests>
void cover_rows(const TextureLevel& src, const int8_t* src_rests, TextureLevel& out, int8_t* out_rests,
                const LineTaps& cols, const std::vector<Cover>& rows, FloatRows& f, int first, int last) {
  for (int y = first; y < last; y++) {
    const Cover& ry = rows[static_cast<std::size_t>(y)];
    const float* in[cover_taps];
    for (int a = 0; a < ry.taps; a++) in[a] = float_row<with_rests>(src, src_rests, f, ry.at[a]);
    const std::size_t o = static_cast<std::size_t>(y) * out.width * 3;
    uint8_t* bytes = out.rgb.data() + o;
    int8_t* rests = out_rests + o;
    switch (cols.taps) {
      case 2: cover_row<2>(in, ry.weight, ry.taps, cols, out.width, bytes, rests); break;
      case 3: cover_row<3>(in, ry.weight, ry.taps, cols, out.width, bytes, rests); break;
      case 4: cover_row<4>(in, ry.weight, ry.taps, cols, out.width, bytes, rests); break;
      default: cover_row<0>(in, ry.weight, ry.taps, cols, out.width, bytes, rests); break;
    }
  }
}

// Texels of a level for each thread that builds it (a smaller band costs
// more to hand to a worker than it takes), on up to 8 threads: the
// levels of a 2048 x 1024 image take about 1 ms so (bench/picture_bench
// levels), 1.2 to 1.5 on 4.
constexpr std::size_t texels_per_thread = 64 * 1024;
constexpr int max_level_threads = 8;

// The bands of a level of n rows whose work is `texels` large.
int bands_of(int n, std::size_t texels) {
  return std::clamp(static_cast<int>(texels / texels_per_thread), 1, std::min({max_level_threads, usable_cores(), n}));
}

// rows(band, first, last) over the rows 0 .. n - 1 of a level, in `bands`
// bands on as many threads at once.
template <class Rows>
void in_bands(int n, int bands, const Rows& rows) {
  run_parts(bands, [&rows, n, bands](int b) { rows(b, n * b / bands, n * (b + 1) / bands); });
}

// The level after `l`: half its size (rounded up, at least 1), not yet filled.
TextureLevel half_of(const TextureLevel& l) {
  TextureLevel out;
  out.width = std::max(1, (l.width + 1) / 2);
  out.height = std::max(1, (l.height + 1) / 2);
  // Every texel is written by the rows that build the level; the spare
  // byte is not.
  const std::size_t bytes = static_cast<std::size_t>(out.width) * out.height * 3;
  out.rgb.resize(bytes + 1);
  out.rgb[bytes] = 0;
  return out;
}

// Fills the level `mid` after `src` (as half_of makes it), whose rests
// are `in` (null at level 0), and makes its rests.
void one_level(const TextureLevel& src, const int8_t* in, TextureLevel& mid, Rests& out_rests) {
  const std::size_t mid_texels = static_cast<std::size_t>(mid.width) * mid.height;
  const bool even = src.width % 2 == 0 && src.height % 2 == 0;
  out_rests.resize(mid_texels * 3);
  if (even) {
    in_bands(mid.height, bands_of(mid.height, mid_texels), [&](int, int first, int last) {
      if (in)
        halve_rows<true>(src, in, mid, out_rests.data(), first, last);
      else
        halve_rows<false>(src, in, mid, out_rests.data(), first, last);
    });
  } else {
    const LineTaps cols = line_taps(line_covers(src.width, mid.width, true));
    const std::vector<Cover> rows = line_covers(src.height, mid.height, false);
    // A texel of these takes a tap for each of its row's taps times its
    // column's, each about what a texel of a halving takes.
    int row_taps = 0;
    for (const Cover& c : rows) row_taps = std::max(row_taps, c.taps);
    const int bands = bands_of(mid.height, mid_texels * static_cast<std::size_t>(row_taps * cols.taps));
    std::vector<FloatRows> floats = float_rows_for(bands, src.width);
    in_bands(mid.height, bands, [&](int band, int first, int last) {
      FloatRows& f = floats[static_cast<std::size_t>(band)];
      if (in)
        cover_rows<true>(src, in, mid, out_rests.data(), cols, rows, f, first, last);
      else
        cover_rows<false>(src, in, mid, out_rests.data(), cols, rows, f, first, last);
    });
  }
}

// The levels after the last of `levels`, whose rests are `rests` (none at
// level 0): one, or two at once when both halvings are of even sides (the
// one between is then made on the way and never read again); `rests`
// becomes the rests of the last one made.
void add_levels(std::vector<TextureLevel>& levels, Rests& rests) {
  const TextureLevel& src = levels.back();
  const int8_t* in = rests.empty() ? nullptr : rests.data();
  TextureLevel mid = half_of(src);
  const std::size_t mid_texels = static_cast<std::size_t>(mid.width) * mid.height;
  const bool even = src.width % 2 == 0 && src.height % 2 == 0;
  Rests out_rests;
  if (even && mid.width % 2 == 0 && mid.height % 2 == 0) {
    TextureLevel out = half_of(mid);
    out_rests.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    in_bands(out.height, bands_of(out.height, mid_texels), [&](int, int first, int last) {
      if (in)
        quarter_rows<true>(src, in, mid, out, out_rests.data(), first, last);
      else
        quarter_rows<false>(src, in, mid, out, out_rests.data(), first, last);
    });
    levels.push_back(std::move(mid));
    levels.push_back(std::move(out));
  } else {
    one_level(src, in, mid, out_rests);
    levels.push_back(std::move(mid));
  }
  rests = std::move(out_rests);
}

// Most samples taken along a parallel for one pixel (near the poles,
// where the image stretches a pixel's patch across many columns).
constexpr int max_taps = 64;

}  // namespace

void next_level(const TextureLevel& src, const std::vector<int8_t>& src_rests, TextureLevel& out,
                std::vector<int8_t>& out_rests) {
  out = half_of(src);
  one_level(src, src_rests.empty() ? nullptr : src_rests.data(), out, out_rests);
}

void texture_from_image(RgbImage& image, Texture& out) {
  out.levels.clear();
  // The spare byte after the last texel (read_image_file leaves room for it).
  const std::size_t bytes = static_cast<std::size_t>(image.width) * image.height * 3;
  image.rgb.resize(bytes + 1);
  image.rgb[bytes] = 0;
  out.levels.push_back(TextureLevel{image.width, image.height, std::move(image.rgb)});
  image = RgbImage{};
  Rests rests;
  while (out.levels.back().width > 1 || out.levels.back().height > 1) add_levels(out.levels, rests);
  out.per_rad_lat = out.levels[0].height / pi;
  out.per_rad_lon = out.levels[0].width / (2 * pi);
}

namespace {

// texture_sample from one texture (b null) or two of one size.
void sample(const Texture& a, const Texture* b, double u, double v, double du, double dv, Rgbf& ca,
            Rgbf& cb) {
  const TextureLevel& base = a.levels[0];
  du = std::min(du, static_cast<double>(base.width));
  // A footprint longer along the parallel than across (beyond a texel) is
  // covered by several samples along it, each of the smaller size.
  const int taps = std::clamp(static_cast<int>(std::ceil(du / std::max(dv, 1.0))), 1, max_taps);
  const double tap_du = du / taps;
  const double size = std::max(tap_du, dv);
  const double lod = size > 1 ? std::log2(size) : 0;
  const int top = static_cast<int>(a.levels.size()) - 1;
  const int l0 = std::min(static_cast<int>(lod), top);
  const int l1 = std::min(l0 + 1, top);
  const float f = l0 == top ? 0.0f : static_cast<float>(lod - l0);
  const TextureLevel &a0 = a.levels[l0], &a1 = a.levels[l1];

  Rgbf sa{0, 0, 0, 0}, sb{0, 0, 0, 0};
  const double step = tap_du / base.width;
  double uk = u - step * (taps - 1) * 0.5;
  for (int k = 0; k < taps; k++, uk += step) {
    const BilinearTap t0 = tap_of(a0.width, a0.height, uk, v);
    sa += tap_colour(a0.rgb.data(), t0) * (1 - f);
    if (b) sb += tap_colour(b->levels[l0].rgb.data(), t0) * (1 - f);
    if (f > 0) {
      const BilinearTap t1 = tap_of(a1.width, a1.height, uk, v);
      sa += tap_colour(a1.rgb.data(), t1) * f;
      if (b) sb += tap_colour(b->levels[l1].rgb.data(), t1) * f;
    }
  }
  const float inv = 1.0f / static_cast<float>(taps);
  ca = sa * inv;
  cb = sb * inv;
}

}  // namespace

Rgbf texture_sample(const Texture& t, double u, double v, double du, double dv) {
  Rgbf c, unused;
  sample(t, nullptr, u, v, du, dv, c, unused);
  return c;
}

void texture_sample2(const Texture& a, const Texture& b, double u, double v, double du, double dv, Rgbf& ca,
                     Rgbf& cb) {
  sample(a, &b, u, v, du, dv, ca, cb);
}

Rgbf texture_at(const Texture& t, double lat, double lon, double coslat, double north, double east) {
  const TexturePoint p = texture_point(t, lat, lon, coslat, north, east);
  return texture_sample(t, p.u, p.v, p.du, p.dv);
}

}  // namespace orbvis
