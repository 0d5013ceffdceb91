// Items built on a worker pool and merged in order by whichever thread finds the next one ready.
#include "dxf/import/internal/ordered_merge.h"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <vector>

#include "platform/compute/worker_pool.h"

namespace kv::dxf_internal {
namespace {

class OrderedMerge {
 public:
  OrderedMerge(std::uint64_t count, std::uint64_t window,
               const std::function<void(std::uint64_t)>& build,
               const std::function<void(std::uint64_t)>& merge)
      : count_(count),
        window_(window),
        ready_(window, false),
        slotFreed_(window),
        build_(build),
        merge_(merge) {}

  void item(std::uint64_t k) {
    {
      std::unique_lock<std::mutex> lock(mutex_);
      slotFreed_[k % window_].wait(lock, [&] { return failed_ || k < merged_ + window_; });
      if (failed_) return;
    }
    try {
      build_(k);
    } catch (...) {
      fail();
      throw;
    }
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      ready_[k % window_] = true;
      // Whoever merges now also takes this item when its turn comes.
      if (merging_) return;
      merging_ = true;
    }
    mergeReadyItems();
  }

 private:
  void mergeReadyItems() {
    for (;;) {
      std::uint64_t next = 0;
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        if (failed_ || merged_ == count_ || !ready_[merged_ % window_]) {
          merging_ = false;
          return;
        }
        next = merged_;
      }
      try {
        merge_(next);
      } catch (...) {
        fail();
        throw;
      }
      {
        const std::lock_guard<std::mutex> lock(mutex_);
        ready_[next % window_] = false;
        ++merged_;
      }
      // Only the item that takes the freed slot can go on now. Waking every waiting thread for
      // each merged item would have them all queue for the lock the merge needs next.
      slotFreed_[next % window_].notify_all();
    }
  }

  void fail() {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      failed_ = true;
    }
    for (std::condition_variable& slot : slotFreed_)
      slot.notify_all();
  }

  const std::uint64_t count_;
  const std::uint64_t window_;
  std::mutex mutex_;
  std::vector<bool> ready_;  // by slot; guarded by mutex_
  // By slot: item k waits on slot k % window until item k - window is merged.
  std::vector<std::condition_variable> slotFreed_;
  std::uint64_t merged_ = 0;  // guarded by mutex_
  bool merging_ = false;      // guarded by mutex_
  bool failed_ = false;       // guarded by mutex_
  const std::function<void(std::uint64_t)>& build_;
  const std::function<void(std::uint64_t)>& merge_;
};

}  // namespace

void runOrderedMerge(platform::WorkerPool& pool, std::uint64_t count, std::uint64_t window,
                     const std::function<void(std::uint64_t)>& build,
                     const std::function<void(std::uint64_t)>& merge) {
  OrderedMerge ordered(count, std::max<std::uint64_t>(window, 1), build, merge);
  pool.run(count, [&ordered](std::uint64_t k) { ordered.item(k); });
}

}  // namespace kv::dxf_internal
