// Populating room before it is written: which pages get memory, and that what they hold stays;
// releasing pages no longer read: which pages go, and that the rest keep their bytes.
#include "platform/compute/populate_pages.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <numeric>
#include <vector>

#include "tests/platform/compute/fresh_pages.h"

namespace kv::platform {
namespace {

using test::FreshPages;
using test::systemPageBytes;

// Sixteen fresh pages; the ranges below run from inside page 2 to inside page 11.
class SixteenPages : public ::testing::Test {
 protected:
  static constexpr std::size_t kPages = 16;
  void SetUp() override { ASSERT_TRUE(mapping.valid()); }

  const std::size_t page = systemPageBytes();
  const FreshPages mapping{kPages};
  char* const base = mapping.data();
};

// Only the whole pages inside the range get memory: the pages it starts and ends within do not.
TEST_F(SixteenPages, PopulatingBacksTheWholePagesInsideTheRangeOnly) {
  ASSERT_EQ(mapping.resident(), std::vector<bool>(kPages, false));
  // From inside page 2 to inside page 11: pages 3 to 10 are whole.
  if (!populateForWrite(base + 2 * page + 100, 9 * page)) {
    GTEST_SKIP() << "this kernel does not populate on request";
  }
  std::vector<bool> expected(kPages, false);
  for (std::size_t p = 3; p <= 10; ++p)
    expected[p] = true;
  EXPECT_EQ(mapping.resident(), expected);
  EXPECT_EQ(base[5 * page], 0) << "fresh room reads as zero";
}

TEST(PopulateForWrite, LeavesWhatTheRoomHoldsAndAcceptsRangesWithoutAWholePage) {
  const std::size_t page = systemPageBytes();
  std::vector<std::uint32_t> words(8 * page / sizeof(std::uint32_t));
  std::iota(words.begin(), words.end(), 7u);
  const std::vector<std::uint32_t> before = words;
  populateForWrite(words.data(), words.size() * sizeof(std::uint32_t));
  EXPECT_EQ(words, before);
  EXPECT_TRUE(populateForWrite(nullptr, 4 * page));
  EXPECT_TRUE(populateForWrite(words.data(), 0));
  EXPECT_TRUE(populateForWrite(reinterpret_cast<char*>(words.data()) + 1, page - 2));
}

// Only the whole pages inside the range go back; the pages it starts and ends within keep theirs.
TEST_F(SixteenPages, ReleasingGivesBackTheWholePagesInsideTheRangeOnly) {
  for (std::size_t at = 0; at < kPages * page; ++at)
    base[at] = 'k';
  // From inside page 2 to inside page 11: pages 3 to 10 are whole.
  ASSERT_TRUE(releasePages(base + 2 * page + 100, 9 * page));
  std::vector<bool> expected(kPages, true);
  for (std::size_t p = 3; p <= 10; ++p)
    expected[p] = false;
  EXPECT_EQ(mapping.resident(), expected);
  EXPECT_EQ(base[2 * page + 100], 'k');
  EXPECT_EQ(base[11 * page + 99], 'k');
  EXPECT_EQ(base[5 * page], 0) << "a released page reads as zero";
  EXPECT_TRUE(releasePages(nullptr, 4 * page));
  EXPECT_TRUE(releasePages(base + 1, page - 2));
  EXPECT_EQ(base[1], 'k');
}

}  // namespace
}  // namespace kv::platform
