/*
 * Exercises the main run loop on a virtual clock, so delays pass without waiting and tasks run
 * when a test calls advance. Timers, delayed performs and main-queue posts all feed that one loop.
 * Because the loop is shared by the tests, the fixture resets it before and after each one; a
 * leftover task could otherwise run later with references to locals that are gone. The background
 * and wake-handler tests add real threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "kit/foundation/RunLoop.h"

using namespace kit;

class RunLoopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock = std::make_shared<VirtualClock>();
    RunLoop::main().reset();
    RunLoop::main().setClock(clock);
  }
  void TearDown() override { RunLoop::main().reset(); }
  std::shared_ptr<VirtualClock> clock;
};

TEST_F(RunLoopTest, DueTimeThenFifoOrder) {
  std::string order;
  auto& loop = RunLoop::main();
  loop.after(0.5, [&] { order += "c"; });
  loop.after(0.2, [&] { order += "b"; });
  loop.post([&] { order += "a"; });
  loop.after(0.5, [&] { order += "d"; });  // same due time as "c": runs after it
  // Stops between the due times: "a" is due at once and "b" at 0.2, while "c" and "d" wait for
  // 0.5. The clock ends at the requested 0.3, not at the last task's time.
  loop.advance(0.3);
  EXPECT_EQ(order, "ab");
  EXPECT_DOUBLE_EQ(clock->now(), 0.3);
  loop.advance(1);
  EXPECT_EQ(order, "abcd");
}

TEST_F(RunLoopTest, TaskScheduledFromTaskRunsAtItsOwnTime) {
  std::vector<double> times;
  auto& loop = RunLoop::main();
  loop.after(1, [&] {
    times.push_back(clock->now());
    loop.post([&] { times.push_back(clock->now()); });
    // The delay counts from the clock inside the task, 1 + 0.5 = 1.5. That works because advance
    // moves the clock to each task's due time and does not jump straight to 5.
    loop.after(0.5, [&] { times.push_back(clock->now()); });
  });
  loop.advance(5);
  ASSERT_EQ(times.size(), 3u);
  EXPECT_DOUBLE_EQ(times[0], 1);
  EXPECT_DOUBLE_EQ(times[1], 1);
  EXPECT_DOUBLE_EQ(times[2], 1.5);
}

TEST_F(RunLoopTest, RepeatingAndCancelledTimers) {
  int repeats = 0, cancelled = 0, once = 0;
  auto rep = Timer::scheduled(0.05, true, [&](Timer&) { ++repeats; });
  auto dead = Timer::scheduled(0.1, false, [&](Timer&) { ++cancelled; });
  auto one = Timer::scheduled(0.1, false, [&](Timer&) { ++once; });
  dead->invalidate();
  RunLoop::main().advance(1.0);
  // 1.0 / 0.05 = 20, and the last firing falls on the end of the advance, so a task due exactly
  // then still runs.
  EXPECT_EQ(repeats, 20);
  EXPECT_EQ(cancelled, 0);
  EXPECT_EQ(once, 1);
  EXPECT_FALSE(one->isValid());
  EXPECT_TRUE(rep->isValid());
  rep->invalidate();
  RunLoop::main().advance(1.0);
  EXPECT_EQ(repeats, 20);
  EXPECT_FALSE(RunLoop::main().hasPendingTasks());
}

TEST_F(RunLoopTest, TimerInvalidatedFromItsOwnCallbackStops) {
  int fired = 0;
  // The returned timer is not kept, so the pending work has to keep it alive; the callback's
  // reference is the test's only way to stop it.
  Timer::scheduled(0.1, true, [&](Timer& t) {
    if (++fired == 3) t.invalidate();
  });
  RunLoop::main().advance(2);
  EXPECT_EQ(fired, 3);
}

TEST_F(RunLoopTest, PerformAfterDelayIsDroppedForGoneOrCancelledTargets) {
  struct Target {
    int hits = 0;
  };
  auto alive = std::make_shared<Target>();
  auto gone = std::make_shared<Target>();
  auto cancelled = std::make_shared<Target>();
  int goneHits = 0;
  performAfterDelay<Target>(alive, 0.1, [](Target& t) { ++t.hits; });
  // Counted in a local because the target no longer exists at the check. A request that kept its
  // target alive would make this 1.
  performAfterDelay<Target>(gone, 0.1, [&](Target&) { ++goneHits; });
  performAfterDelay<Target>(cancelled, 0.1, [](Target& t) { ++t.hits; });
  gone.reset();
  EXPECT_EQ(cancelPreviousPerformRequests(cancelled.get()), 1u);
  RunLoop::main().advance(1);
  EXPECT_EQ(alive->hits, 1);
  EXPECT_EQ(goneHits, 0);
  EXPECT_EQ(cancelled->hits, 0);
}

TEST_F(RunLoopTest, BackgroundWorkPostsBackToTheMainLoop) {
  std::atomic<bool> ranOnWorker{false};
  // A plain bool is enough: the posted task runs on this thread, inside advance. The flag above is
  // atomic because the worker sets it.
  bool delivered = false;
  DispatchQueue::global().async([&] {
    ranOnWorker = true;
    MainQueue::async([&] { delivered = true; });
  });
  DispatchQueue::global().waitIdle();
  EXPECT_TRUE(ranOnWorker);
  EXPECT_FALSE(delivered);
  // Advancing by 0 runs what is already due without moving the clock.
  RunLoop::main().advance(0);
  EXPECT_TRUE(delivered);
}

TEST_F(RunLoopTest, TaskHoldingTheLastReferenceToItsOwnerCanBeDropped) {
  // An object that cancels its pending work when it goes, kept alive only by its own tasks.
  struct Owner {
    // Can run while the loop is letting go of a task, so the loop has to allow this call back into
    // it at that moment.
    ~Owner() { RunLoop::main().cancelAll(this); }
  };
  auto& loop = RunLoop::main();
  int ran = 0;
  {
    auto owner = std::make_shared<Owner>();
    loop.after(0.1, [owner, &ran] { ++ran; });
    // Passing the owner as the third argument ties the task to it, which is what cancelAll(this)
    // goes by.
    loop.after(0.5, [owner, &ran] { ++ran; }, owner.get());
  }
  loop.advance(0.2);  // the first task runs; the second still keeps the owner
  EXPECT_EQ(ran, 1);
  {
    auto owner = std::make_shared<Owner>();
    TaskID id = loop.after(1, [owner] {});
    owner.reset();
    EXPECT_TRUE(loop.cancel(id));  // the owner dies inside cancel
  }
  // The clock goes from 0.2 to 1.2, past the second task's 0.5, so ran becomes 2 and the first
  // owner's last reference goes.
  loop.advance(1);
  EXPECT_EQ(ran, 2);
  {
    auto owner = std::make_shared<Owner>();
    loop.after(1, [owner] {});
    owner.reset();
    loop.reset();  // and inside reset
  }
  EXPECT_FALSE(loop.hasPendingTasks());
}

// A backend takes its wake handler away before it closes its window: a post from another thread
// that was calling the handler has then finished with it, so the window it wakes is still there.
// (Whether the handler would still be running is a race, run many times.)
TEST_F(RunLoopTest, AWakeHandlerTakenAwayIsNoLongerRunning) {
  auto& loop = RunLoop::main();
  int stillRunning = 0;
  for (int round = 0; round < 50; ++round) {
    std::mutex m;
    std::condition_variable changed;
    bool entered = false, go = false, finished = false, replacing = false;
    loop.setWakeHandler([&] {
      std::unique_lock<std::mutex> lock(m);
      entered = true;
      changed.notify_all();
      // Holds the posting thread inside the handler until go is set, so the handler is in use when
      // the other thread takes it away.
      changed.wait(lock, [&] { return go; });
      finished = true;
    });
    std::thread poster([&] { loop.post([] {}); });
    {
      std::unique_lock<std::mutex> lock(m);
      changed.wait(lock, [&] { return entered; });
    }
    bool finishedWhenReplaced = false;
    std::thread closer([&] {
      {
        std::lock_guard<std::mutex> lock(m);
        replacing = true;
      }
      changed.notify_all();
      loop.setWakeHandler(nullptr);
      std::lock_guard<std::mutex> lock(m);
      finishedWhenReplaced = finished;
    });
    {
      std::unique_lock<std::mutex> lock(m);
      changed.wait(lock, [&] { return replacing; });
      // Set before the replacement is known to have returned: that call waits for the handler, and
      // the handler waits for go, so waiting longer here would deadlock.
      go = true;
    }
    changed.notify_all();
    closer.join();
    poster.join();
    if (!finishedWhenReplaced) ++stillRunning;
  }
  EXPECT_EQ(stillRunning, 0);
}
