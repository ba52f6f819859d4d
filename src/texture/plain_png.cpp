#include "texture/plain_png.h"

#include <libdeflate.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <vector>

#include "texture/image_room.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace orbvis {

namespace {

uint32_t big_endian(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) << 24 | static_cast<uint32_t>(p[1]) << 16 | static_cast<uint32_t>(p[2]) << 8 | p[3];
}

bool is_type(const uint8_t* type, const char* name) { return std::memcmp(type, name, 4) == 0; }

bool letters(const uint8_t* type) {
  for (int i = 0; i < 4; i++)
    if (!((type[i] >= 'A' && type[i] <= 'Z') || (type[i] >= 'a' && type[i] <= 'z'))) return false;
  return true;
}

// The ancillary chunks that say nothing libpng uses when it reads 8-bit
// RGB as RGB (text, times, the physical size, a background, ...). A chunk
// that would change the pixels (tRNS, gAMA other than sRGB's, iCCP, cHRM,
// sBIT) leaves the file to libpng.
bool harmless(const uint8_t* type, uint32_t length, const uint8_t* data) {
  if (is_type(type, "tRNS") || is_type(type, "iCCP") || is_type(type, "cHRM") || is_type(type, "sBIT"))
    return false;
  // sRGB's own gamma, 1 / 2.2 in units of 1e-5, as libpng writes it: the
  // same as no gAMA at all.
  if (is_type(type, "gAMA")) return length == 4 && big_endian(data) == 45455;
  return true;
}

struct DecompressorFree {
  void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
};

// The PNG filters undone in place for 3 bytes a pixel. Row y's filtered
// bytes (after its filter type) start at `in`, its pixels go to `out`,
// which lies before `in` in the same buffer: every byte is read before
// the byte written over it, as each pixel is read whole before it is
// written. `prior` is the row above, unfiltered (zeros above the first).
// A pixel is read and written four bytes at a time: the fourth byte read
// is the next one's (or the buffer's spare byte), and the fourth written
// is taken again by the next pixel.
#if defined(__SSE2__)
__m128i load4(const uint8_t* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
void store4(uint8_t* p, __m128i v) {
  const int32_t x = _mm_cvtsi128_si32(v);
  std::memcpy(p, &x, 4);
}

// The filters whose pixels depend on the one to their left, one pixel at
// a time: Sub (1), Average (3) and Paeth (4), each with what it carries
// from pixel to pixel. Each pixel waits for the one before it, so a row
// takes as long as that chain of operations, not as long as its work.
template <int filter>
struct Unfilter;

template <>
struct Unfilter<1> {
  __m128i left = _mm_setzero_si128();
  void pixel(const uint8_t* in, const uint8_t*, uint8_t* out) {
    left = _mm_add_epi8(load4(in), left);
    store4(out, left);
  }
};

// The mean of left and above rounded down is ~avg(~left, ~above), avg
// being pavgb's mean rounded up; carrying the complement of the left
// pixel, the next one's complement is avg(~left, ~above) - filtered: two
// operations on the chain from pixel to pixel instead of four.
template <>
struct Unfilter<3> {
  const __m128i ones = _mm_set1_epi8(-1);
  __m128i not_left = _mm_set1_epi8(-1);
  void pixel(const uint8_t* in, const uint8_t* prior, uint8_t* out) {
    not_left = _mm_sub_epi8(_mm_avg_epu8(not_left, _mm_xor_si128(load4(prior), ones)), load4(in));
    store4(out, _mm_xor_si128(not_left, ones));
  }
};

// Paeth: the one of left, above and above left nearest to left + above -
// above left, in that order of preference.
template <>
struct Unfilter<4> {
  const __m128i zero = _mm_setzero_si128(), all = _mm_set1_epi16(-1);
  __m128i left = _mm_setzero_si128(), above_left = _mm_setzero_si128();  // above left widened to 16 bits
  void pixel(const uint8_t* in, const uint8_t* prior, uint8_t* out) {
    const __m128i b = _mm_unpacklo_epi8(load4(prior), zero);
    const __m128i aw = _mm_unpacklo_epi8(left, zero), c = above_left;
    const __m128i bc = _mm_sub_epi16(b, c), ac = _mm_sub_epi16(aw, c);
    const __m128i sum = _mm_add_epi16(bc, ac);
    const __m128i pa = _mm_max_epi16(bc, _mm_sub_epi16(zero, bc));
    const __m128i pb = _mm_max_epi16(ac, _mm_sub_epi16(zero, ac));
    const __m128i pc = _mm_max_epi16(sum, _mm_sub_epi16(zero, sum));
    const __m128i take_a = _mm_andnot_si128(_mm_or_si128(_mm_cmpgt_epi16(pa, pb), _mm_cmpgt_epi16(pa, pc)), all);
    const __m128i take_b = _mm_andnot_si128(take_a, _mm_andnot_si128(_mm_cmpgt_epi16(pb, pc), all));
    const __m128i take_c = _mm_andnot_si128(_mm_or_si128(take_a, take_b), all);
    const __m128i pred =
        _mm_or_si128(_mm_or_si128(_mm_and_si128(take_a, aw), _mm_and_si128(take_b, b)), _mm_and_si128(take_c, c));
    left = _mm_add_epi8(load4(in), _mm_packus_epi16(pred, zero));
    store4(out, left);
    above_left = b;
  }
};

template <int filter>
void unfilter_chain(const uint8_t* in, uint8_t* out, const uint8_t* prior, std::size_t n) {
  Unfilter<filter> f;
  for (std::size_t i = 0; i < n; i += 3) f.pixel(in + i, prior + i, out + i);
}

// Pixels the lower row of a pair stays behind the upper one: it reads the
// upper row's pixels once their stores have left the store buffer (a
// read of a store still in it, across two stores, waits for both).
constexpr std::size_t pair_lag = 8 * 3;

// Two rows with chained filters at once, the lower one (whose row above
// is the upper one) a few pixels behind: the two chains are independent,
// so the processor works on both in the time of one. The upper row is
// unfiltered in place, the lower one into `below` (n + 1 bytes and more):
// its own place still holds the end of the upper row's filtered bytes
// until that row is done.
template <int upper, int lower>
void unfilter_two(const uint8_t* in, uint8_t* out, const uint8_t* prior, const uint8_t* in_below, uint8_t* below,
                  std::size_t n) {
  Unfilter<upper> a;
  Unfilter<lower> b;
  std::size_t i = 0;
  for (; i < pair_lag; i += 3) a.pixel(in + i, prior + i, out + i);
  for (; i < n; i += 3) {
    a.pixel(in + i, prior + i, out + i);
    const std::size_t j = i - pair_lag;
    b.pixel(in_below + j, out + j, below + j);
  }
  for (std::size_t j = n - pair_lag; j < n; j += 3) b.pixel(in_below + j, out + j, below + j);
}

template <int upper>
void unfilter_two_with(int lower, const uint8_t* in, uint8_t* out, const uint8_t* prior, const uint8_t* in_below,
                       uint8_t* below, std::size_t n) {
  if (lower == 1)
    unfilter_two<upper, 1>(in, out, prior, in_below, below, n);
  else if (lower == 3)
    unfilter_two<upper, 3>(in, out, prior, in_below, below, n);
  else
    unfilter_two<upper, 4>(in, out, prior, in_below, below, n);
}

bool chained(int filter) { return filter == 1 || filter == 3 || filter == 4; }
#endif

void unfilter_row(int filter, const uint8_t* in, uint8_t* out, const uint8_t* prior, std::size_t n) {
  switch (filter) {
    case 0:
      std::memmove(out, in, n);
      return;
    case 2: {
      std::size_t i = 0;
#if defined(__SSE2__)
      for (; i + 16 <= n; i += 16) {
        const __m128i s = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(prior + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + i), _mm_add_epi8(s, b));
      }
#endif
      for (; i < n; i++) out[i] = static_cast<uint8_t>(in[i] + prior[i]);
      return;
    }
    default:
      break;
  }
#if defined(__SSE2__)
  if (filter == 1)
    unfilter_chain<1>(in, out, prior, n);
  else if (filter == 3)
    unfilter_chain<3>(in, out, prior, n);
  else
    unfilter_chain<4>(in, out, prior, n);
#else
  for (std::size_t i = 0; i < n; i++) {
    const int a = i >= 3 ? out[i - 3] : 0, b = prior[i], c = i >= 3 ? prior[i - 3] : 0;
    int pred;
    if (filter == 1) {
      pred = a;
    } else if (filter == 3) {
      pred = (a + b) >> 1;
    } else {
      const int pa = b > c ? b - c : c - b, pb = a > c ? a - c : c - a;
      const int pc = a + b - 2 * c > 0 ? a + b - 2 * c : 2 * c - a - b;
      pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
    }
    out[i] = static_cast<uint8_t>(in[i] + pred);
  }
#endif
}

// The h rows of w pixels inflated at `pixels` (each a filter byte and its
// 3w filtered bytes) unfiltered where they lie, each row's pixels moving
// down by the filter bytes above it; false for a filter byte PNG does
// not define. Two rows of chained filters are done at once where a row is
// long enough for it.
bool unfilter_rows(uint8_t* pixels, std::size_t w, std::size_t h) {
  const std::size_t n = 3 * w, row = n + 1;
  const std::vector<uint8_t> zeros(n + 4, 0);
#if defined(__SSE2__)
  std::vector<uint8_t> below(n + 4);
#endif
  for (std::size_t y = 0; y < h;) {
    const int filter = pixels[y * row];
    if (filter > 4) return false;
    uint8_t* to = pixels + y * n;
    const uint8_t* prior = y == 0 ? zeros.data() : to - n;
    const uint8_t* in = pixels + y * row + 1;
#if defined(__SSE2__)
    const int next = y + 1 < h ? pixels[(y + 1) * row] : 0;
    if (n > 2 * pair_lag && chained(filter) && chained(next)) {
      const uint8_t* in_below = in + row;
      if (filter == 1)
        unfilter_two_with<1>(next, in, to, prior, in_below, below.data(), n);
      else if (filter == 3)
        unfilter_two_with<3>(next, in, to, prior, in_below, below.data(), n);
      else
        unfilter_two_with<4>(next, in, to, prior, in_below, below.data(), n);
      std::memcpy(to + n, below.data(), n);
      y += 2;
      continue;
    }
#endif
    unfilter_row(filter, in, to, prior, n);
    y++;
  }
  return true;
}

}  // namespace

bool read_plain_rgb_png(std::FILE* f, RgbImage& out) {
  out = RgbImage{};
  uint8_t head[8 + 8 + 13 + 4];
  if (std::fread(head, 1, sizeof head, f) != sizeof head) return false;
  static const uint8_t signature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  const uint8_t* ihdr = head + 8;
  if (std::memcmp(head, signature, 8) != 0 || big_endian(ihdr) != 13 || !is_type(ihdr + 4, "IHDR")) return false;
  if (libdeflate_crc32(0, ihdr + 4, 4 + 13) != big_endian(ihdr + 8 + 13)) return false;
  const uint32_t w = big_endian(ihdr + 8), h = big_endian(ihdr + 12);
  const uint8_t depth = ihdr[16], colour = ihdr[17], method = ihdr[18], filtering = ihdr[19], interlace = ihdr[20];
  if (depth != 8 || colour != 2 || method != 0 || filtering != 0 || interlace != 0) return false;
  // libpng checks the size (and says why it is refused).
  if (w == 0 || h == 0 || w > max_image_side || h > max_image_side || h > max_image_pixels / w) return false;
  const std::size_t row = 3 * static_cast<std::size_t>(w) + 1, raw = row * h;

  // The rest of the file at once, when it is no larger than the image
  // data that makes `raw` bytes can be (with room for other chunks).
  const std::size_t most_data = raw + raw / 64 + (64 << 10);
  struct stat st {};
  if (fstat(fileno(f), &st) != 0 || st.st_size < static_cast<off_t>(sizeof head)) return false;
  const std::size_t rest = static_cast<std::size_t>(st.st_size) - sizeof head;
  if (rest > most_data + (1 << 20)) return false;
  try {
    // The file's bytes, not zeroed (the read writes them all). A header
    // that claims more rows than the rest of the file could make (deflate
    // makes at most 1032 bytes of each byte it reads) is refused before
    // any room is made.
    if (raw / 1032 > rest + 64) return false;
    ImageBytes file;
    file.resize(rest);
    // A large file's room faulted in at once before the read, rather than
    // a page at a time as the read fills it: a quarter less time.
    if (rest >= bytes_worth_faulting_ahead) fault_in(ByteRange{file.data(), file.size()});
    if (std::fread(file.data(), 1, rest, f) != rest) return false;
    // The chunks in order, every checksum compared, and the image data
    // gathered in one piece at the start of the same room (it only moves
    // down, over the chunks' own headers).
    std::size_t at = 0, zsize = 0;
    bool seen_data = false, data_ended = false;
    for (;;) {
      if (rest - at < 12) return false;
      const uint32_t length = big_endian(file.data() + at);
      const uint8_t* type = file.data() + at + 4;
      if (length > rest - at - 12 || !letters(type)) return false;
      const uint8_t* data = type + 4;
      const bool image_data = is_type(type, "IDAT");
      if (image_data && data_ended) return false;
      if (seen_data && !image_data) data_ended = true;
      // Any critical chunk but the image data and the end (a palette, or
      // one this reader does not know) is libpng's to judge.
      const bool critical = (type[0] & 0x20) == 0;
      if (critical && !image_data && !is_type(type, "IEND")) return false;
      if (libdeflate_crc32(libdeflate_crc32(0, type, 4), data, length) != big_endian(data + length)) return false;
      if (is_type(type, "IEND")) {
        if (length != 0) return false;
        break;
      }
      if (image_data) {
        std::memmove(file.data() + zsize, data, length);
        zsize += length;
        seen_data = true;
      } else if (!harmless(type, length, data)) {
        return false;
      }
      at += 12 + static_cast<std::size_t>(length);
    }
    const uint8_t* zdata = file.data();
    // A zlib stream without a preset dictionary, whose window holds every
    // distance it may use: the largest, or one at least as long as the
    // whole data (libpng writes small images so). libdeflate takes any
    // distance back to the data's start, so a smaller window is left to
    // libpng, which holds the stream to it.
    if (zsize < 2 || (zdata[0] & 0x0F) != 8 || (zdata[1] & 0x20) != 0) return false;
    const int window_bits = (zdata[0] >> 4) + 8;
    if (window_bits > 15 || (window_bits < 15 && raw > (std::size_t{1} << window_bits))) return false;

    // Deflate makes at most 1032 bytes of each byte it reads (a match of
    // 258 in two bits): image data too short for the image's size is
    // damaged, and libpng says so without this reader's room for the rows.
    if (raw / 1032 > zsize + 64) return false;
    // The rows are inflated into the image's own room (not zeroed: the
    // inflate writes it whole) and unfiltered where they lie, each row's
    // pixels moving down by the filter bytes above it. A large room's
    // pages are faulted in by a worker while this thread inflates: it
    // stays well ahead of the inflate. (Not while the file is read: two
    // threads faulting in pages of one process at once slow each other.)
    ImageBytes pixels;
    pixels.resize(raw + 1);
    std::optional<Beside> ahead;
    if (raw >= bytes_worth_faulting_ahead)
      ahead.emplace([rows = ByteRange{pixels.data(), pixels.size()}] { fault_in(rows); });
    std::unique_ptr<libdeflate_decompressor, DecompressorFree> inflater(libdeflate_alloc_decompressor());
    if (!inflater) return false;
    std::size_t used = 0, made = 0;
    if (libdeflate_zlib_decompress_ex(inflater.get(), zdata, zsize, pixels.data(), raw, &used, &made) !=
            LIBDEFLATE_SUCCESS ||
        used != zsize || made != raw)
      return false;
    // The file's bytes are done with: a large buffer is unmapped on a
    // worker while the rows are unfiltered.
    std::optional<Beside> free_file;
    if (file.size() >= bytes_worth_faulting_ahead)
      free_file.emplace([gone = std::make_shared<ImageBytes>(std::move(file))]() mutable { gone.reset(); });
    else
      file = ImageBytes();
    if (!unfilter_rows(pixels.data(), w, h)) return false;
    const std::size_t n = row - 1;
    pixels.resize(n * h + 1);
    pixels[n * h] = 0;
    out.width = static_cast<int>(w);
    out.height = static_cast<int>(h);
    out.rgb = std::move(pixels);
  } catch (const std::bad_alloc&) {
    out = RgbImage{};
    return false;
  }
  return true;
}

}  // namespace orbvis
