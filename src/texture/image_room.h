// Room for the bytes of an image being decoded, and the kernel's work on
// it moved off the decoder's way. The bytes are not zeroed first: every
// decoder here writes each byte of its room, and zeroing 6 MB beforehand
// costs a pass over the memory and all its page faults before the first
// byte is decoded. The pages of a large room are instead faulted in by a
// worker of the process while the decoder starts writing it (a page fault,
// with the kernel's zeroing of the page, costs a good part of what
// inflating the page's bytes does), and a large buffer that is done with
// can be freed on a worker while the decoder goes on.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>
#include <vector>

namespace orbvis {

class WorkerCrew;

// An allocator whose vectors leave new elements of trivial types
// unwritten when they grow by resize (construct with arguments still
// forwards them, so resize(n, value) and push_back write as usual).
template <class T>
struct Unzeroed : std::allocator<T> {
  using value_type = T;
  template <class U>
  struct rebind {
    using other = Unzeroed<U>;
  };
  Unzeroed() = default;
  template <class U>
  Unzeroed(const Unzeroed<U>&) noexcept {}
  template <class U>
  void construct(U* p) noexcept(std::is_nothrow_default_constructible_v<U>) {
    ::new (static_cast<void*>(p)) U;
  }
  template <class U, class... Args>
  void construct(U* p, Args&&... args) {
    ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...);
  }
};
template <class T, class U>
bool operator==(const Unzeroed<T>&, const Unzeroed<U>&) {
  return true;
}

// The bytes of an image or a texture level.
using ImageBytes = std::vector<uint8_t, Unzeroed<uint8_t>>;

// Rooms of at least this many bytes are worth faulting in at once (on a
// worker, or before a read fills them) rather than a page at a time.
inline constexpr std::size_t bytes_worth_faulting_ahead = std::size_t{1} << 20;

// `job` run on a worker of the process while the caller goes on; the
// destructor waits for it to end. When the process has no worker to give,
// the job runs at once on the caller's thread. The job must not throw.
class Beside {
 public:
  explicit Beside(std::function<void()> job);
  ~Beside();
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;

 private:
  std::function<void()> job_;
  std::unique_ptr<WorkerCrew> crew_;
};

// One range of bytes.
struct ByteRange {
  uint8_t* start;
  std::size_t bytes;
};

// Faults in the pages of `range` as writes would (its bytes are left as
// they are: a decoder may already be writing them). Where the kernel
// cannot (before Linux 5.14) it does nothing, and the pages fault in as
// they are written. It allocates nothing (it runs on workers, which
// cannot report a failure).
void fault_in(ByteRange range);

}  // namespace orbvis
