// Tests of the set that orders a spatial query's hits: members come back ascending and once,
// across every level of its bit words, and the set is empty again after each drain.
#include "dwg/semantic/internal/ascending_root_set.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace kv {
namespace {

std::vector<std::uint32_t> sortedUnique(std::vector<std::uint32_t> values) {
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());
  return values;
}

std::vector<std::uint32_t> randomIndices(std::size_t count, std::uint32_t bound,
                                         std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<std::uint32_t> values;
  for (std::size_t i = 0; i < count; ++i)
    values.push_back(static_cast<std::uint32_t>(random() % bound));
  return values;
}

TEST(AscendingRootSet, DrainsItsMembersAscendingAndOnce) {
  struct Case {
    const char* name;
    std::uint64_t bound;
    std::vector<std::uint32_t> members;
  };
  const Case cases[] = {
      {"empty", 1000, {}},
      // One set over all cases, its room growing and shrinking as a thread's queries of
      // indices of several sizes would have it.
      {"index zero", 1, {0}},
      {"the last index of a bound off every word size", 262'145, {262'144, 0, 262'143}},
      {"both ends of a leaf word", 128, {63, 64, 0, 127}},
      {"both ends of a group word", 8192, {4095, 4096, 8191, 0}},
      {"repeated members", 500, {7, 7, 300, 7, 300, 0, 0}},
      {"descending order", 300'000, {299'999, 262'144, 262'143, 4096, 4095, 64, 63, 1}},
      {"several top words apart", 1u << 26, {(1u << 26) - 1, 1u << 18, 5u << 20, 3}},
      {"dense in one leaf word", 64, randomIndices(200, 64, 1)},
      {"sparse among millions", 3'000'000, randomIndices(500, 3'000'000, 2)},
  };
  AscendingRootSet set;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    set.reserve(c.bound);
    for (const std::uint32_t member : c.members)
      set.insert(member);
    std::vector<std::uint32_t> out;
    set.drainInto(out);
    EXPECT_EQ(out, sortedUnique(c.members));
    set.drainInto(out);
    EXPECT_EQ(out, sortedUnique(c.members)) << "a drained set is empty";
  }
}

TEST(AscendingRootSet, AppendsAfterWhatTheOutputHolds) {
  AscendingRootSet set;
  set.reserve(100);
  set.insert(42);
  set.insert(5);
  std::vector<std::uint32_t> out = {99, 1};
  set.drainInto(out);
  EXPECT_EQ(out, (std::vector<std::uint32_t>{99, 1, 5, 42}));
}

}  // namespace
}  // namespace kv
