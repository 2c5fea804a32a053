#pragma once
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>
#include <vector>

#include "kit/foundation/Ref.h"

namespace kit {

// The time source of the main run loop, in seconds. The application uses the steady clock;
// tests inject a virtual clock and move it with RunLoop::advance.
class Clock {
 public:
  virtual ~Clock() = default;
  virtual double now() const = 0;
};

class SteadyClock : public Clock {
 public:
  double now() const override;
};

class VirtualClock : public Clock {
 public:
  double now() const override { return now_; }
  void set(double t) { now_ = t; }

 private:
  double now_ = 0;
};

using TaskID = uint64_t;

class Timer;

// The one main run loop: async tasks, delayed tasks, timers and animation completions,
// run in order of due time and FIFO among equal times. Tasks may be posted from any thread;
// they always run on the thread that drives the loop.
class RunLoop {
 public:
  static RunLoop& main();

  void setClock(std::shared_ptr<Clock> clock);
  std::shared_ptr<Clock> clock() const;
  double now() const;
  // The injected clock when it is virtual, else null.
  VirtualClock* virtualClock() const;

  // `owner` tags a task so that all of an owner's pending tasks can be cancelled at once.
  TaskID post(std::function<void()> fn, const void* owner = nullptr);
  TaskID after(double seconds, std::function<void()> fn, const void* owner = nullptr);
  bool cancel(TaskID id);
  size_t cancelAll(const void* owner);

  // Runs every task due at the current time, including tasks they post that are due now.
  // Returns the number of tasks run.
  size_t runDue();
  // With a virtual clock: moves time forward, running each task at its due time in order.
  void advance(double seconds);
  // Time of the earliest pending task.
  std::optional<double> nextDueTime() const;
  bool hasPendingTasks() const;
  size_t pendingCount() const;
  // Drops every pending task (used between tests).
  void reset();

  // Blocks the calling thread until a task is due, another thread posts, or `maxSeconds`
  // pass (real clock only). Returns at once when a task is already due.
  void waitForWork(double maxSeconds);
  // Called after a post from another thread, so a backend waiting on its own event
  // source (the window) can wake up. Once this returns, the handler it replaced is not running
  // and is not called again.
  void setWakeHandler(std::function<void()> fn);

 private:
  struct Key {
    double due;
    uint64_t seq;
    bool operator<(const Key& o) const { return std::tie(due, seq) < std::tie(o.due, o.seq); }
  };
  struct Task {
    TaskID id;
    std::function<void()> fn;
    const void* owner;
  };
  bool popDue(double now, Task& out);
  TaskID insert(double due, std::function<void()> fn, const void* owner);

  mutable std::mutex mutex_;
  std::condition_variable cv_;
  std::shared_ptr<Clock> clock_ = std::make_shared<SteadyClock>();
  std::map<Key, Task> tasks_;
  std::map<TaskID, Key> index_;
  uint64_t seq_ = 0;
  TaskID nextID_ = 1;
  std::mutex wakeMutex_;  // held while wake_ is called or replaced
  std::function<void()> wake_;
  std::thread::id loopThread_ = std::this_thread::get_id();
};

// A one-shot or repeating timer on the main run loop. It stays scheduled until it is
// invalidated or, for a one-shot timer, until it fires.
class Timer : public std::enable_shared_from_this<Timer> {
 public:
  static Ref<Timer> scheduled(double interval, bool repeats, std::function<void(Timer&)> fn);
  void invalidate();
  bool isValid() const { return valid_; }
  double interval() const { return interval_; }
  // Fires now, outside the schedule (a one-shot timer is then invalid).
  void fire();

 private:
  void schedule(double due);
  double interval_ = 0;
  bool repeats_ = false;
  bool valid_ = true;
  TaskID pending_ = 0;
  double due_ = 0;
  double start_ = 0;  // fire dates sit on start_ + n * interval_, so no error accumulates
  uint64_t fires_ = 0;
  std::function<void(Timer&)> fn_;
};

// The platform's main-queue dispatch.
struct MainQueue {
  static void async(std::function<void()> fn) { RunLoop::main().post(std::move(fn)); }
  static TaskID after(double seconds, std::function<void()> fn) {
    return RunLoop::main().after(seconds, std::move(fn));
  }
};

// A delayed message to an object that is dropped if the object is gone by then, and that
// can be cancelled for that object (the platform's perform-after-delay).
template <class T>
TaskID performAfterDelay(const std::shared_ptr<T>& target, double seconds, std::function<void(T&)> fn) {
  std::weak_ptr<T> weak = target;
  return RunLoop::main().after(
      seconds,
      [weak, fn = std::move(fn)] {
        if (auto t = weak.lock()) fn(*t);
      },
      target.get());
}
inline size_t cancelPreviousPerformRequests(const void* target) { return RunLoop::main().cancelAll(target); }

// The global background queue: one worker thread, FIFO. Work posts its results back with
// MainQueue::async.
class DispatchQueue {
 public:
  static DispatchQueue& global();
  void async(std::function<void()> fn);
  // Blocks until every queued job has run (tests use this before advancing the main loop).
  void waitIdle();
  ~DispatchQueue();

 private:
  DispatchQueue();
  void worker();
  std::mutex mutex_;
  std::condition_variable cv_, idle_;
  std::vector<std::function<void()>> jobs_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace kit
