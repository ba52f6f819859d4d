#include "core/worker_pool.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <new>

namespace orbvis {

// One thread of the pool and what it is to run next.
struct CrewWorker;

// The parked threads of one process. Never destroyed: its threads live
// until the process ends, and an exit may come while a crew still runs.
struct Pool {
  pid_t owner = 0;
  std::mutex mutex;            // guards idle
  CrewWorker* idle = nullptr;  // the parked workers, a list through next_idle
};

struct CrewWorker {
  Pool* pool = nullptr;             // the pool it goes back to
  CrewWorker* next_idle = nullptr;  // the next parked worker (the pool's lock guards it)
  std::mutex mutex;                 // guards the three below
  std::condition_variable wake;
  CrewTask task;
  int member = 0;
  WorkerCrew* crew = nullptr;  // set while it has a task

  static void* main(void* self);
};

namespace {

std::atomic<Pool*> process_pool{nullptr};

// The pool of this process, made by the first crew; a child made by fork
// gets a new one (the parent's threads are not there, and its locks may
// be held).
Pool& pool() {
  const pid_t self = getpid();
  Pool* current = process_pool.load(std::memory_order_acquire);
  while (current == nullptr || current->owner != self) {
    Pool* fresh = new Pool;
    fresh->owner = self;
    if (process_pool.compare_exchange_strong(current, fresh, std::memory_order_acq_rel)) return *fresh;
    delete fresh;  // another thread's came first: `current` is now that one
  }
  return *current;
}

// Starts a thread for `worker`, which already holds its first task. The
// thread blocks the signals that are sent to the process, so that they
// reach a thread that expects them, never a parked worker; the ones a
// fault raises in the thread itself stay open.
bool start_thread(CrewWorker* worker) {
  sigset_t all, before;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&all, fault);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attr, &CrewWorker::main, worker) == 0;
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

}  // namespace

void* CrewWorker::main(void* self) {
  CrewWorker& worker = *static_cast<CrewWorker*>(self);
  // The first task was set before the thread began. The thread never
  // ends (no memory of the process is freed by it).
  std::unique_lock<std::mutex> lock(worker.mutex);
  for (;;) {
    while (worker.crew == nullptr) worker.wake.wait(lock);
    const CrewTask task = worker.task;
    const int member = worker.member;
    WorkerCrew* const crew = worker.crew;
    lock.unlock();
    task.run(task.context, member);
    lock.lock();
    worker.crew = nullptr;
    lock.unlock();
    {
      // Parked without allocating: a thread that allocated would get a
      // memory arena of its own.
      std::lock_guard<std::mutex> parked(worker.pool->mutex);
      worker.next_idle = worker.pool->idle;
      worker.pool->idle = &worker;
    }
    // Last: the crew (and the task's context) may be gone once this returns.
    crew->member_returned();
    lock.lock();
  }
}

WorkerCrew::WorkerCrew(int wanted, CrewTask task) {
  if (wanted <= 0 || task.run == nullptr) return;
  Pool& p = pool();
  // Set before any member starts: a member that returns at once must not
  // see the crew finished while others are still to start.
  left_ = wanted;
  while (size_ < wanted) {
    CrewWorker* worker = nullptr;
    {
      std::lock_guard<std::mutex> lock(p.mutex);
      if (p.idle != nullptr) {
        worker = p.idle;
        p.idle = worker->next_idle;
      }
    }
    const bool fresh = worker == nullptr;
    if (fresh) {
      worker = new (std::nothrow) CrewWorker;
      if (worker == nullptr) break;
      worker->pool = &p;
    }
    {
      std::lock_guard<std::mutex> lock(worker->mutex);
      worker->task = task;
      worker->member = size_;
      worker->crew = this;
    }
    if (fresh) {
      if (!start_thread(worker)) {
        delete worker;
        break;
      }
    } else {
      worker->wake.notify_one();
    }
    size_++;
  }
  std::lock_guard<std::mutex> lock(mutex_);
  left_ -= wanted - size_;
}

void WorkerCrew::member_returned() {
  std::lock_guard<std::mutex> lock(mutex_);
  if (--left_ == 0) done_.notify_all();
}

void WorkerCrew::wait() {
  std::unique_lock<std::mutex> lock(mutex_);
  while (left_ > 0) done_.wait(lock);
}

WorkerCrew::~WorkerCrew() { wait(); }

}  // namespace orbvis
