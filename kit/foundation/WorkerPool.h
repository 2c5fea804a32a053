#pragma once
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace kit {

// The CPUs this process may run on (its affinity mask, which taskset, cgroups' cpusets and
// container limits narrow), not the machine's count.
int hardwareThreads();

// The process's worker threads for work split in parts: one set of threads, started when work
// first asks for them and kept for the life of the process. Work that runs on a worker and
// splits again uses the same threads (the caller takes its share and whatever no worker has
// taken), so nested calls neither start threads of their own nor wait for a worker that is
// waiting for them. A thread that cannot be started leaves its share to the caller.
class WorkerPool {
 public:
  using ThreadStarter = std::function<std::thread(std::function<void()>)>;

  // `workers` threads at most besides the callers; `start` starts one (tests make it fail).
  explicit WorkerPool(int workers, ThreadStarter start = nullptr);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // The process's pool: one worker fewer than hardwareThreads(), the caller being the last.
  static WorkerPool& shared();

  // Runs fn(i) for i in [0, count) on up to `threads` threads (the calling thread included) and
  // waits for all. Each thread takes the next item not yet taken, in order, so items of unequal
  // cost even out: give the costly ones the low numbers. The first exception an item throws is
  // thrown here once every item taken has ended; items not yet taken are then skipped.
  void parallelFor(int count, int threads, const std::function<void(int)>& fn);

  // Runs `task` on a worker later; false (and nothing queued) when the pool has no worker to
  // run it, so the caller does the work itself. Tasks are begun in the order given.
  bool post(std::function<void()> task);

  // While one is alive, parallelFor calls made on its thread run on that thread alone: work
  // that runs behind the user's (a background decode at a low priority) then keeps the
  // workers free for the frames.
  class OwnThreadOnly {
   public:
    OwnThreadOnly();
    ~OwnThreadOnly();
    OwnThreadOnly(const OwnThreadOnly&) = delete;
    OwnThreadOnly& operator=(const OwnThreadOnly&) = delete;

   private:
    bool was_;
  };

  // Threads this pool ever started.
  int threadsStarted() const;
  // Whether the calling thread is one of this pool's workers.
  bool onWorker() const;

 private:
  struct Shared;
  void startWorkersFor(std::unique_lock<std::mutex>& lock);
  void run();
  void forkedChild();

  mutable std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> splits_;  // helpers of parallelFor calls, taken first
  std::deque<std::function<void()>> tasks_;   // posted tasks
  int maxWorkers_ = 0;
  int started_ = 0;  // workers alive (in this process)
  int everStarted_ = 0;
  int idle_ = 0;
  bool stopping_ = false;
  ThreadStarter start_;
};

// The shared pool's parallelFor.
inline void parallelFor(int count, int threads, const std::function<void(int)>& fn) {
  WorkerPool::shared().parallelFor(count, threads, fn);
}

}  // namespace kit
