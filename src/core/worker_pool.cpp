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
  std::mutex mutex;            // guards idle and started
  CrewWorker* idle = nullptr;  // the parked workers, a list through next_idle
  int started = 0;             // threads started or being started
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
  // The first of a batch started ahead: starts the others (a list
  // through next_idle), then parks with them.
  static void* start_others(void* self);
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
bool start_thread(CrewWorker* worker, void* (*entry)(void*) = &CrewWorker::main) {
  sigset_t all, before;
  sigfillset(&all);
  for (int fault : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGABRT, SIGSYS}) sigdelset(&all, fault);
  pthread_sigmask(SIG_SETMASK, &all, &before);
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_t thread;
  const bool started = pthread_create(&thread, &attr, entry, worker) == 0;
  pthread_attr_destroy(&attr);
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  return started;
}

// Worker `w`, whose thread runs and has no task, joins the parked ones.
void park(CrewWorker& w) {
  std::lock_guard<std::mutex> parked(w.pool->mutex);
  w.next_idle = w.pool->idle;
  w.pool->idle = &w;
}

}  // namespace

void* CrewWorker::start_others(void* self) {
  CrewWorker& first = *static_cast<CrewWorker*>(self);
  Pool& p = *first.pool;
  CrewWorker* rest = first.next_idle;
  while (rest != nullptr) {
    CrewWorker* w = rest;
    rest = w->next_idle;
    if (start_thread(w)) {
      park(*w);
    } else {
      {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.started--;
      }
      delete w;
    }
  }
  park(first);
  return main(self);
}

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
    // Parked without allocating: a thread that allocated would get a
    // memory arena of its own.
    park(worker);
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
      } else {
        p.started++;
      }
    }
    const bool fresh = worker == nullptr;
    if (fresh) {
      worker = new (std::nothrow) CrewWorker;
      if (worker == nullptr) {
        std::lock_guard<std::mutex> lock(p.mutex);
        p.started--;
        break;
      }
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
        std::lock_guard<std::mutex> lock(p.mutex);
        p.started--;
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

void start_workers_ahead(int threads) {
  if (threads <= 0) return;
  Pool& p = pool();
  int missing = 0;
  {
    std::lock_guard<std::mutex> lock(p.mutex);
    missing = threads - p.started;
    if (missing <= 0) return;
    p.started += missing;
  }
  // Every worker's record is made here: a thread that allocated would
  // get a memory arena of its own.
  CrewWorker* batch = nullptr;
  int made = 0;
  for (; made < missing; made++) {
    CrewWorker* w = new (std::nothrow) CrewWorker;
    if (w == nullptr) break;
    w->pool = &p;
    w->next_idle = batch;
    batch = w;
  }
  const bool started = batch != nullptr && start_thread(batch, &CrewWorker::start_others);
  if (!started) {
    while (batch != nullptr) {
      CrewWorker* w = batch;
      batch = w->next_idle;
      delete w;
    }
    made = 0;
  }
  if (made < missing) {
    std::lock_guard<std::mutex> lock(p.mutex);
    p.started -= missing - made;
  }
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
