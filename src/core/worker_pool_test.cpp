#include "core/worker_pool.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <dirent.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>
#include <vector>

namespace orbvis {
namespace {

// What the members of one crew did: how often each member number ran, on
// which thread, and how many ran at the same moment.
struct Record {
  std::mutex mutex;
  std::vector<int> runs;
  std::set<pthread_t> threads;
  std::atomic<int> running{0};
  int most_at_once = 0;
  std::atomic<int> own_arrived{0};
  std::atomic<int>* arrived = &own_arrived;  // members started (shared by crews that meet)
  int wanted = 0;     // members to wait for when they meet
  bool meet = false;  // every member waits until `wanted` have started
};

void record_member(void* context, int member) {
  Record& r = *static_cast<Record*>(context);
  const int now = ++r.running;
  {
    std::lock_guard<std::mutex> lock(r.mutex);
    r.runs.at(static_cast<std::size_t>(member))++;
    r.threads.insert(pthread_self());
    r.most_at_once = std::max(r.most_at_once, now);
  }
  if (r.meet) {
    ++*r.arrived;
    const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (*r.arrived < r.wanted && std::chrono::steady_clock::now() < give_up) std::this_thread::yield();
  }
  --r.running;
}

int run_crew(Record& r, int wanted) {
  r.runs.assign(static_cast<std::size_t>(wanted), 0);
  if (r.wanted == 0) r.wanted = wanted;
  WorkerCrew crew(wanted, CrewTask{record_member, &r});
  return crew.size();
}

TEST(WorkerPool, EveryMemberRunsOnceAndAllAtOnce) {
  for (int wanted : {1, 3, 8}) {
    SCOPED_TRACE(wanted);
    Record r;
    r.meet = true;  // would never end unless every member has a thread of its own
    ASSERT_EQ(run_crew(r, wanted), wanted);
    EXPECT_EQ(r.runs, std::vector<int>(static_cast<std::size_t>(wanted), 1));
    EXPECT_EQ(*r.arrived, wanted);
    EXPECT_EQ(static_cast<int>(r.threads.size()), wanted);
    EXPECT_EQ(r.threads.count(pthread_self()), 0u);
  }
}

TEST(WorkerPool, CrewsOneAfterAnotherReuseTheParkedThreads) {
  std::set<pthread_t> all;
  for (int k = 0; k < 40; k++) {
    Record r;
    ASSERT_EQ(run_crew(r, 4), 4);
    EXPECT_EQ(r.runs, std::vector<int>(4, 1));
    all.insert(r.threads.begin(), r.threads.end());
  }
  // The pool may hold threads from the other tests of this program too,
  // but a crew of four never needs more than the four it had before.
  EXPECT_LE(all.size(), 16u);
}

TEST(WorkerPool, CrewsAtOnceGetThreadsOfTheirOwn) {
  // The members of both crews meet: neither crew can end before all ten
  // run at once.
  Record a, b;
  a.meet = b.meet = true;
  b.arrived = &a.own_arrived;
  a.wanted = b.wanted = 10;
  std::thread other([&] { EXPECT_EQ(run_crew(b, 5), 5); });
  EXPECT_EQ(run_crew(a, 5), 5);
  other.join();
  for (pthread_t t : a.threads) EXPECT_EQ(b.threads.count(t), 0u);
  EXPECT_EQ(a.own_arrived, 10);
}

TEST(WorkerPool, TheCrewWaitsForItsMembers) {
  std::atomic<int> finished{0};
  {
    WorkerCrew crew(3, CrewTask{[](void* c, int) {
                                  std::this_thread::sleep_for(std::chrono::milliseconds(30));
                                  ++*static_cast<std::atomic<int>*>(c);
                                },
                                &finished});
  }
  EXPECT_EQ(finished, 3);
  WorkerCrew none(0, CrewTask{record_member, nullptr});
  EXPECT_EQ(none.size(), 0);
}

// The threads of this process now.
int threads_now() {
  DIR* tasks = opendir("/proc/self/task");
  if (tasks == nullptr) return -1;
  int n = 0;
  while (const dirent* e = readdir(tasks))
    if (e->d_name[0] != '.') n++;
  closedir(tasks);
  return n;
}

// Threads started ahead are the ones the next crews take, also a crew
// taken while they are still being started; none is started twice.
TEST(WorkerPool, ThreadsStartedAheadServeTheNextCrews) {
  {
    start_workers_ahead(6);
    Record r;
    r.meet = true;
    ASSERT_EQ(run_crew(r, 6), 6);
    EXPECT_EQ(r.runs, std::vector<int>(6, 1));
  }
  const int wanted = 24;
  start_workers_ahead(wanted);
  start_workers_ahead(wanted);
  // They start in the background: wait until their number stays put.
  int settled = threads_now();
  for (int calm = 0; calm < 20; calm++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const int now = threads_now();
    if (now != settled) calm = 0;
    settled = now;
  }
  // This thread, the pool's (the other tests' crews were smaller) and
  // perhaps a sanitizer's own.
  EXPECT_GE(settled, wanted + 1);
  EXPECT_LE(settled, wanted + 3);
  Record r;
  r.meet = true;
  ASSERT_EQ(run_crew(r, wanted), wanted);
  EXPECT_EQ(r.runs, std::vector<int>(static_cast<std::size_t>(wanted), 1));
  EXPECT_EQ(threads_now(), settled);
}

TEST(WorkerPool, AForkedChildMakesThreadsOfItsOwn) {
#if defined(__SANITIZE_THREAD__)
  GTEST_SKIP() << "ThreadSanitizer does not start threads after a fork of a process with threads";
#endif
  {
    Record r;
    ASSERT_EQ(run_crew(r, 3), 3);  // the parent's pool has parked threads now
  }
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    Record r;
    r.meet = true;
    const int size = run_crew(r, 3);
    _exit(size == 3 && *r.arrived == 3 && r.runs == std::vector<int>(3, 1) ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace orbvis
