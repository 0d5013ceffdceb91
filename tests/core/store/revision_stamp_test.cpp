#include "core/store/revision_stamp.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <thread>
#include <vector>

namespace kv {
namespace {

// Caches tell stores apart by stamp alone, so no two stamps of the process may be equal, even
// when threads take them side by side; one thread's stamps keep rising.
TEST(RevisionStamp, StampsTakenOnManyThreadsAreAllDistinct) {
  constexpr std::size_t kThreads = 8;
  constexpr std::size_t kStampsEach = 5000;
  std::vector<std::vector<std::uint64_t>> taken(kThreads);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&taken, t] {
      for (std::size_t k = 0; k < kStampsEach; ++k)
        taken[t].push_back(takeRevisionStamp());
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  std::vector<std::uint64_t> all;
  for (const std::vector<std::uint64_t>& stamps : taken) {
    EXPECT_TRUE(std::is_sorted(stamps.begin(), stamps.end()));
    EXPECT_EQ(std::adjacent_find(stamps.begin(), stamps.end()), stamps.end());
    all.insert(all.end(), stamps.begin(), stamps.end());
  }
  all.push_back(takeRevisionStamp());
  std::sort(all.begin(), all.end());
  EXPECT_EQ(std::adjacent_find(all.begin(), all.end()), all.end());
  EXPECT_NE(all.front(), 0u) << "0 stands for no stamp in the caches";
}

}  // namespace
}  // namespace kv
