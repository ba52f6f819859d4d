// Rows of a picture built on worker threads, in bands of a few rows, and
// handed to the sink in order, top first, from the calling thread: every
// kind of picture is built this way (flat, shaded, textured; globe and
// maps), so that a sink that keeps state from row to row (a compressor, a
// dither, the GIF encoder) sees exactly the rows it would see from one
// thread. The bands go into a ring of a few buffers per worker, so memory
// stays the same whatever the picture's height. Every wait blocks on a
// condition variable; nothing spins.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/row_sink.h"

namespace orbvis {

// Builds rows first .. first + count - 1 into `out` (count rows of
// row_bytes each). `worker` (0 .. workers) names the thread, so that each
// can keep scratch space of its own.
struct BandBuilder {
  void (*build)(const void* context, int first, int count, uint8_t* out, int worker) = nullptr;
  const void* context = nullptr;
};

// The memory of a large ring of bands, kept from one picture to the next
// of a run: the next picture finds its pages already there, and the
// mapping is given back once, when the run ends (the file modes' run
// lasts as long as the process, whose end takes it down with the rest).
// Giving it back after each picture cost more than its bands take to
// hand over: every processor a worker ran on must drop the mapping from
// its address cache, and those are woken from sleep to do it.
class RowRing {
 public:
  RowRing() = default;
  ~RowRing();
  RowRing(RowRing&& other) noexcept;
  RowRing& operator=(RowRing&& other) noexcept;
  RowRing(const RowRing&) = delete;
  RowRing& operator=(const RowRing&) = delete;

  // At least `bytes` of fresh or kept memory, laid out by the caller;
  // null when the system gives none. Kept memory holds the last
  // picture's bytes.
  uint8_t* room(std::size_t bytes);

 private:
  uint8_t* start_ = nullptr;
  std::size_t bytes_ = 0;
};

struct BandPlan {
  int height = 0;
  std::size_t row_bytes = 0;
  int band_rows = 1;        // rows in a band (the last may have fewer)
  int workers = 0;          // threads besides the calling one; 0: the calling thread builds every band
  RowRing* ring = nullptr;  // memory kept for a large ring (null: the ring's own, given back at the end)
};

// Every row of the plan, built band by band, to `sink` in order. When a
// builder throws (on any thread), the workers stop and the first exception
// is thrown again here; so is one from the sink.
void build_rows_in_bands(const BandPlan& plan, BandBuilder builder, RowSink sink);

template <class Build>
void build_rows_in_bands(const BandPlan& plan, const Build& build, RowSink sink) {
  build_rows_in_bands(plan,
                      BandBuilder{[](const void* c, int first, int count, uint8_t* out, int worker) {
                                    (*static_cast<const Build*>(c))(first, count, out, worker);
                                  },
                                  &build},
                      sink);
}

// The worker threads that pay for a picture of `pixels` pixels whose rows
// cost `cost` times what flat rows do: none for a small one (starting
// threads costs more than it saves), then one more for every so many
// pixels, up to one fewer than the processors the process may use (the
// calling thread builds bands too and hands them on) and at most `most`.
int row_workers_for(std::size_t pixels, std::size_t cost = 1, int most = 16);

}  // namespace orbvis
