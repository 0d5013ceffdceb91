/*
 * Checks the 64-bit FNV-1a hash against known values and shows that hashing can resume from an
 * earlier result, since the hash value is the whole running state.
 */
#include "core/hash/fnv1a.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

TEST(Fnv1a64, MatchesPublishedVectors) {
  EXPECT_EQ(fnv1a64(std::string_view{}), kFnv1a64OffsetBasis);
  EXPECT_EQ(fnv1a64(std::string_view("a")), 0xaf63dc4c8601ec8cull);
  EXPECT_EQ(fnv1a64(std::string_view("foobar")), 0x85944171f73967e8ull);
}

TEST(Fnv1a64, FeedingInPiecesEqualsOneCall) {
  const std::string_view text = "foobar";
  const std::uint64_t head = fnv1a64(text.substr(0, 3));
  const std::uint64_t whole = fnv1a64Update(head, std::as_bytes(std::span(text.data() + 3, 3)));
  EXPECT_EQ(whole, fnv1a64(text));
}

}  // namespace
}  // namespace kv
