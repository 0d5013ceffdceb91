// A fixed set of worker threads that, together with the calling thread, runs numbered tasks.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace kv::platform {

class WorkerPool {
 public:
  // Starts the workers; throws the thread facility's std::system_error when one cannot start
  // (the workers already started are stopped again).
  explicit WorkerPool(unsigned workerCount);
  ~WorkerPool();
  WorkerPool(const WorkerPool&) = delete;
  WorkerPool& operator=(const WorkerPool&) = delete;

  // Runs task(i) for every i below count, on the workers and the caller, and returns when all
  // have finished. The first exception of a task stops the handing out of further tasks and is
  // rethrown here. One run at a time: concurrent callers wait for each other.
  void run(std::uint64_t count, const std::function<void(std::uint64_t)>& task);

  unsigned workerCount() const { return static_cast<unsigned>(threads_.size()); }

 private:
  // seen: the last run generation this worker has taken part in.
  void workerLoop(std::uint64_t seen);
  void drain(const std::function<void(std::uint64_t)>& task, std::uint64_t count);
  void stopWorkers();

  std::mutex runMutex_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::condition_variable idle_;
  const std::function<void(std::uint64_t)>* task_ = nullptr;
  std::uint64_t taskCount_ = 0;
  std::atomic<std::uint64_t> next_{0};
  std::uint64_t generation_ = 0;
  unsigned busy_ = 0;
  bool stopping_ = false;
  std::exception_ptr error_;
  std::vector<std::thread> threads_;
};

// Runs task(i) for every i below count on a pool of workerCount new threads and the caller, as
// WorkerPool::run does. With no workers, or when no thread can start, the caller runs them all,
// in order.
void runOnNewWorkers(unsigned workerCount, std::uint64_t count,
                     const std::function<void(std::uint64_t)>& task);

}  // namespace kv::platform
