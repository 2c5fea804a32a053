/*
 * Runs closures at their due time on the thread that drives the loop, with a timer built on top
 * and a separate single-thread job queue. insert files a task in tasks_, ordered by due time, and
 * in index_, which finds it by id; both maps change together under mutex_. runDue takes due tasks
 * out one at a time and runs them unlocked, so a task may post or cancel others. Time comes from a
 * replaceable clock, and with a virtual one advance moves time itself. Timer reschedules through
 * the main loop; DispatchQueue shares none of this state.
 */
#include "kit/foundation/RunLoop.h"

#include <chrono>

namespace kit {

double SteadyClock::now() const {
  using namespace std::chrono;
  // Time counts in seconds from the first call, which returns about 0.
  static const auto start = steady_clock::now();
  return duration<double>(steady_clock::now() - start).count();
}

RunLoop& RunLoop::main() {
  static RunLoop* loop = new RunLoop();  // never destroyed: tasks may outlive static teardown
  return *loop;
}

void RunLoop::setClock(std::shared_ptr<Clock> clock) {
  std::lock_guard<std::mutex> lock(mutex_);
  clock_ = std::move(clock);
}

std::shared_ptr<Clock> RunLoop::clock() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return clock_;
}

double RunLoop::now() const { return clock()->now(); }

// Null for any other clock. The pointer does not keep the clock alive, so it holds only while that
// clock stays installed.
VirtualClock* RunLoop::virtualClock() const { return dynamic_cast<VirtualClock*>(clock().get()); }

TaskID RunLoop::insert(double due, std::function<void()> fn, const void* owner) {
  bool wakes = false;
  TaskID id;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    id = nextID_++;
    // seq_ gives two tasks with the same due time different keys.
    Key k{due, seq_++};
    tasks_.emplace(k, Task{id, std::move(fn), owner});
    index_.emplace(id, k);
    // The loop's own thread needs no wake-up: it looks for new tasks before it leaves runDue.
    wakes = std::this_thread::get_id() != loopThread_;
  }
  cv_.notify_all();
  if (wakes) {
    // Called under its own lock: once setWakeHandler has taken a handler away, no call of it is
    // still under way (a window being closed must not be woken by a post that raced it).
    std::lock_guard<std::mutex> lock(wakeMutex_);
    if (wake_) wake_();
  }
  return id;
}

TaskID RunLoop::post(std::function<void()> fn, const void* owner) { return insert(now(), std::move(fn), owner); }

TaskID RunLoop::after(double seconds, std::function<void()> fn, const void* owner) {
  // Written this way round so that NaN becomes 0 too, as a negative delay does.
  if (!(seconds > 0)) seconds = 0;
  return insert(now() + seconds, std::move(fn), owner);
}

// Tasks are always destroyed outside the lock: a closure may hold the last reference to an
// object whose destructor cancels its own pending tasks.
bool RunLoop::cancel(TaskID id) {
  Task dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = index_.find(id);
    if (it == index_.end()) return false;
    auto t = tasks_.find(it->second);
    dropped = std::move(t->second);
    tasks_.erase(t);
    index_.erase(it);
  }
  return true;
}

size_t RunLoop::cancelAll(const void* owner) {
  // Null marks tasks without an owner, so it must not match them all.
  if (!owner) return 0;
  std::vector<Task> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = tasks_.begin(); it != tasks_.end();) {
      if (it->second.owner == owner) {
        index_.erase(it->second.id);
        dropped.push_back(std::move(it->second));
        it = tasks_.erase(it);
      } else {
        ++it;
      }
    }
  }
  return dropped.size();
}

bool RunLoop::popDue(double now, Task& out) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tasks_.empty()) return false;
  auto it = tasks_.begin();
  if (it->first.due > now) return false;
  out = std::move(it->second);
  index_.erase(out.id);
  tasks_.erase(it);
  return true;
}

size_t RunLoop::runDue() {
  loopThread_ = std::this_thread::get_id();
  size_t n = 0;
  for (;;) {
    Task t;  // destroyed at the end of each turn, outside the lock
    // The clock is read again each turn, so tasks that fall due during the run, or are posted by a
    // task without delay, run in this same call.
    if (!popDue(now(), t)) break;
    ++n;
    t.fn();
  }
  return n;
}

void RunLoop::advance(double seconds) {
  VirtualClock* vc = virtualClock();
  if (!vc) {
    runDue();
    return;
  }
  loopThread_ = std::this_thread::get_id();
  const double target = vc->now() + (seconds > 0 ? seconds : 0);
  // Time steps from one due date to the next, so a task sees its own due time as now. From 10,
  // advance(5) with tasks due at 12 and 14 stops at 12, 14 and finally 15; a task posted on the
  // way runs too if due by 15.
  for (;;) {
    runDue();
    auto next = nextDueTime();
    if (!next || *next > target) break;
    if (*next > vc->now()) vc->set(*next);
  }
  vc->set(target);
  runDue();
}

std::optional<double> RunLoop::nextDueTime() const {
  std::lock_guard<std::mutex> lock(mutex_);
  if (tasks_.empty()) return std::nullopt;
  return tasks_.begin()->first.due;
}

bool RunLoop::hasPendingTasks() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return !tasks_.empty();
}

size_t RunLoop::pendingCount() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return tasks_.size();
}

void RunLoop::reset() {
  std::map<Key, Task> dropped;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The swap lets the closures be destroyed after the lock is released.
    dropped.swap(tasks_);
    index_.clear();
  }
}

void RunLoop::waitForWork(double maxSeconds) {
  std::unique_lock<std::mutex> lock(mutex_);
  double t = clock_->now();
  double wait = maxSeconds;
  // With a limit of 1 s and a task due in 0.25 s the wait is 0.25 s; an overdue task makes it
  // negative and returns at once.
  if (!tasks_.empty()) wait = std::min(wait, tasks_.begin()->first.due - t);
  if (wait <= 0) return;
  size_t before = tasks_.size();
  cv_.wait_for(lock, std::chrono::duration<double>(wait), [&] { return tasks_.size() != before; });
}

void RunLoop::setWakeHandler(std::function<void()> fn) {
  std::lock_guard<std::mutex> lock(wakeMutex_);
  wake_ = std::move(fn);
}

Ref<Timer> Timer::scheduled(double interval, bool repeats, std::function<void(Timer&)> fn) {
  auto t = std::make_shared<Timer>();
  // The platform clamps tiny intervals of repeating timers; so do we, to keep the loop finite.
  t->interval_ = interval > 0.0001 ? interval : 0.0001;
  t->repeats_ = repeats;
  t->fn_ = std::move(fn);
  t->start_ = RunLoop::main().now();
  // The number of the next fire date, counted from start_: date n is start_ + n * interval_.
  t->fires_ = 1;
  t->schedule(t->start_ + t->interval_);
  return t;
}

void Timer::schedule(double due) {
  due_ = due;
  // The run loop keeps the timer alive while it is scheduled, as the platform's does.
  auto self = shared_from_this();
  pending_ = RunLoop::main().after(due - RunLoop::main().now(), [self] {
    // This task has left the loop, so invalidate has nothing to cancel for it.
    self->pending_ = 0;
    if (!self->valid_) return;
    // The next date is set before the callback runs, so that an invalidate from inside the
    // callback cancels it.
    if (self->repeats_) {
      // Missed fire dates are skipped; the next one stays on the timer's grid.
      double now = RunLoop::main().now();
      uint64_t n = self->fires_ + 1;
      double next = self->start_ + double(n) * self->interval_;
      if (next <= now) {
        // With start 0 and interval 1, date 1 run late at 3.5 finds date 2 already past; 3 + 1
        // gives date 4, due at 4.
        n = uint64_t((now - self->start_) / self->interval_) + 1;
        next = self->start_ + double(n) * self->interval_;
      }
      self->fires_ = n;
      self->schedule(next);
    } else {
      self->valid_ = false;
    }
    // A copy is called because invalidate clears fn_, which would destroy the function while it
    // runs.
    auto fn = self->fn_;
    fn(*self);
    if (!self->valid_) self->fn_ = nullptr;
  });
}

void Timer::invalidate() {
  valid_ = false;
  if (pending_) RunLoop::main().cancel(pending_);
  pending_ = 0;
  fn_ = nullptr;
}

// Runs the callback now, on the caller's thread. A one-shot timer is invalidated first, so its
// scheduled run does not follow; a repeating one keeps its dates.
void Timer::fire() {
  if (!valid_) return;
  auto fn = fn_;
  if (!repeats_) invalidate();
  if (fn) fn(*this);
}

DispatchQueue& DispatchQueue::global() {
  static DispatchQueue* q = new DispatchQueue();
  return *q;
}

DispatchQueue::DispatchQueue() : thread_([this] { worker(); }) {}

DispatchQueue::~DispatchQueue() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  // The worker looks at stop_ before the queue: a job under way is finished and joined, but jobs
  // still queued are dropped.
  cv_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void DispatchQueue::async(std::function<void()> fn) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    jobs_.push_back(std::move(fn));
  }
  cv_.notify_all();
}

void DispatchQueue::waitIdle() {
  std::unique_lock<std::mutex> lock(mutex_);
  // busy_ covers the job already taken off the queue but still running. A job must not call this
  // itself, as it would wait for its own end.
  idle_.wait(lock, [&] { return jobs_.empty() && !busy_; });
}

void DispatchQueue::worker() {
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    cv_.wait(lock, [&] { return stop_ || !jobs_.empty(); });
    if (stop_) return;
    auto job = std::move(jobs_.front());
    jobs_.erase(jobs_.begin());
    busy_ = true;
    // Jobs run one after another in the order they were added, with the lock released so that a
    // job may call async.
    lock.unlock();
    job();
    lock.lock();
    busy_ = false;
    if (jobs_.empty()) idle_.notify_all();
  }
}

}  // namespace kit
