#include "kit/foundation/WorkerPool.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <new>
#include <system_error>
#include <utility>

#include "kit/foundation/Log.h"

namespace kit {

int hardwareThreads() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const int n = CPU_COUNT(&set);
    if (n > 0) return n;
  }
  return int(std::max(1u, std::thread::hardware_concurrency()));
}

namespace {

thread_local const WorkerPool* tCurrentPool = nullptr;
thread_local bool tOwnThreadOnly = false;

// One parallelFor call: its items, taken in order by the caller and the workers that join it.
// Held by the helpers queued for it, which may run after the call returned: they then find
// nothing left to take and never touch `fn`.
struct Split {
  Split(int n, const std::function<void(int)>& f) : count(n), fn(&f) {}
  const int count;
  const std::function<void(int)>* fn;
  std::atomic<int> next{0};
  std::atomic<bool> failed{false};
  std::mutex mutex;
  std::condition_variable ended;
  int finished = 0;
  std::exception_ptr error;

  void work() {
    for (int i = next++; i < count; i = next++) {
      std::exception_ptr e;
      if (!failed) {
        try {
          (*fn)(i);
        } catch (...) {
          e = std::current_exception();
          failed = true;
        }
      }
      std::lock_guard<std::mutex> lock(mutex);
      if (e && !error) error = e;
      if (++finished == count) ended.notify_all();
    }
  }
};

}  // namespace

WorkerPool::WorkerPool(int workers, ThreadStarter start) : maxWorkers_(std::max(0, workers)), start_(std::move(start)) {
  if (!start_) start_ = [](std::function<void()> body) { return std::thread(std::move(body)); };
}

WorkerPool::~WorkerPool() {
  std::unique_lock<std::mutex> lock(mutex_);
  stopping_ = true;
  tasks_.clear();
  wake_.notify_all();
  wake_.wait(lock, [this] { return started_ == 0; });
}

WorkerPool& WorkerPool::shared() {
  // Never destroyed: work may still be split while static objects go.
  static WorkerPool* pool = [] {
    auto* p = new WorkerPool(hardwareThreads() - 1);
    // A child of fork has none of the workers, and starts none: it runs its work itself.
    static WorkerPool* forking = p;
    pthread_atfork([] { forking->mutex_.lock(); }, [] { forking->mutex_.unlock(); }, [] { forking->forkedChild(); });
    return p;
  }();
  return *pool;
}

void WorkerPool::forkedChild() {
  // The queued work belongs to threads the child does not have; it is dropped without running
  // a destructor (a split's condition may count a parent's thread among its waiters, and
  // destroying it would wait for that thread for ever). Threads started in a child of a
  // threaded process can meet any lock the parent held, so the child starts none. The lock,
  // taken before the fork, and the condition start anew.
  new (&splits_) std::deque<std::function<void()>>;
  new (&tasks_) std::deque<std::function<void()>>;
  started_ = idle_ = 0;
  maxWorkers_ = 0;
  new (&wake_) std::condition_variable;
  new (&mutex_) std::mutex;
}

int WorkerPool::threadsStarted() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return everStarted_;
}

bool WorkerPool::onWorker() const { return tCurrentPool == this; }

void WorkerPool::startWorkersFor(std::unique_lock<std::mutex>&) {
  const size_t queued = splits_.size() + tasks_.size();
  while (started_ < maxWorkers_ && size_t(idle_) < queued) {
    try {
      std::thread t = start_([this] { run(); });
      t.detach();
    } catch (const std::system_error&) {
      // No more threads for this pool: what they would have run, the callers run.
      maxWorkers_ = started_;
      break;
    }
    ++started_;
    ++everStarted_;
    ++idle_;
  }
}

void WorkerPool::run() {
  tCurrentPool = this;
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    wake_.wait(lock, [this] { return stopping_ || !splits_.empty() || !tasks_.empty(); });
    std::deque<std::function<void()>>& from = !splits_.empty() ? splits_ : tasks_;
    if (from.empty()) break;  // stopping, nothing left
    std::function<void()> job = std::move(from.front());
    from.pop_front();
    --idle_;
    lock.unlock();
    try {
      job();
    } catch (const std::exception& e) {
      log(std::string("A task on a worker thread failed: ") + e.what());
    } catch (...) {
      log("A task on a worker thread failed");
    }
    job = nullptr;
    lock.lock();
    ++idle_;
  }
  --started_;
  --idle_;
  wake_.notify_all();
}

void WorkerPool::parallelFor(int count, int threads, const std::function<void(int)>& fn) {
  if (count <= 0) return;
  std::shared_ptr<Split> split;
  if (std::min(threads, count) > 1 && !tOwnThreadOnly) {
    std::unique_lock<std::mutex> lock(mutex_);
    const int helpers = std::min({threads, count, maxWorkers_ + 1}) - 1;
    if (helpers > 0) {
      split = std::make_shared<Split>(count, fn);
      // The latest first: a nested call's caller waits for its items.
      for (int h = 0; h < helpers; ++h) splits_.push_front([split] { split->work(); });
      startWorkersFor(lock);
      if (started_ == 0) {
        for (int h = 0; h < helpers; ++h) splits_.pop_front();
        split.reset();
      } else {
        wake_.notify_all();
      }
    }
  }
  if (!split) {
    for (int i = 0; i < count; ++i) fn(i);
    return;
  }
  split->work();
  std::unique_lock<std::mutex> lock(split->mutex);
  split->ended.wait(lock, [&] { return split->finished == count; });
  if (split->error) std::rethrow_exception(split->error);
}

WorkerPool::OwnThreadOnly::OwnThreadOnly() : was_(std::exchange(tOwnThreadOnly, true)) {}
WorkerPool::OwnThreadOnly::~OwnThreadOnly() { tOwnThreadOnly = was_; }

bool WorkerPool::post(std::function<void()> task) {
  std::unique_lock<std::mutex> lock(mutex_);
  if (stopping_) return false;
  tasks_.push_back(std::move(task));
  startWorkersFor(lock);
  if (started_ == 0) {
    tasks_.pop_back();
    return false;
  }
  wake_.notify_one();
  return true;
}

}  // namespace kit
