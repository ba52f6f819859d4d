// The process's worker threads, kept from picture to picture. A step that
// builds on several threads (the row bands, the scan, the PNG pieces, the
// images and their levels) takes a crew of them for as long as it runs;
// when it is done they wait, parked, for the next crew instead of ending.
// Starting and ending threads costs the kernel more than the rows of a
// cheap picture do (a new thread's stack, its own memory arena, the
// unmapping and the page-table locks that every other thread then waits
// for), and an animation or a -wait loop would pay it for every picture.
//
// Crews taken at once (two pictures drawn side by side) get different
// threads. After a fork the child makes threads of its own.
#pragma once

#include <condition_variable>
#include <mutex>

namespace orbvis {

// What each thread of a crew runs: `run(context, member)` with member
// 0 .. size - 1.
struct CrewTask {
  void (*run)(void* context, int member) = nullptr;
  void* context = nullptr;
};

// A crew of up to `wanted` threads running `task` at once, each its own
// member number. It may be smaller when the system gives no more threads
// (size() says how many run; 0 is possible). The destructor waits until
// every member has returned from the task; members must not wait on each
// other to return.
class WorkerCrew {
 public:
  WorkerCrew(int wanted, CrewTask task);
  ~WorkerCrew();
  WorkerCrew(const WorkerCrew&) = delete;
  WorkerCrew& operator=(const WorkerCrew&) = delete;

  int size() const { return size_; }

  // Waits until every member has returned (the destructor then has
  // nothing left to wait for).
  void wait();

 private:
  friend struct CrewWorker;
  void member_returned();

  std::mutex mutex_;              // guards left_
  std::condition_variable done_;  // the last member returned
  int left_ = 0;                  // members still running the task
  int size_ = 0;
};

// Starts threads in the background, without waiting for them, until the
// pool holds `threads` of them: for the crews of a picture that are
// taken soon (its scan, its rows), so that their threads are made while
// this one works on what comes before, not when the crew is taken. The
// calling thread starts only the first, which starts the others.
void start_workers_ahead(int threads);

// Runs part(0) .. part(count - 1) at once: part 0 on the calling thread,
// the others on a crew; a part the system gives no thread for runs on the
// calling thread after part 0. Returns when every part has. The parts on
// the crew must not throw (catch inside and hand the failure back); one
// thrown by the calling thread's parts leaves once the crew is done.
template <class Part>
void run_parts(int count, const Part& part) {
  if (count <= 0) return;
  WorkerCrew crew(count - 1, CrewTask{[](void* p, int member) { (*static_cast<const Part*>(p))(member + 1); },
                                      const_cast<void*>(static_cast<const void*>(&part))});
  part(0);
  for (int k = crew.size() + 1; k < count; k++) part(k);
}

}  // namespace orbvis
