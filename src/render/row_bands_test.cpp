#include "render/row_bands.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/process.h"

namespace orbvis {
namespace {

// What the sink saw: every row's first bytes, in order.
struct Seen {
  std::vector<int> rows;
  int throw_at = -1;
  void put_row(const uint8_t* row) {
    const int y = row[0] | row[1] << 8;
    if (y == throw_at) throw std::runtime_error("sink gave up");
    rows.push_back(y);
  }
};

// Fills row y with its number, and with the worker's own scratch, so
// that a band built into the wrong buffer or a shared scratch shows.
struct NumberedRows {
  NumberedRows(std::size_t bytes, int workers, int fail = -1)
      : row_bytes(bytes), fail_at(fail), scratch(static_cast<std::size_t>(workers) + 1) {}
  std::size_t row_bytes;
  int fail_at;
  mutable std::vector<std::vector<int>> scratch;
  void operator()(int first, int count, uint8_t* out, int worker) const {
    std::vector<int>& mine = scratch.at(static_cast<std::size_t>(worker));
    for (int k = 0; k < count; k++) {
      const int y = first + k;
      if (y == fail_at) throw std::runtime_error("row failed");
      mine.assign(row_bytes, y);
      uint8_t* row = out + static_cast<std::size_t>(k) * row_bytes;
      for (std::size_t i = 0; i < row_bytes; i++) row[i] = static_cast<uint8_t>(i < 2 ? y >> (8 * i) : mine[i] + i);
    }
  }
};

// Every row in order, handed on one by one or (to a sink that takes
// them) a band at a time; bands of 64 KB and more lie in buffers 2 MB
// apart, one larger than that in buffers twice as far. Each case runs
// with memory of its own and again in one ring kept from case to case,
// as a run keeps it from picture to picture (grown where a case needs
// more, and holding the last case's bytes).
TEST(RowBands, EveryRowInOrderWhateverTheBandsAndWorkers) {
  const struct {
    int height, band_rows, workers;
    std::size_t row_bytes;
    bool whole_bands;
  } cases[] = {{1, 1, 0, 40, false},    {1, 8, 4, 40, false},       {7, 3, 0, 40, false},
               {100, 1, 1, 40, false},  {100, 7, 3, 40, true},      {1000, 8, 8, 40, false},
               {64, 64, 2, 40, true},   {5, 2, 16, 40, false},      {300, 9, 4, 12000, false},
               {300, 9, 4, 12000, true}, {50, 40, 3, 60000, true},  {40, 6, 0, 12000, true}};
  RowRing kept;
  for (const auto& c : cases)
    for (RowRing* ring : {static_cast<RowRing*>(nullptr), &kept}) {
      SCOPED_TRACE(testing::Message() << c.height << " rows of " << c.row_bytes << " bytes, bands of " << c.band_rows
                                      << ", " << c.workers << " workers" << (c.whole_bands ? ", whole bands" : "")
                                      << (ring != nullptr ? ", kept ring" : ""));
      const NumberedRows build(c.row_bytes, c.workers);
      Seen seen;
      std::vector<std::string> bad;
      struct Check {
        Seen* seen;
        std::vector<std::string>* bad;
        std::size_t row_bytes;
        void put_row(const uint8_t* row) {
          const int y = row[0] | row[1] << 8;
          for (std::size_t i = 2; i < row_bytes; i++)
            if (row[i] != static_cast<uint8_t>(y + i)) {
              bad->push_back("row " + std::to_string(y));
              break;
            }
          seen->put_row(row);
        }
      } check{&seen, &bad, c.row_bytes};
      struct BandCheck : Check {
        std::vector<int>* counts;
        void put_band(const uint8_t* rows, int count) {
          counts->push_back(count);
          for (int k = 0; k < count; k++) put_row(rows + static_cast<std::size_t>(k) * row_bytes);
        }
      };
      std::vector<int> counts;
      BandCheck band_check{check, &counts};
      build_rows_in_bands(BandPlan{c.height, c.row_bytes, c.band_rows, c.workers, ring}, build,
                          c.whole_bands ? row_sink_to(band_check) : row_sink_to(check));
      std::vector<int> all(static_cast<std::size_t>(c.height));
      for (int y = 0; y < c.height; y++) all[static_cast<std::size_t>(y)] = y;
      EXPECT_EQ(seen.rows, all);
      EXPECT_TRUE(bad.empty()) << bad.front();
      if (c.whole_bands) {
        const int bands = (c.height + c.band_rows - 1) / c.band_rows;
        ASSERT_EQ(counts.size(), static_cast<std::size_t>(bands));
        for (int b = 0; b < bands; b++)
          EXPECT_EQ(counts[static_cast<std::size_t>(b)], std::min(c.band_rows, c.height - b * c.band_rows));
      }
    }
}

// A failure in a row (on a worker, or on the calling thread alone) or in
// the sink ends the picture with that failure: the rows before it went
// out, none after, and no worker is left running.
TEST(RowBands, AFailureEndsThePicture) {
  for (int workers : {0, 1, 4}) {
    SCOPED_TRACE(testing::Message() << workers << " workers");
    const NumberedRows build(8, workers, 50);
    Seen seen;
    EXPECT_THROW(build_rows_in_bands(BandPlan{200, 8, 4, workers}, build, row_sink_to(seen)), std::runtime_error);
    ASSERT_LE(seen.rows.size(), 50u);
    for (std::size_t y = 0; y < seen.rows.size(); y++) EXPECT_EQ(seen.rows[y], static_cast<int>(y));

    const NumberedRows fine(8, workers);
    Seen refusing;
    refusing.throw_at = 30;
    EXPECT_THROW(build_rows_in_bands(BandPlan{200, 8, 4, workers}, fine, row_sink_to(refusing)),
                 std::runtime_error);
    EXPECT_EQ(refusing.rows.size(), 30u);
  }
}

TEST(RowBands, WorkersPayOnlyForLargePictures) {
  EXPECT_EQ(row_workers_for(0), 0);
  EXPECT_EQ(row_workers_for(64 * 48), 0);
  EXPECT_EQ(row_workers_for(64 * 48, 16), 0);
  // Costly rows (a textured picture) pay for workers at a smaller size,
  // on any machine with a second processor.
  if (usable_cores() >= 2) {
    EXPECT_EQ(row_workers_for(512 * 256, 16, 1), 1);
    EXPECT_GE(row_workers_for(1920 * 1080, 16), 1);
  }
  EXPECT_LE(row_workers_for(3840 * 2160, 16, 6), 6);
  EXPECT_LE(row_workers_for(3840 * 2160, 16), std::max(usable_cores() - 1, 0));
}

}  // namespace
}  // namespace orbvis
