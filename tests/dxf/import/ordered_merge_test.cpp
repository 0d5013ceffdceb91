// Items built on a worker pool are merged one at a time, in order, never too far ahead of the
// merge; a failure stops the rest and reaches the caller.
#include "dxf/import/internal/ordered_merge.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/compute/worker_pool.h"

namespace kv {
namespace {

using dxf_internal::runOrderedMerge;

TEST(OrderedMerge, MergesEveryItemInOrderWithinTheWindow) {
  constexpr std::uint64_t kItems = 200;
  for (const unsigned threads : {0u, 3u, 7u}) {
    for (const std::uint64_t window : {1u, 2u, 5u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads, window " + std::to_string(window));
      platform::WorkerPool pool(threads);
      std::vector<std::uint64_t> merged;
      std::atomic<std::uint64_t> mergedCount{0};
      std::atomic<bool> tooFarAhead{false};
      std::atomic<int> merging{0};
      std::atomic<bool> overlapped{false};
      std::vector<std::uint64_t> slots(window, kItems);
      const std::function<void(std::uint64_t)> build = [&](std::uint64_t k) {
        if (k >= mergedCount.load() + window) tooFarAhead = true;
        slots[k % window] = k;
      };
      const std::function<void(std::uint64_t)> merge = [&](std::uint64_t k) {
        if (merging.fetch_add(1) != 0) overlapped = true;
        // The slot still holds what item k built.
        EXPECT_EQ(slots[k % window], k);
        merged.push_back(k);
        mergedCount.fetch_add(1);
        merging.fetch_sub(1);
      };
      runOrderedMerge(pool, kItems, window, build, merge);
      ASSERT_EQ(merged.size(), kItems);
      for (std::uint64_t k = 0; k < kItems; ++k)
        EXPECT_EQ(merged[k], k);
      EXPECT_FALSE(tooFarAhead.load());
      EXPECT_FALSE(overlapped.load());
    }
  }
}

TEST(OrderedMerge, AFailureStopsTheRestAndReachesTheCaller) {
  struct Case {
    const char* name;
    bool failInBuild;
  };
  for (const Case& c : {Case{"build", true}, Case{"merge", false}}) {
    SCOPED_TRACE(c.name);
    platform::WorkerPool pool(4);
    std::mutex mutex;
    std::vector<std::uint64_t> merged;
    const std::function<void(std::uint64_t)> build = [&](std::uint64_t k) {
      if (c.failInBuild && k == 37) throw std::runtime_error("broken item");
    };
    const std::function<void(std::uint64_t)> merge = [&](std::uint64_t k) {
      if (!c.failInBuild && k == 37) throw std::runtime_error("broken item");
      const std::lock_guard<std::mutex> lock(mutex);
      merged.push_back(k);
    };
    try {
      runOrderedMerge(pool, 1000, 8, build, merge);
      ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "broken item");
    }
    // Nothing after the broken item was merged, and what was merged came in order.
    ASSERT_LE(merged.size(), 37u);
    for (std::size_t i = 0; i < merged.size(); ++i)
      EXPECT_EQ(merged[i], i);
  }
}

}  // namespace
}  // namespace kv
