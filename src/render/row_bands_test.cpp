#include "render/row_bands.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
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

// A sink that keeps bands: each band stays as it was built until the
// sink gives it back, whether it gives them back in order or not, on
// another thread, or only when the ring runs out of buffers; the rows
// still come in order, and no band is left with the sink at the end.
TEST(RowBands, KeptBandsStayUntilGivenBack) {
  struct Keeper {
    std::size_t row_bytes;
    std::size_t most;     // bands kept before one is given back
    bool other_thread;    // give_back returns them from another thread
    std::vector<int> rows;
    std::vector<std::string> bad;
    struct Kept {
      const uint8_t* rows;
      int count;
      BandReturn back;
    };
    std::vector<Kept> kept;
    int give_backs = 0, returned = 0, put = 0;
    void check_and_return(const Kept& k) {
      for (int r = 0; r < k.count; r++) {
        const uint8_t* row = k.rows + static_cast<std::size_t>(r) * row_bytes;
        const int y = row[0] | row[1] << 8;
        for (std::size_t i = 2; i < row_bytes; i++)
          if (row[i] != static_cast<uint8_t>(y + i)) {
            bad.push_back("band " + std::to_string(k.back.band) + " changed while kept");
            break;
          }
      }
      k.back();
      returned++;
    }
    void put_row(const uint8_t*) { bad.push_back("a row by itself"); }
    void put_band(const uint8_t* band, int count) {
      for (int r = 0; r < count; r++) {
        const uint8_t* row = band + static_cast<std::size_t>(r) * row_bytes;
        rows.push_back(row[0] | row[1] << 8);
      }
      put++;
    }
    void keep_band(const uint8_t* band, int count, BandReturn back) {
      put_band(band, count);
      put--;
      kept.push_back(Kept{band, count, back});
      if (kept.size() > most) {
        // The second newest first: out of band order.
        check_and_return(kept[kept.size() - 2]);
        kept.erase(kept.end() - 2);
      }
    }
    void give_back() {
      give_backs++;
      if (other_thread) {
        std::thread t([this] {
          for (const Kept& k : kept) check_and_return(k);
        });
        t.join();
      } else {
        for (const Kept& k : kept) check_and_return(k);
      }
      kept.clear();
    }
  };
  const struct {
    int height, band_rows, workers;
    std::size_t row_bytes, most;
    bool other_thread;
  } cases[] = {{1000, 7, 3, 40, 2, false}, {1000, 7, 3, 12000, 3, true}, {500, 5, 4, 40, 1000, false},
               {500, 5, 4, 40, 1000, true}, {300, 9, 0, 40, 2, false},  {3, 8, 2, 40, 1, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.height << " rows, bands of " << c.band_rows << ", " << c.workers
                                    << " workers, " << c.most << " kept at most"
                                    << (c.other_thread ? ", given back from another thread" : ""));
    const NumberedRows build(c.row_bytes, c.workers);
    Keeper keeper{c.row_bytes, c.most, c.other_thread, {}, {}, {}};
    build_rows_in_bands(BandPlan{c.height, c.row_bytes, c.band_rows, c.workers}, build, row_sink_to(keeper));
    EXPECT_TRUE(keeper.kept.empty());
    std::vector<int> all(static_cast<std::size_t>(c.height));
    for (int y = 0; y < c.height; y++) all[static_cast<std::size_t>(y)] = y;
    EXPECT_EQ(keeper.rows, all);
    EXPECT_TRUE(keeper.bad.empty()) << keeper.bad.front();
    // With one buffer, needed again at once, every band is put instead.
    const int bands = (c.height + c.band_rows - 1) / c.band_rows;
    EXPECT_EQ(keeper.returned, c.workers == 0 ? 0 : bands);
    EXPECT_EQ(keeper.put, c.workers == 0 ? bands : 0);
    // A sink that keeps every band is asked for them when the ring is full.
    if (c.most >= 1000) {
      EXPECT_GT(keeper.give_backs, 1);
    }
  }
  // A row that fails: the sink gives every band back before the failure
  // leaves.
  const NumberedRows failing(40, 3, 300);
  Keeper keeper{40, 1000, false, {}, {}, {}};
  EXPECT_THROW(build_rows_in_bands(BandPlan{500, 40, 5, 3}, failing, row_sink_to(keeper)), std::runtime_error);
  EXPECT_TRUE(keeper.kept.empty());
  EXPECT_GE(keeper.give_backs, 1);
  EXPECT_TRUE(keeper.bad.empty()) << keeper.bad.front();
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
