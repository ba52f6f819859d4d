#include "output/png_deflate.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <string>
#include <vector>

namespace orbvis {
namespace {

// Raw deflate data inflated by zlib; `whole` tells whether it was one
// complete stream, every byte of it used.
std::vector<uint8_t> inflate_raw(const std::vector<uint8_t>& data, std::size_t expected, bool& whole) {
  std::vector<uint8_t> out(expected + 16);
  z_stream z{};
  whole = false;
  if (inflateInit2(&z, -15) != Z_OK) return {};
  z.next_in = const_cast<uint8_t*>(data.data());
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int r = inflate(&z, Z_FINISH);
  whole = r == Z_STREAM_END && z.avail_in == 0;
  out.resize(out.size() - z.avail_out);
  inflateEnd(&z);
  return out;
}

// The pieces coded one by one and joined, the last one ending the stream.
std::vector<uint8_t> code_in_pieces(const std::vector<uint8_t>& in, std::size_t piece) {
  std::vector<uint8_t> out;
  PngDeflateScratch scratch;
  std::size_t at = 0;
  do {
    const std::size_t n = std::min(piece, in.size() - at);
    std::vector<uint8_t> room(png_deflate_bound(n));
    const std::size_t used = png_deflate_piece(in.data() + at, n, at + n == in.size(), room.data(), scratch);
    EXPECT_LE(used, room.size());
    out.insert(out.end(), room.begin(), room.begin() + static_cast<std::ptrdiff_t>(used));
    at += n;
  } while (at < in.size());
  return out;
}

std::vector<uint8_t> noise(std::size_t n, uint32_t seed, int spread) {
  std::vector<uint8_t> v(n);
  for (uint8_t& b : v) {
    seed = seed * 1664525u + 1013904223u;
    b = static_cast<uint8_t>((seed >> 24) % static_cast<uint32_t>(spread));
  }
  return v;
}

// Filtered rows as pictures make them: long runs of zeros with a few
// small values, and runs of other bytes.
std::vector<uint8_t> runs_and_noise(std::size_t n) {
  std::vector<uint8_t> v(n, 0);
  const std::vector<uint8_t> r = noise(n, 7, 1000);
  for (std::size_t i = 0; i < n; i++) {
    if (r[i] < 8) v[i] = r[i];  // one in a hundred or so
    if (i / 700 % 5 == 3) v[i] = 9;  // a long run of another byte
  }
  return v;
}

// Byte frequencies in the Fibonacci numbers, spread so that no byte
// repeats: an unlimited Huffman code would be deeper than deflate's 15
// bits.
std::vector<uint8_t> deep_code() {
  std::vector<uint8_t> v;
  uint32_t a = 1, b = 1;
  for (int s = 0; s < 24; s++) {
    for (uint32_t k = 0; k < a; k++) v.push_back(static_cast<uint8_t>(s));
    const uint32_t c = a + b;
    a = b;
    b = c;
  }
  // Interleaved, so that runs do not hide the frequencies.
  std::vector<uint8_t> mixed(v.size());
  const std::size_t step = 7919;  // a prime, coprime with the length
  for (std::size_t i = 0; i < v.size(); i++) mixed[i] = v[(i * step) % v.size()];
  return mixed;
}

TEST(PngDeflate, InflatesToTheBytesGiven) {
  const struct {
    const char* name;
    std::vector<uint8_t> in;
    std::size_t piece;
  } cases[] = {
      {"nothing", {}, 1},
      {"one byte", {42}, 1},
      {"two bytes alike", {0, 0}, 2},
      {"runs of every length to 1000", [] {
         std::vector<uint8_t> v;
         for (int len = 1; len <= 1000; len += 1) v.insert(v.end(), static_cast<std::size_t>(len), static_cast<uint8_t>(len & 1 ? 5 : 0));
         return v;
       }(), 1 << 20},
      {"zeros only", std::vector<uint8_t>(100000, 0), 1 << 20},
      {"one byte value repeated, in pieces", std::vector<uint8_t>(100000, 200), 30000},
      {"filtered-like rows, one piece", runs_and_noise(300000), 1 << 20},
      {"filtered-like rows, many pieces", runs_and_noise(300000), 40000},
      {"noise of every byte (stored)", noise(200000, 3, 256), 1 << 20},
      {"noise in pieces of odd sizes", noise(50000, 5, 256), 777},
      {"small noise", noise(100000, 11, 6), 65536},
      {"a code deeper than 15 bits", deep_code(), 1 << 22},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> coded = code_in_pieces(c.in, c.piece);
    bool whole = false;
    const std::vector<uint8_t> back = inflate_raw(coded, c.in.size(), whole);
    EXPECT_TRUE(whole) << "not one complete deflate stream";
    EXPECT_TRUE(back == c.in) << "bytes differ";
  }
}

TEST(PngDeflate, CompressesFilteredRowsAndNeverGrowsMuch) {
  // Runs of zeros go to a few bits a run; noise goes stored, a few bytes
  // over its size (five for every stored block, and the empty block that
  // ends each of the eight pieces).
  const std::vector<uint8_t> rows = runs_and_noise(1 << 20);
  EXPECT_LT(code_in_pieces(rows, rows.size()).size(), rows.size() / 20);
  const std::vector<uint8_t> random = noise(1 << 20, 17, 256);
  EXPECT_LE(code_in_pieces(random, 1 << 17).size(), random.size() + 8 * (3 * 5 + 5));
}

}  // namespace
}  // namespace orbvis
