#include "kit/foundation/WorkerPool.h"

#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cerrno>
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <random>
#include <system_error>
#include <vector>

#include "kit/graphics/Image.h"
#include "kit/graphics/JpegEncoder.h"
#include "kit/graphics/PngEncoder.h"

namespace kit {
namespace {

int threadsOfProcess() {
  int n = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/task")) ++n;
  return n;
}

PixelBuffer noise(int w, int h, unsigned seed) {
  std::mt19937 rng(seed);
  PixelBuffer px(w, h);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) px.row(y)[x] = 0xFF000000u | (rng() & 0x00FFFFFFu);
  return px;
}

// Calls split within calls, many times over, the band encoders among them: the process never
// has more threads than it had plus one pool, the pool is started once, and the nested calls
// end (a worker waiting for its own items takes them itself).
TEST(WorkerPool, NestedCallsShareOnePoolAndMakeWhatOneThreadMakes) {
  const PixelBuffer picture = noise(640, 480, 3);
  const auto png = encodePNG(picture, PngLevel::Fast, 1);
  const auto jpeg = encodeJPEG(picture, 90, 1);
  const int before = threadsOfProcess();
  const int cpus = hardwareThreads();
  std::atomic<int> most{0}, wrongFiles{0};
  std::vector<std::atomic<int>> hits(8 * 8 * 8);
  auto note = [&] {
    const int n = threadsOfProcess();
    for (int m = most; n > m && !most.compare_exchange_weak(m, n);) {
    }
  };
  for (int round = 0; round < 20; ++round) {
    parallelFor(8, 8, [&](int a) {
      parallelFor(8, 8, [&](int b) {
        parallelFor(8, 8, [&](int c) {
          hits[size_t((a * 8 + b) * 8 + c)]++;
          note();
        });
      });
      if (round % 5 == 0 && a < 2) {
        if (encodePNG(picture, PngLevel::Fast, 0) != png) wrongFiles++;
        if (encodeJPEG(picture, 90, 0) != jpeg) wrongFiles++;
        note();
      }
    });
  }
  for (size_t i = 0; i < hits.size(); ++i) ASSERT_EQ(hits[i].load(), 20) << i;
  EXPECT_EQ(wrongFiles.load(), 0);
  EXPECT_LE(most.load(), before + std::max(0, cpus - 1)) << "threads started beside the pool";
  EXPECT_LE(WorkerPool::shared().threadsStarted(), std::max(0, cpus - 1));
  EXPECT_LE(threadsOfProcess(), before + std::max(0, cpus - 1));
}

// The first failure of an item comes out of the call, once the items begun have ended.
TEST(WorkerPool, AnItemsExceptionReachesTheCaller) {
  std::atomic<int> ran{0};
  EXPECT_THROW(parallelFor(64, 4,
                           [&](int i) {
                             ++ran;
                             if (i == 3) throw std::runtime_error("item 3");
                           }),
               std::runtime_error);
  EXPECT_GE(ran.load(), 4);
  // The pool goes on.
  std::atomic<int> after{0};
  parallelFor(16, 4, [&](int) { ++after; });
  EXPECT_EQ(after.load(), 16);
}

// Where no thread can be started (here: a child whose clone calls all fail), the work is done
// on the calling thread, and no exception comes out.
TEST(WorkerPool, NoThreadToStartRunsTheWorkOnTheCaller) {
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    sock_filter noThreads[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_clone3, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | EAGAIN),
    };
    const sock_fprog program{uint16_t(sizeof noThreads / sizeof noThreads[0]), noThreads};
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
      _exit(2);
    try {
      int sum = 0;
      parallelFor(100, 8, [&](int i) { sum += i; });  // one thread only: no race on sum
      if (sum != 4950) _exit(3);
      PixelBuffer px(8, 8);
      if (encodePNG(px, PngLevel::Fast, 4, 4).empty()) _exit(4);
    } catch (const std::system_error&) {
      _exit(5);
    } catch (...) {
      _exit(6);
    }
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "2: no filter set, 3: items lost, 4: no file, 5: the thread's failure thrown";
}

// A child forked while the parent's workers are busy runs its work itself, and never hangs.
TEST(WorkerPool, AForkedChildRunsItsWorkItself) {
  parallelFor(16, 8, [](int) {});  // the pool is there before the first fork
  std::atomic<bool> stop{false};
  std::thread busy([&] {
    while (!stop) parallelFor(16, 8, [](int) {});
  });
  for (int k = 0; k < 20; ++k) {
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      alarm(10);  // a hang fails
      std::atomic<int> sum{0};
      const auto self = std::this_thread::get_id();
      std::atomic<int> elsewhere{0};
      for (int round = 0; round < 20; ++round)
        parallelFor(100, 8, [&](int i) {
          sum += i;
          if (std::this_thread::get_id() != self) ++elsewhere;
        });
      _exit(sum == 20 * 4950 && elsewhere == 0 ? 0 : 3);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status)) << "child " << k << " hung";
    EXPECT_EQ(WEXITSTATUS(status), 0);
  }
  stop = true;
  busy.join();
}

// A pool whose threads cannot start: the caller runs every item, and tasks are not taken.
TEST(WorkerPool, APoolWithoutThreadsRunsCallsInline) {
  WorkerPool pool(4, [](std::function<void()>) -> std::thread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  });
  const auto caller = std::this_thread::get_id();
  std::atomic<int> elsewhere{0}, ran{0};
  pool.parallelFor(50, 4, [&](int) {
    ++ran;
    if (std::this_thread::get_id() != caller) ++elsewhere;
  });
  EXPECT_EQ(ran.load(), 50);
  EXPECT_EQ(elsewhere.load(), 0);
  EXPECT_FALSE(pool.post([] {}));
  EXPECT_EQ(pool.threadsStarted(), 0);
}

// Work behind the user's keeps to its own thread while the scope lives, nested scopes
// included, and splits again once the last ends.
TEST(WorkerPool, OwnThreadOnlyKeepsCallsOnTheirThread) {
  WorkerPool pool(3);
  const auto caller = std::this_thread::get_id();
  auto elsewhere = [&] {
    std::atomic<int> n{0};
    pool.parallelFor(64, 4, [&](int) {
      if (std::this_thread::get_id() != caller) ++n;
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    });
    return n.load();
  };
  {
    WorkerPool::OwnThreadOnly outer;
    EXPECT_EQ(elsewhere(), 0);
    {
      WorkerPool::OwnThreadOnly inner;
      EXPECT_EQ(elsewhere(), 0);
    }
    EXPECT_EQ(elsewhere(), 0);
  }
  EXPECT_GT(elsewhere(), 0);
  // Another thread's scope is its own.
  std::thread other([&] {
    WorkerPool::OwnThreadOnly scope;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  });
  EXPECT_GT(elsewhere(), 0);
  other.join();
}

// Posted tasks run on the pool's workers, in order, and a pool that goes waits for its workers.
TEST(WorkerPool, PostedTasksRunInOrderOnWorkers) {
  std::vector<int> order;
  std::mutex m;
  std::condition_variable cv;
  std::atomic<int> onWorker{0};
  {
    WorkerPool pool(1);
    for (int i = 0; i < 10; ++i)
      ASSERT_TRUE(pool.post([&, i] {
        if (pool.onWorker()) ++onWorker;
        std::lock_guard<std::mutex> lock(m);
        order.push_back(i);
        cv.notify_all();
      }));
    std::unique_lock<std::mutex> lock(m);
    cv.wait(lock, [&] { return order.size() == 10; });
    EXPECT_EQ(pool.threadsStarted(), 1);
    EXPECT_FALSE(pool.onWorker());
  }
  EXPECT_EQ(onWorker.load(), 10);
  EXPECT_EQ(order, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
}

}  // namespace
}  // namespace kit
