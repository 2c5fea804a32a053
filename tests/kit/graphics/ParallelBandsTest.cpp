#include "kit/graphics/ParallelBands.h"

#include <gtest/gtest.h>
#include <sched.h>

#include <atomic>
#include <thread>
#include <vector>

namespace kit {
namespace {

// The worker count follows the CPUs this thread may run on: pinned to two, it answers two,
// however many the machine has.
TEST(ParallelBandsTest, WorkerCountFollowsTheAffinityMask) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  std::vector<int> cpus;
  for (int c = 0; c < CPU_SETSIZE && cpus.size() < 2; ++c)
    if (CPU_ISSET(c, &all)) cpus.push_back(c);

  int seen = 0;
  std::thread pinned([&] {
    cpu_set_t two;
    CPU_ZERO(&two);
    for (int c : cpus) CPU_SET(c, &two);
    if (sched_setaffinity(0, sizeof two, &two) == 0) seen = hardwareThreads();
  });
  pinned.join();
  EXPECT_EQ(seen, int(cpus.size()));
  EXPECT_EQ(hardwareThreads(), CPU_COUNT(&all));
}

TEST(ParallelBandsTest, EveryItemRunsOnceWhateverTheThreadCount) {
  for (int threads : {1, 2, 3, 8, 50}) {
    std::vector<std::atomic<int>> hits(37);
    parallelFor(37, threads, [&](int i) { hits[size_t(i)]++; });
    for (size_t i = 0; i < hits.size(); ++i) EXPECT_EQ(hits[i].load(), 1) << "threads " << threads << " item " << i;
  }
  int calls = 0;
  parallelFor(0, 4, [&](int) { ++calls; });
  EXPECT_EQ(calls, 0);
}

}  // namespace
}  // namespace kit
