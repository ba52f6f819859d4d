#include "texture/image_room.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>

#include "core/worker_pool.h"

namespace orbvis {

Beside::Beside(std::function<void()> job) : job_(std::move(job)) {
  crew_ = std::make_unique<WorkerCrew>(
      1, CrewTask{[](void* self, int) { static_cast<Beside*>(self)->job_(); }, static_cast<void*>(this)});
  if (crew_->size() == 0) {
    crew_.reset();
    job_();
  }
}

Beside::~Beside() { crew_.reset(); }

void fault_in(ByteRange range) {
#if defined(MADV_POPULATE_WRITE)
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE)), piece = std::uintptr_t{1} << 20;
  // The whole pages within the range: a page it shares with other memory
  // is left to fault in when written.
  const std::uintptr_t p = reinterpret_cast<std::uintptr_t>(range.start);
  const std::uintptr_t first = (p + page - 1) & ~(page - 1), last = (p + range.bytes) & ~(page - 1);
  // A megabyte at a time: the call holds the process's memory map for
  // reading, and a thread that maps or unmaps memory meanwhile (a new
  // thread's stack, a large allocation or free) waits until it returns.
  for (std::uintptr_t at = first; at < last; at += piece) {
    const std::uintptr_t end = std::min(last, at + piece);
    if (madvise(reinterpret_cast<void*>(at), end - at, MADV_POPULATE_WRITE) != 0) return;
  }
#else
  (void)range;
#endif
}

}  // namespace orbvis
