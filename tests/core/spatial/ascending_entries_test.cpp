// The ordering of a box query's entry indices: a comparison sort for a few, a radix sort for a
// share of the entries, marks for many; each must give the entries ascending.
#include "core/store/internal/ascending_entries.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <unordered_set>
#include <vector>

namespace kv::internal {
namespace {

// Distinct indices below entryCount, shuffled; picked at random or crowded at the top.
std::vector<std::uint32_t> shuffledEntries(std::mt19937_64& random, std::uint64_t entryCount,
                                           std::size_t count, bool crowded) {
  std::vector<std::uint32_t> entries;
  if (crowded) {
    for (std::size_t k = 0; k < count; ++k)
      entries.push_back(static_cast<std::uint32_t>(entryCount - 1 - k));
  } else if (2 * count >= entryCount) {
    for (std::uint64_t i = 0; i < entryCount; ++i)
      entries.push_back(static_cast<std::uint32_t>(i));
    std::shuffle(entries.begin(), entries.end(), random);
    entries.resize(count);
  } else {
    std::uniform_int_distribution<std::uint64_t> index(0, entryCount - 1);
    std::unordered_set<std::uint32_t> picked;
    while (picked.size() < count)
      picked.insert(static_cast<std::uint32_t>(index(random)));
    entries.assign(picked.begin(), picked.end());
  }
  std::shuffle(entries.begin(), entries.end(), random);
  return entries;
}

TEST(AscendingEntries, SortsEveryRegimeAndEntryCount) {
  struct Case {
    std::uint64_t entryCount;
    std::size_t count;
    bool crowded;
  };
  const Case cases[] = {
      {1, 1, false},                 // a single entry
      {1000, 127, false},            // the last count sorted by comparison
      {1000, 128, false},            // the first radix-sorted count, one digit pass's worth
      {2048, 128, true},             // one pass of 11 bits
      {2049, 128, false},            // two passes
      {1u << 20, 65535, false},      // just below the marks
      {1u << 20, 65536, false},      // one hit per 16 entries: the marks
      {1u << 20, 1u << 20, false},   // every entry
      {0xFFFFFFFFull, 3000, false},  // three passes over 32 bits
      {0xFFFFFFFFull, 3000, true},   // the top indices, all in the last buckets
  };
  std::mt19937_64 random(61);
  AscendingEntries order;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.entryCount << " entries, " << c.count << " hits");
    std::vector<std::uint32_t> entries = shuffledEntries(random, c.entryCount, c.count, c.crowded);
    std::vector<std::uint32_t> expected = entries;
    std::sort(expected.begin(), expected.end());
    order.sort(entries, c.entryCount);
    ASSERT_EQ(entries, expected);
  }
}

}  // namespace
}  // namespace kv::internal
