#include "output/png_pieces.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <cstdlib>
#include <string>
#include <vector>

namespace orbvis {
namespace {

// Rows of noise over smooth bands: every filter has something to do.
std::vector<uint8_t> image_rows(std::size_t row_bytes, std::size_t rows) {
  std::vector<uint8_t> rgb(row_bytes * rows);
  uint32_t seed = 99;
  for (std::size_t i = 0; i < rgb.size(); i++) {
    seed = seed * 1664525u + 1013904223u;
    rgb[i] = static_cast<uint8_t>((i / 7 % 50) + (seed >> 29));
  }
  return rgb;
}

// The whole zlib stream, inflated (zlib checks the header and the
// Adler-32); empty when it is not a valid, complete stream.
std::vector<uint8_t> inflate_all(const std::vector<uint8_t>& stream, std::size_t expected) {
  std::vector<uint8_t> out(expected + 1);
  z_stream z{};
  if (inflateInit(&z) != Z_OK) return {};
  z.next_in = const_cast<uint8_t*>(stream.data());
  z.avail_in = static_cast<uInt>(stream.size());
  z.next_out = out.data();
  z.avail_out = static_cast<uInt>(out.size());
  const int r = inflate(&z, Z_FINISH);
  const std::size_t got = out.size() - z.avail_out;
  const bool whole = r == Z_STREAM_END && z.avail_in == 0;
  inflateEnd(&z);
  if (!whole) return {};
  out.resize(got);
  return out;
}

// Undoes the filters of PNG rows (3 bytes a pixel) as a decoder does.
std::vector<uint8_t> unfilter(const std::vector<uint8_t>& data, std::size_t row_bytes, std::string& error) {
  std::vector<uint8_t> out;
  std::vector<uint8_t> prev(row_bytes, 0), row(row_bytes);
  for (std::size_t at = 0; at + row_bytes + 1 <= data.size(); at += row_bytes + 1) {
    const int type = data[at];
    for (std::size_t i = 0; i < row_bytes; i++) {
      const int a = i >= 3 ? row[i - 3] : 0, b = prev[i], c = i >= 3 ? prev[i - 3] : 0;
      int pred = 0;
      if (type == 1) pred = a;
      if (type == 2) pred = b;
      if (type == 3) pred = (a + b) / 2;
      if (type == 4) {
        const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
        pred = pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      if (type > 4) error = "filter type " + std::to_string(type);
      row[i] = static_cast<uint8_t>(data[at + 1 + i] + pred);
    }
    out.insert(out.end(), row.begin(), row.end());
    prev = row;
  }
  return out;
}

// Bands kept by the pieces: copies of the rows, each overwritten when it
// is given back, so that a piece that read a band after giving it back
// would have wrong rows.
struct KeptBands {
  std::vector<std::vector<uint8_t>> bands;
  std::unique_ptr<std::atomic<int>[]> times{new std::atomic<int>[1000]};
  KeptBands() { bands.reserve(1000); }  // the workers read it while bands are added
  const uint8_t* add(const uint8_t* rows, std::size_t bytes) {
    times[bands.size()] = 0;
    bands.emplace_back(rows, rows + bytes);
    return bands.back().data();
  }
  BandReturn back() {
    return BandReturn{[](void* self, int band) {
                        KeptBands& k = *static_cast<KeptBands*>(self);
                        std::vector<uint8_t>& rows = k.bands[static_cast<std::size_t>(band)];
                        std::fill(rows.begin(), rows.end(), uint8_t{0xa5});
                        k.times[band]++;
                      },
                      this, static_cast<int>(bands.size()) - 1};
  }
  std::size_t returned() const {
    std::size_t n = 0;
    for (std::size_t b = 0; b < bands.size(); b++) n += times[b] > 0;
    return n;
  }
};

TEST(PngPieces, JoinIntoOneStreamOfTheRows) {
  const struct {
    const char* name;
    int mask;
    std::size_t width, rows, piece_bytes;
    int workers;
    bool zlib;
    std::size_t band = 0;  // rows a put_rows call; 0: put_row for each
    // The bands kept where they are (keep_rows) rather than copied; and
    // all of them given back after each band.
    bool kept = false, give_back_each = false;
  } cases[] = {
      {"one piece, no worker", PngFilterSub, 64, 20, 0, -1, false},
      {"many pieces, workers", PngFilterUp, 301, 400, 4096, 3, false},
      {"many pieces, workers, zlib", PngFilterSub, 301, 400, 4096, 3, true},
      {"many pieces, this thread alone", PngFilterUp, 301, 400, 4096, 0, false},
      {"many pieces, this thread alone, zlib", PngFilterUp, 301, 400, 4096, 0, true},
      {"a piece a row", PngFilterUp, 100, 9, 1, 2, false},
      {"pieces of several rows, Paeth", PngFilterPaeth, 257, 120, 20000, 4, false},
      {"average", PngFilterAvg, 33, 50, 1000, 2, false},
      {"none", PngFilterNone, 33, 50, 1000, 2, true},
      {"every filter, the best per row", 0xf8, 200, 100, 8000, 4, false},
      {"one pixel", PngFilterSub, 1, 1, 0, -1, false},
      {"one pixel, zlib", PngFilterSub, 1, 1, 0, -1, true},
      // The last piece is full: an empty one ends the stream.
      {"rows end at a piece's end", PngFilterUp, 10, 40, 31 * 4, 2, false},
      {"rows end at a piece's end, zlib", PngFilterUp, 10, 40, 31 * 4, 2, true},
      // Given in bands: of fewer rows than a piece, and of many pieces.
      {"in bands of 5 rows", PngFilterUp, 301, 400, 4096, 3, false, 5},
      {"in bands of many pieces", PngFilterUp, 301, 400, 4096, 3, false, 150},
      // Kept bands, each ending inside a piece or past it, with or without
      // workers.
      {"kept bands of 5 rows", PngFilterUp, 301, 400, 4096, 3, false, 5, true},
      {"kept bands of many pieces", PngFilterUp, 301, 400, 4096, 3, false, 150, true},
      {"kept bands, all filters", 0xf8, 301, 400, 4096, 2, false, 7, true},
      {"kept bands, zlib", PngFilterSub, 301, 400, 4096, 3, true, 13, true},
      {"kept bands, no worker", PngFilterUp, 301, 400, 4096, 0, false, 13, true},
      {"kept bands given back at once", PngFilterUp, 301, 400, 4096, 3, false, 13, true, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PngPiecesSetup setup;
    setup.zlib = c.zlib;
    setup.filter_mask = c.mask;
    setup.row_bytes = c.width * 3;
    setup.rows = c.rows;
    setup.piece_bytes = c.piece_bytes;
    setup.workers = c.workers;
    const std::vector<uint8_t> rgb = image_rows(setup.row_bytes, c.rows);
    std::vector<uint8_t> stream, piece;
    std::size_t chunks = 0;
    KeptBands kept;
    {
      PngPieces pieces(setup);
      if (c.workers >= 0) {
        EXPECT_EQ(pieces.workers(), c.workers);
      }
      for (std::size_t y = 0; y < c.rows;) {
        const std::size_t k = c.band ? std::min(c.band, c.rows - y) : 1;
        if (c.kept) {
          const uint8_t* band = kept.add(rgb.data() + y * setup.row_bytes, k * setup.row_bytes);
          pieces.keep_rows(band, k, kept.back());
          if (c.give_back_each) {
            pieces.give_back();
            EXPECT_EQ(kept.returned(), kept.bands.size());
          }
        } else if (c.band)
          pieces.put_rows(rgb.data() + y * setup.row_bytes, k);
        else
          pieces.put_row(rgb.data() + y * setup.row_bytes);
        y += k;
        while (pieces.take(piece, pieces.must_wait())) {
          stream.insert(stream.end(), piece.begin(), piece.end());
          chunks++;
        }
      }
      pieces.finish();
      while (pieces.take(piece, true)) {
        stream.insert(stream.end(), piece.begin(), piece.end());
        chunks++;
      }
      EXPECT_TRUE(pieces.done());
      EXPECT_FALSE(pieces.failed());
      // Every band was given back, once, by the time its last piece was
      // compressed.
      EXPECT_EQ(kept.returned(), kept.bands.size());
      for (std::size_t b = 0; b < kept.bands.size(); b++) EXPECT_EQ(kept.times[b].load(), 1) << "band " << b;
    }
    if (c.piece_bytes > 0 && c.piece_bytes < rgb.size()) {
      EXPECT_GT(chunks, 2u);
    }
    const std::vector<uint8_t> data = inflate_all(stream, (setup.row_bytes + 1) * c.rows);
    ASSERT_EQ(data.size(), (setup.row_bytes + 1) * c.rows) << "not one valid zlib stream";
    std::string error;
    EXPECT_TRUE(unfilter(data, setup.row_bytes, error) == rgb) << "rows differ";
    EXPECT_EQ(error, "");
    if (c.mask == 0xf8) continue;
    int want = 0;
    while ((PngFilterNone << want) != c.mask) want++;
    for (std::size_t y = 0; y < c.rows; y++) ASSERT_EQ(data[y * (setup.row_bytes + 1)], want) << "row " << y;
  }
}

// Stopped in the middle (a failed write ends the picture): the workers
// stop and nothing is left running.
TEST(PngPieces, StopsMidway) {
  PngPiecesSetup setup;
  setup.row_bytes = 300;
  setup.rows = 1000;
  setup.piece_bytes = 1000;
  setup.workers = 4;
  const std::vector<uint8_t> rgb = image_rows(setup.row_bytes, 100);
  PngPieces pieces(setup);
  for (std::size_t y = 0; y < 100; y++) pieces.put_row(rgb.data() + y * setup.row_bytes);
  EXPECT_FALSE(pieces.done());
}

}  // namespace
}  // namespace orbvis
