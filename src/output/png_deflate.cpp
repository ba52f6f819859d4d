#include "output/png_deflate.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace orbvis {

namespace {

constexpr int lit_symbols = 286;  // literals, end of block, lengths
constexpr int end_of_block = 256;
constexpr int min_run = 3, max_run = 258;
// A symbol of the piece: a literal byte, or a run (this bit and its length).
constexpr uint32_t run_bit = 1u << 31;

// Each length 3 .. 258: its symbol (257 ..) and the value of its extra bits.
struct LengthCode {
  uint16_t symbol;
  uint8_t extra_bits;
  uint8_t extra;
};

constexpr std::array<LengthCode, max_run + 1> make_length_codes() {
  constexpr int base[29] = {3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                            31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
  constexpr int bits[29] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
  std::array<LengthCode, max_run + 1> t{};
  for (int c = 0; c < 29; c++) {
    const int top = c == 28 ? 258 : (c == 27 ? 257 : base[c + 1] - 1);
    for (int len = base[c]; len <= top; len++)
      t[static_cast<std::size_t>(len)] = {static_cast<uint16_t>(257 + c), static_cast<uint8_t>(bits[c]),
                                          static_cast<uint8_t>(len - base[c])};
  }
  return t;
}

constexpr std::array<LengthCode, max_run + 1> length_codes = make_length_codes();

// Bits go out least significant first, as deflate reads them.
struct BitWriter {
  uint8_t* out;
  std::size_t at = 0;
  uint64_t bits = 0;
  int count = 0;

  // n <= 32 bits. The whole bytes go out at once, without a test: the
  // eight bytes at `at` are written every time (the room has a few bytes
  // to spare at its end), and `at` moves over the whole ones.
  void put(uint32_t value, int n) {
    bits |= static_cast<uint64_t>(value) << count;
    count += n;
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out + at, &bits, 8);
    } else {
      for (int b = 0; b < 8; b++) out[at + static_cast<std::size_t>(b)] = static_cast<uint8_t>(bits >> (8 * b));
    }
    // Fewer than 8 bits were left, so at most 39 are there: 4 whole bytes.
    const int whole = count >> 3;
    at += static_cast<std::size_t>(whole);
    bits >>= 8 * whole;
    count &= 7;
  }
  // Out to the byte boundary, padded with zero bits.
  void align() {
    while (count > 0) {
      out[at++] = static_cast<uint8_t>(bits);
      bits >>= 8;
      count -= 8;
    }
    bits = 0;
    count = 0;
  }
};

// Huffman code lengths of at most `limit` bits for n symbols of these
// frequencies; a complete code (a decoder refuses incomplete ones, but
// for a single code), at least two symbols long: a lone symbol gets a
// partner.
void code_lengths(const uint32_t* freq, int n, int limit, uint8_t* lengths) {
  std::array<int, lit_symbols> order{};
  int used = 0;
  for (int s = 0; s < n; s++) {
    lengths[s] = 0;
    if (freq[s]) order[static_cast<std::size_t>(used++)] = s;
  }
  if (used < 2) {
    const int a = used ? order[0] : 0, b = a == 0 ? 1 : 0;
    lengths[a] = lengths[b] = 1;
    return;
  }
  // Least frequent first (ties by symbol, so that the result is one).
  std::sort(order.begin(), order.begin() + used,
            [&](int x, int y) { return freq[x] != freq[y] ? freq[x] < freq[y] : x < y; });
  // The tree by two queues: leaves in order, inner nodes as they are made
  // (which come in order of weight too).
  std::array<uint64_t, 2 * lit_symbols> weight{};
  std::array<int, 2 * lit_symbols> parent{};
  for (int i = 0; i < used; i++) weight[static_cast<std::size_t>(i)] = freq[order[static_cast<std::size_t>(i)]];
  int leaf = 0, inner = used, made = used;
  auto take = [&]() {
    if (leaf < used && (inner >= made || weight[static_cast<std::size_t>(leaf)] <= weight[static_cast<std::size_t>(inner)]))
      return leaf++;
    return inner++;
  };
  while (made < 2 * used - 1) {
    const int a = take(), b = take();
    weight[static_cast<std::size_t>(made)] = weight[static_cast<std::size_t>(a)] + weight[static_cast<std::size_t>(b)];
    parent[static_cast<std::size_t>(a)] = parent[static_cast<std::size_t>(b)] = made;
    made++;
  }
  // Depths from the root down (parents are made after their children).
  std::array<int, 2 * lit_symbols> depth{};
  depth[static_cast<std::size_t>(made - 1)] = 0;
  for (int i = made - 2; i >= 0; i--)
    depth[static_cast<std::size_t>(i)] = depth[static_cast<std::size_t>(parent[static_cast<std::size_t>(i)])] + 1;
  std::array<int, 64> at_length{};
  for (int i = 0; i < used; i++) at_length[static_cast<std::size_t>(std::min(depth[static_cast<std::size_t>(i)], 63))]++;
  // Too deep: the deep leaves are brought up to the limit, and the code
  // made whole again by moving leaves one level down from above it.
  for (int d = limit + 1; d < 64; d++) {
    at_length[static_cast<std::size_t>(limit)] += at_length[static_cast<std::size_t>(d)];
    at_length[static_cast<std::size_t>(d)] = 0;
  }
  uint64_t total = 0;
  for (int d = limit; d > 0; d--) total += static_cast<uint64_t>(at_length[static_cast<std::size_t>(d)]) << (limit - d);
  while (total != (uint64_t{1} << limit)) {
    at_length[static_cast<std::size_t>(limit)]--;
    for (int d = limit - 1; d > 0; d--)
      if (at_length[static_cast<std::size_t>(d)]) {
        at_length[static_cast<std::size_t>(d)]--;
        at_length[static_cast<std::size_t>(d + 1)] += 2;
        break;
      }
    total--;
  }
  // The longest codes to the least frequent symbols.
  int next = 0;
  for (int d = limit; d > 0; d--)
    for (int k = 0; k < at_length[static_cast<std::size_t>(d)]; k++)
      lengths[order[static_cast<std::size_t>(next++)]] = static_cast<uint8_t>(d);
}

// The canonical codes of these lengths, bit-reversed for writing.
void codes_of(const uint8_t* lengths, int n, uint16_t* codes) {
  int at_length[16] = {};
  for (int s = 0; s < n; s++) at_length[lengths[s]]++;
  at_length[0] = 0;
  int next[16] = {};
  int code = 0;
  for (int d = 1; d < 16; d++) {
    code = (code + at_length[d - 1]) << 1;
    next[d] = code;
  }
  for (int s = 0; s < n; s++) {
    const int d = lengths[s];
    if (!d) {
      codes[s] = 0;
      continue;
    }
    const int c = next[d]++;
    int r = 0;
    for (int b = 0; b < d; b++) r |= ((c >> b) & 1) << (d - 1 - b);
    codes[s] = static_cast<uint16_t>(r);
  }
}

std::size_t stored_piece(const uint8_t* in, std::size_t length, bool last, uint8_t* out) {
  BitWriter w{out};
  std::size_t at = 0;
  do {
    const std::size_t n = std::min<std::size_t>(length - at, 65535);
    const bool final_block = last && at + n == length;
    w.put(final_block ? 1 : 0, 3);
    w.align();
    const uint16_t len = static_cast<uint16_t>(n), nlen = static_cast<uint16_t>(~len);
    out[w.at++] = static_cast<uint8_t>(len);
    out[w.at++] = static_cast<uint8_t>(len >> 8);
    out[w.at++] = static_cast<uint8_t>(nlen);
    out[w.at++] = static_cast<uint8_t>(nlen >> 8);
    if (n > 0) std::memcpy(out + w.at, in + at, n);
    w.at += n;
    at += n;
  } while (at < length);
  if (!last) {
    // The empty stored block of a full flush.
    w.put(0, 3);
    w.align();
    for (uint8_t b : {0x00, 0x00, 0xff, 0xff}) out[w.at++] = b;
  }
  return w.at;
}

}  // namespace

std::size_t png_deflate_bound(std::size_t length) {
  // The stored form and its block headers, or the coded one: never more
  // than the stored form (a longer block is replaced by it), but the coded
  // block is written before it is measured, at most 15 bits a byte and
  // the header, and the writer's 8 bytes past the end.
  return 2 * length + (length / 65535 + 1) * 5 + 1024;
}

std::size_t png_deflate_piece(const uint8_t* in, std::size_t length, bool last, uint8_t* out,
                              PngDeflateScratch& scratch) {
  if (scratch.room < length + 1) {
    scratch.symbols.reset(new uint32_t[length + 1]);
    scratch.room = length + 1;
  }
  uint32_t* sym = scratch.symbols.get();
  std::size_t count = 0;
  uint32_t lit_freq[lit_symbols] = {};
  // The bytes go in stretches of one value, from one change of value to
  // the next: the first byte of a stretch a literal, the rest a run (a
  // match one byte back) when they are enough for a match; a run longer
  // than a match goes as matches of the longest length, and what is left
  // when it is shorter than a match as literals. The changes are found 64
  // bytes a step; filtered rows change seldom.
  auto stretch = [&](std::size_t start, std::size_t end) {
    const uint8_t b = in[start];
    sym[count++] = b;
    lit_freq[b]++;
    std::size_t run = end - start - 1;
    if (run >= max_run) {
      const std::size_t longest = run / max_run;
      for (std::size_t k = 0; k < longest; k++) sym[count++] = run_bit | max_run;
      lit_freq[length_codes[max_run].symbol] += static_cast<uint32_t>(longest);
      run -= longest * max_run;
    }
    if (run >= min_run) {
      sym[count++] = run_bit | static_cast<uint32_t>(run);
      lit_freq[length_codes[run].symbol]++;
    } else {
      lit_freq[b] += static_cast<uint32_t>(run);
      for (; run > 0; run--) sym[count++] = b;
    }
  };
  std::size_t start = 0, i = 1;
#ifdef __SSE2__
  auto same16 = [&](std::size_t at) {
    const __m128i here = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at));
    const __m128i before = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + at - 1));
    return static_cast<uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(here, before))));
  };
  for (; i + 64 <= length; i += 64) {
    uint64_t changes = ~(same16(i) | same16(i + 16) << 16 | same16(i + 32) << 32 | same16(i + 48) << 48);
    while (changes) {
      const std::size_t at = i + static_cast<std::size_t>(__builtin_ctzll(changes));
      stretch(start, at);
      start = at;
      changes &= changes - 1;
    }
  }
#endif
  for (; i < length; i++)
    if (in[i] != in[i - 1]) {
      stretch(start, i);
      start = i;
    }
  if (length > 0) stretch(start, length);
  lit_freq[end_of_block] = 1;
  // Every run is one byte back: distance code 0; code 1 makes the
  // distance code complete.
  const uint32_t dist_freq[2] = {1, 1};

  uint8_t lit_len[lit_symbols], dist_len[2];
  code_lengths(lit_freq, lit_symbols, 15, lit_len);
  code_lengths(dist_freq, 2, 15, dist_len);
  uint16_t lit_code[lit_symbols], dist_code[2];
  codes_of(lit_len, lit_symbols, lit_code);
  codes_of(dist_len, 2, dist_code);

  // The two codes' lengths, in one sequence of run-length symbols of the
  // code-length alphabet: 16 repeats the last length 3-6 times, 17 and 18
  // give 3-10 and 11-138 zeros.
  int hlit = lit_symbols;
  while (hlit > 257 && lit_len[hlit - 1] == 0) hlit--;
  const int hdist = 2;
  uint8_t all[lit_symbols + 2];
  std::memcpy(all, lit_len, static_cast<std::size_t>(hlit));
  std::memcpy(all + hlit, dist_len, hdist);
  const int total = hlit + hdist;
  struct LengthSymbol {
    uint8_t symbol, extra;
  };
  LengthSymbol cl[lit_symbols + 2];
  int cls = 0;
  uint32_t cl_freq[19] = {};
  for (int k = 0; k < total;) {
    const uint8_t v = all[k];
    int run = 1;
    while (k + run < total && all[k + run] == v) run++;
    k += run;
    if (v == 0) {
      while (run >= 11) {
        const int r = std::min(run, 138);
        cl[cls++] = {18, static_cast<uint8_t>(r - 11)};
        run -= r;
      }
      if (run >= 3) {
        cl[cls++] = {17, static_cast<uint8_t>(run - 3)};
        run = 0;
      }
    } else {
      cl[cls++] = {v, 0};
      run--;
      while (run >= 3) {
        const int r = std::min(run, 6);
        cl[cls++] = {16, static_cast<uint8_t>(r - 3)};
        run -= r;
      }
    }
    for (; run > 0; run--) cl[cls++] = {v, 0};
  }
  for (int k = 0; k < cls; k++) cl_freq[cl[k].symbol]++;
  uint8_t cl_len[19];
  uint16_t cl_code[19];
  code_lengths(cl_freq, 19, 7, cl_len);
  codes_of(cl_len, 19, cl_code);
  static constexpr uint8_t cl_order[19] = {16, 17, 18, 0, 8, 7, 9, 6, 10, 5, 11, 4, 12, 3, 13, 2, 14, 1, 15};
  int hclen = 19;
  while (hclen > 4 && cl_len[cl_order[hclen - 1]] == 0) hclen--;

  BitWriter w{out};
  w.put(last ? 1 : 0, 1);
  w.put(2, 2);  // Huffman codes of its own
  w.put(static_cast<uint32_t>(hlit - 257), 5);
  w.put(static_cast<uint32_t>(hdist - 1), 5);
  w.put(static_cast<uint32_t>(hclen - 4), 4);
  for (int k = 0; k < hclen; k++) w.put(cl_len[cl_order[k]], 3);
  static constexpr int cl_extra_bits[19] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 3, 7};
  for (int k = 0; k < cls; k++) {
    const int s = cl[k].symbol;
    w.put(cl_code[s], cl_len[s]);
    if (cl_extra_bits[s]) w.put(cl[k].extra, cl_extra_bits[s]);
  }
  // The data: a run's length code with its extra bits, then distance 1
  // (code 0 of the two one-bit distance codes), in one write.
  for (std::size_t k = 0; k < count; k++) {
    const uint32_t s = sym[k];
    if (s & run_bit) {
      const LengthCode& lc = length_codes[s & ~run_bit];
      const int n = lit_len[lc.symbol];
      w.put(lit_code[lc.symbol] | (static_cast<uint32_t>(lc.extra) << n) | (uint32_t{dist_code[0]} << (n + lc.extra_bits)),
            n + lc.extra_bits + 1);
    } else {
      w.put(lit_code[s], lit_len[s]);
    }
  }
  w.put(lit_code[end_of_block], lit_len[end_of_block]);
  if (!last) {
    // The empty stored block of a full flush.
    w.put(0, 3);
    w.align();
    for (uint8_t b : {0x00, 0x00, 0xff, 0xff}) out[w.at++] = b;
  } else {
    w.align();
  }
  // Bytes that do not compress (noise) go as they are.
  if (w.at > length + (length / 65535 + 1) * 5 + 5) return stored_piece(in, length, last, out);
  return w.at;
}

}  // namespace orbvis
