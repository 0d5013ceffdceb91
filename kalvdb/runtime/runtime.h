// The process-wide worker pool of the column database's filters, with per-worker scratch.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

namespace kalvdb::detail {

// Most workers one run may use, the calling thread included.
inline constexpr std::uint32_t kMaxRuntimeCapacity = 32;

// Reusable buffers of one worker: matching row ids in the first, bitmap words in the second.
struct ScratchSlot {
  std::vector<std::uint64_t> rows;
  std::vector<std::uint64_t> bitmap;
};

class Runtime {
 public:
  Runtime();
  ~Runtime();
  Runtime(const Runtime&) = delete;
  Runtime& operator=(const Runtime&) = delete;

  // The process-wide runtime; every call returns a new shared reference.
  static std::shared_ptr<Runtime> instance();

  std::uint32_t capacity() const { return capacity_; }

  // Calls fn(i) for i in [0, count) concurrently, the calling thread taking index 0, and
  // returns when all calls have returned; the first exception of any call is rethrown then.
  void run(std::uint32_t count, const std::function<void(std::uint32_t)>& fn);

  // Pool threads started so far.
  std::size_t workerCount();

 private:
  friend class ScratchLease;

  void workerLoop(std::stop_token stop);

  const std::uint32_t capacity_;
  std::mutex queueMutex_;
  std::condition_variable_any workAvailable_;
  std::mutex leaseMutex_;
  std::condition_variable leaseReleased_;
  std::mutex poolMutex_;
  // Members are destroyed in reverse order: busy bits and scratch first, then the workers
  // are joined, and the queue goes last.
  std::deque<std::function<void()>> tasks_;
  std::vector<std::jthread> workers_;
  std::vector<ScratchSlot> scratch_;
  std::vector<bool> busy_;
};

}  // namespace kalvdb::detail
