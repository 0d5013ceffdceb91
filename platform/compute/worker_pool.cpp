// A fixed set of worker threads that, together with the calling thread, runs numbered tasks.
#include "platform/compute/worker_pool.h"

#include <optional>
#include <system_error>
#include <utility>

namespace kv::platform {

WorkerPool::WorkerPool(unsigned workerCount) {
  threads_.reserve(workerCount);
  // Workers count runs from the pool's start, not their own: one that starts only after the
  // first run began still joins it.
  const std::uint64_t start = generation_;
  try {
    for (unsigned i = 0; i < workerCount; ++i)
      threads_.emplace_back([this, start] { workerLoop(start); });
  } catch (...) {
    stopWorkers();
    throw;
  }
}

WorkerPool::~WorkerPool() {
  stopWorkers();
}

void WorkerPool::stopWorkers() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_)
    thread.join();
  threads_.clear();
}

void WorkerPool::drain(const std::function<void(std::uint64_t)>& task, std::uint64_t count) {
  for (;;) {
    const std::uint64_t i = next_.fetch_add(1, std::memory_order_relaxed);
    if (i >= count) return;
    try {
      task(i);
    } catch (...) {
      std::lock_guard lock(mutex_);
      if (!error_) error_ = std::current_exception();
      next_.store(count, std::memory_order_relaxed);
      return;
    }
  }
}

void WorkerPool::workerLoop(std::uint64_t seen) {
  std::unique_lock lock(mutex_);
  for (;;) {
    wake_.wait(lock, [&] { return stopping_ || generation_ != seen; });
    if (stopping_) return;
    seen = generation_;
    // A worker that wakes after its run has ended finds no task and goes back to sleep.
    const std::function<void(std::uint64_t)>* task = task_;
    if (!task) continue;
    const std::uint64_t count = taskCount_;
    ++busy_;
    lock.unlock();
    drain(*task, count);
    lock.lock();
    if (--busy_ == 0) idle_.notify_all();
  }
}

void WorkerPool::run(std::uint64_t count, const std::function<void(std::uint64_t)>& task) {
  if (count == 0) return;
  std::lock_guard runLock(runMutex_);
  {
    std::lock_guard lock(mutex_);
    task_ = &task;
    taskCount_ = count;
    next_.store(0, std::memory_order_relaxed);
    error_ = nullptr;
    ++generation_;
  }
  if (!threads_.empty()) wake_.notify_all();
  drain(task, count);
  std::exception_ptr error;
  {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [&] { return busy_ == 0; });
    task_ = nullptr;
    error = std::exchange(error_, nullptr);
  }
  if (error) std::rethrow_exception(error);
}

void runOnNewWorkers(unsigned workerCount, std::uint64_t count,
                     const std::function<void(std::uint64_t)>& task) {
  std::optional<WorkerPool> pool;
  if (workerCount > 0) {
    try {
      pool.emplace(workerCount);
    } catch (const std::system_error&) {
      // Without threads to spare the caller runs every task.
    }
  }
  if (pool) {
    pool->run(count, task);
    return;
  }
  for (std::uint64_t i = 0; i < count; ++i)
    task(i);
}

}  // namespace kv::platform
