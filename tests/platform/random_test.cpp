#include "platform/random.h"

#include <gtest/gtest.h>
#include <algorithm>
#include <array>

namespace kv::platform {
namespace {

TEST(RandomHex, GivesTwoLowerCaseDigitsPerByteAndDiffersBetweenCalls) {
  const std::string first = randomHex(16);
  const std::string second = randomHex(16);
  ASSERT_EQ(first.size(), 32u);
  EXPECT_TRUE(std::all_of(first.begin(), first.end(),
                          [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }));
  EXPECT_NE(first, second);  // 2^-128 chance of a false failure
}

TEST(FillRandomBytes, FillsLargeBuffersCompletely) {
  std::array<std::byte, 4096> bytes{};
  ASSERT_TRUE(fillRandomBytes(bytes));
  // 4,096 zero bytes from a working generator is not a realistic outcome.
  EXPECT_TRUE(
      std::any_of(bytes.begin(), bytes.end(), [](std::byte b) { return b != std::byte{0}; }));
}

}  // namespace
}  // namespace kv::platform
