#include "render/row_bands.h"

#include <sys/mman.h>

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "core/process.h"
#include "core/worker_pool.h"

namespace orbvis {

namespace {

// Bands in the ring for every worker: enough for each to be two bands
// ahead of the sink while the sink takes one. A worker that finds the
// ring full sleeps until the sink frees a buffer, and waking it takes
// longer than a cheap band: with two, a 4K globe's workers slept a third
// of the time, and three made its rows 0.8-1 ms shorter (2.2-2.4 ms
// instead of 3.0-3.3 on 8 threads); four were no better than three.
constexpr int bands_per_worker = 3;
// And at least this many: with one or two workers the calling thread
// builds bands too, and a short ring leaves it or them waiting for room.
constexpr int min_ring = 6;
// A sink that keeps bands holds each until its own workers have read it:
// a buffer comes back only after a longer round (the sink's worker woken,
// the band read, a row worker woken), and with many workers a ring of
// the usual size left them waiting for room most of the time. Measured
// on a 4K PNG (8 workers): 16.7-19.9 ms with the usual ring of two bands
// a worker, 15.5-18.5 with six; a 1080p one (2 workers) was 1-2 ms slower
// with the larger ring, whose first touch cost more than it saved. Six a
// worker, now that the usual ring has three.
constexpr int kept_ring_factor = 2;
constexpr int kept_ring_from_workers = 4;

int ring_size(const BandPlan& plan, RowSink sink) {
  if (plan.workers == 0) return 1;
  const int ring = std::max(min_ring, plan.workers * bands_per_worker);
  return sink.keep_band != nullptr && plan.workers >= kept_ring_from_workers ? ring * kept_ring_factor : ring;
}

// The memory one page table maps on x86-64 (and most others), and the
// buffers worth a region of their own (see BandBuffers).
constexpr std::size_t table_span = 2 * 1024 * 1024;
constexpr std::size_t spread_from_bytes = 64 * 1024;

// The ring's buffers. Not cleared: every band is built whole before it
// is read, and the pages are first touched by the workers that fill
// them. Each buffer of a large ring starts a region of its own that the
// kernel maps with a table of its own (2 MB apart): workers filling
// neighbouring buffers would otherwise wait for each other's page faults
// on the one lock of the table they shared, which on a 4K picture took
// more time than the faults themselves. A large ring lives in the run's
// RowRing when the plan gives one, else in a RowRing of its own.
class BandBuffers {
 public:
  BandBuffers(std::size_t count, std::size_t bytes, RowRing* kept) {
    if (count > 1 && bytes >= spread_from_bytes) {
      stride_ = (bytes + table_span - 1) / table_span * table_span;
      RowRing& ring = kept != nullptr ? *kept : own_ring_;
      start_ = ring.room(count * stride_);
      if (start_ != nullptr) return;
    }
    stride_ = bytes;
    owned_.reset(new uint8_t[count * bytes]);
    start_ = owned_.get();
  }

  uint8_t* slot(std::size_t k) { return start_ + k * stride_; }

 private:
  std::size_t stride_ = 0;
  uint8_t* start_ = nullptr;
  RowRing own_ring_;
  std::unique_ptr<uint8_t[]> owned_;
};

// The shared state of one picture's bands. A worker takes the next band
// only when the ring has a free buffer for it and otherwise sleeps until
// the sink frees one; the sink sleeps only for the band it needs next.
// A sink that keeps bands (RowSink::keep_band) frees a buffer when it
// gives the band back, from whichever thread read it last; the buffers
// free up in band order.
class Bands {
 public:
  Bands(const BandPlan& plan, BandBuilder builder, RowSink sink)
      : plan_(plan),
        builder_(builder),
        sink_(sink),
        count_((plan.height + plan.band_rows - 1) / plan.band_rows),
        ring_(ring_size(plan, sink)),
        done_(static_cast<std::size_t>(ring_), -1),
        returned_(static_cast<std::size_t>(ring_), -1),
        buffers_(static_cast<std::size_t>(ring_), plan.band_rows * plan.row_bytes, plan.ring) {}

  // Starts the workers; fewer when the system has no more threads to give.
  void start() {
    crew_.emplace(plan_.workers,
                  CrewTask{[](void* self, int member) { static_cast<Bands*>(self)->work(member); }, this});
    {
      std::lock_guard<std::mutex> lock(mutex_);
      crew_size_ = crew_->size();
      // Not one: the calling thread builds every band as it needs it.
      alone_ = crew_size_ == 0;
    }
    // Bands are left with the sink only when the ring has buffers to
    // spare: one buffer is needed again for the next band at once.
    keeps_ = !alone_ && ring_ > 1 && sink_.keep_band != nullptr && sink_.give_back != nullptr;
  }

  // Takes every band back from the sink and stops the workers (also when
  // the sink or a builder ends the picture by an exception).
  ~Bands() {
    if (keeps_) sink_.give_back(sink_.context);
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stop_ = true;
    }
    space_.notify_all();
    if (crew_) crew_->wait();
  }

  int count() const { return count_; }

  // Waits for band b (bands are asked for in order) and returns its rows.
  const uint8_t* wait_for(int b) {
    const int slot = b % ring_;
    uint8_t* out = buffer(slot);
    if (alone_) {
      builder_.build(builder_.context, b * plan_.band_rows, rows_of(b), out, plan_.workers);
      return out;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      if (failure_) std::rethrow_exception(failure_);
      if (done_[static_cast<std::size_t>(slot)] == b) return out;
      if (keeps_ && next_ == b && b >= emitted_ + ring_) {
        // Every buffer holds a band the sink still keeps: it gives them
        // back (doing what is left of its work on them) before this
        // thread builds the next.
        lock.unlock();
        sink_.give_back(sink_.context);
        lock.lock();
        continue;
      }
      if (next_ < count_ && next_ < emitted_ + ring_) {
        // A band no worker has taken yet (on a busy machine they may wait
        // a while for a core): rather than wait, this thread builds it,
        // the one it needs first of all.
        const int mine = next_++;
        lock.unlock();
        builder_.build(builder_.context, mine * plan_.band_rows, rows_of(mine), buffer(mine % ring_), plan_.workers);
        lock.lock();
        done_[static_cast<std::size_t>(mine % ring_)] = mine;
        continue;
      }
      wanted_ = b;
      ready_.wait(lock);
    }
  }

  // Hands band b (its rows from wait_for) to the sink.
  void hand_over(int b, const uint8_t* rows) {
    if (keeps_) {
      sink_.keep_band(sink_.context, rows, rows_of(b), BandReturn{[](void* self, int band) {
                                                             static_cast<Bands*>(self)->give(band);
                                                           },
                                                           this, b});
      return;
    }
    if (sink_.put_band)
      sink_.put_band(sink_.context, rows, rows_of(b));
    else
      for (int k = 0; k < rows_of(b); k++) sink_(rows + static_cast<std::size_t>(k) * plan_.row_bytes);
    give(b);
  }

  // Band b is done with: its buffer may take band b + ring once the bands
  // before it are done with too.
  void give(int b) {
    if (alone_) return;
    bool wake = false;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      returned_[static_cast<std::size_t>(b % ring_)] = b;
      const int before = emitted_;
      while (emitted_ < count_ && returned_[static_cast<std::size_t>(emitted_ % ring_)] == emitted_) emitted_++;
      wake = emitted_ > before && wake_one();
    }
    if (wake) space_.notify_one();
  }

  int rows_of(int b) const { return std::min(plan_.band_rows, plan_.height - b * plan_.band_rows); }

 private:
  uint8_t* buffer(int slot) { return buffers_.slot(static_cast<std::size_t>(slot)); }

  // With the lock held: whether to wake a sleeping worker (then counted
  // as woken). Only when more buffers are free than the workers awake
  // take as soon as they are done with their bands: waking costs the
  // waker tens of microseconds here, and a worker that takes a band wakes
  // the next one itself when more room is left, so that the sink (or its
  // workers, giving kept bands back) rarely pays for it. Measured on a 4K
  // PNG with the larger ring: 18.7-19.6 ms with a waking for every band
  // given back, 17.9-18.7 with these.
  bool wake_one() {
    if (sleepers_ == 0) return false;
    const int free = std::min(emitted_ + ring_, count_) - next_;
    if (free <= crew_size_ - sleepers_) return false;
    sleepers_--;
    woken_++;
    return true;
  }

  void work(int worker) {
    std::unique_lock<std::mutex> lock(mutex_);
    for (;;) {
      while (!stop_ && next_ < count_ && next_ >= emitted_ + ring_) {
        sleepers_++;
        space_.wait(lock);
        // Woken by wake_one (which counted it), or by a stop or by chance.
        if (woken_ > 0)
          woken_--;
        else
          sleepers_--;
      }
      if (stop_ || next_ >= count_) return;
      const int b = next_++;
      const bool more = wake_one();
      lock.unlock();
      if (more) space_.notify_one();
      std::exception_ptr failure;
      try {
        builder_.build(builder_.context, b * plan_.band_rows, rows_of(b), buffer(b % ring_), worker);
      } catch (...) {
        failure = std::current_exception();
      }
      lock.lock();
      if (failure) {
        // The first failure ends the picture: no worker takes another band.
        if (!failure_) failure_ = failure;
        stop_ = true;
        space_.notify_all();
        ready_.notify_one();
        return;
      }
      done_[static_cast<std::size_t>(b % ring_)] = b;
      if (wanted_ == b) ready_.notify_one();
    }
  }

  const BandPlan plan_;
  const BandBuilder builder_;
  const RowSink sink_;
  const int count_, ring_;
  std::mutex mutex_;               // guards everything below
  std::condition_variable space_;  // a buffer came free (or stop)
  std::condition_variable ready_;  // the band the sink waits for is finished (or failed)
  std::vector<int> done_;          // per buffer: the band it holds, once finished
  std::vector<int> returned_;      // per buffer: the last band the sink was done with
  BandBuffers buffers_;
  int next_ = 0;                   // the next band to take
  int emitted_ = 0;                // bands the sink is done with, and all before them
  int wanted_ = -1;                // the band the sink waits for
  int sleepers_ = 0;               // workers waiting for a free buffer, not yet woken
  int woken_ = 0;                  // workers woken that have yet to run
  int crew_size_ = 0;              // the workers running
  bool stop_ = false, alone_ = false;
  bool keeps_ = false;  // whether the sink keeps bands (set before the first band)
  std::exception_ptr failure_;
  std::optional<WorkerCrew> crew_;
};

}  // namespace

RowRing::~RowRing() {
  if (start_ != nullptr) munmap(start_, bytes_);
}

RowRing::RowRing(RowRing&& other) noexcept : start_(other.start_), bytes_(other.bytes_) {
  other.start_ = nullptr;
  other.bytes_ = 0;
}

RowRing& RowRing::operator=(RowRing&& other) noexcept {
  if (this != &other) {
    if (start_ != nullptr) munmap(start_, bytes_);
    start_ = other.start_;
    bytes_ = other.bytes_;
    other.start_ = nullptr;
    other.bytes_ = 0;
  }
  return *this;
}

uint8_t* RowRing::room(std::size_t bytes) {
  if (start_ != nullptr && bytes_ >= bytes) return start_;
  if (start_ != nullptr) munmap(start_, bytes_);
  start_ = nullptr;
  bytes_ = 0;
  void* mapped = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (mapped == MAP_FAILED) return nullptr;
  start_ = static_cast<uint8_t*>(mapped);
  bytes_ = bytes;
  return start_;
}

void build_rows_in_bands(const BandPlan& plan, BandBuilder builder, RowSink sink) {
  if (plan.height <= 0) return;
  BandPlan p = plan;
  p.band_rows = std::max(1, p.band_rows);
  p.workers = std::max(0, p.workers);
  Bands bands(p, builder, sink);
  bands.start();
  for (int b = 0; b < bands.count(); b++) bands.hand_over(b, bands.wait_for(b));
}

namespace {

// Measured with the whole-process benchmark (bench/process_bench): below
// half a megapixel of flat rows a picture is built on the calling thread
// alone, above it one worker for every megapixel; and flat or shaded rows
// are built alone on fewer than four processors, where handing the bands
// over costs about what the second processor saves.
constexpr std::size_t work_alone = 512 * 1024;
constexpr std::size_t work_per_worker = 1024 * 1024;
constexpr int cores_for_cheap_rows = 4;

}  // namespace

int row_workers_for(std::size_t pixels, std::size_t cost, int most) {
  const std::size_t work = pixels * std::max<std::size_t>(cost, 1);
  if (work < work_alone) return 0;
  const int cores = usable_cores();
  if (cores < 2 || (cost <= 1 && cores < cores_for_cheap_rows)) return 0;
  const int by_size = static_cast<int>(std::min<std::size_t>(work / work_per_worker, 1024));
  return std::max(1, std::min({by_size, cores - 1, most}));
}

}  // namespace orbvis
