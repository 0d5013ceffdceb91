// The plain record of the recent previews: its exact bytes, and every malformed form read as no
// list at all.
#include "app/shell/recent_preview_record.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

// Lays the number out least significant byte first; each narrowing cast keeps only the low eight
// bits, so 769 (0x0301) becomes 01 03 00 00. The braces build the string from a list of four
// characters, which keeps zero bytes that a C string would end at.
std::string u32(std::uint32_t v) {
  return std::string{static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
                     static_cast<char>(v >> 24)};
}
// The first cast drops the high half and the shift brings it down, so the low four bytes come
// first and the eight bytes together are little-endian.
std::string u64(std::uint64_t v) {
  return u32(static_cast<std::uint32_t>(v)) + u32(v >> 32);
}
// A negative number goes out in two's complement: -1 gives FF FF, and 1000 (0x03E8) gives E8 03.
std::string i16(std::int16_t v) {
  return std::string{static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF)};
}

// The length is passed along with the pointer, so the zero bytes in counts and times do not cut
// the record short.
std::optional<std::vector<RecentPreview>> decode(const std::string& bytes) {
  return decodeRecentPreviews({reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()});
}

const std::string kHead = std::string("KVRP-1\n");

TEST(RecentPreviewRecord, WritesMagicCountAndEntriesLittleEndianAndReadsThemBack) {
  const std::vector<RecentPreview> previews = {
      {"a.kvbin", 0x0102030405060708ull, {{1, 2, 1000, -1}}},
      {"\xed\x98\x84.kvbin", 7, {}},
  };
  // The name length counts bytes, not characters: the Hangul syllable takes three, so the second
  // name has 3 + 6 = 9. An entry without boxes still carries its box count of 0.
  const std::string expected = kHead + u32(2) + u32(7) + "a.kvbin" + u64(0x0102030405060708ull) +
                               u32(1) + i16(1) + i16(2) + i16(1000) + i16(-1) + u32(9) +
                               "\xed\x98\x84.kvbin" + u64(7) + u32(0);
  EXPECT_EQ(encodeRecentPreviews(previews), expected);
  EXPECT_EQ(decode(expected), previews);
  // A count of zero is a valid record: the result holds an empty list, which differs from the
  // missing value a malformed record gives.
  EXPECT_EQ(decode(kHead + u32(0)), std::vector<RecentPreview>{});
}

TEST(RecentPreviewRecord, ReadsNothingOfAMalformedRecord) {
  // This entry is well formed, so the cases built from it can fail only through the count or the
  // extra byte.
  const std::string entry = u32(1) + "a" + u64(5) + u32(1) + i16(0) + i16(0) + i16(9) + i16(9);
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Each length or count is broken by itself where possible: the 161 boxes come with all their 161
  // * 8 bytes, so only the limit refuses them, while two boxes need 16 bytes and get 15.
  const Case cases[] = {
      {"empty", ""},
      {"magic only", kHead},
      {"another magic", "KVRP-2\n" + u32(0)},
      {"six entries", kHead + u32(6) + entry + entry + entry + entry + entry + entry},
      {"fewer entries than counted", kHead + u32(2) + entry},
      {"one byte after the last entry", kHead + u32(1) + entry + "x"},
      {"empty name", kHead + u32(1) + u32(0) + u64(5) + u32(0)},
      {"name of 769 bytes", kHead + u32(1) + u32(769) + std::string(769, 'a') + u64(5) + u32(0)},
      {"name past the end", kHead + u32(1) + u32(8) + "abc"},
      {"name not UTF-8", kHead + u32(1) + u32(2) + "a\xff" + u64(5) + u32(0)},
      {"name a surrogate", kHead + u32(1) + u32(3) + "\xed\xa0\x80" + u64(5) + u32(0)},
      {"time cut short", kHead + u32(1) + u32(1) + "a" + u32(5)},
      {"161 boxes", kHead + u32(1) + u32(1) + "a" + u64(5) + u32(161) + std::string(161 * 8, 0)},
      {"boxes past the end", kHead + u32(1) + u32(1) + "a" + u64(5) + u32(2) + std::string(15, 0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(decode(c.bytes).has_value());
  }
  // Both sides of the limits read.
  EXPECT_TRUE(decode(kHead + u32(1) + u32(768) + std::string(768, 'a') + u64(5) + u32(160) +
                     std::string(160 * 8, 0))
                  .has_value());
}

TEST(RecentPreviewRecord, WritesNothingForAListTheRecordCannotHold) {
  const RecentPreview good = {"a.kvbin", 1, {}};
  struct Case {
    const char* name;
    std::vector<RecentPreview> previews;
  };
  const Case cases[] = {
      {"six entries", std::vector<RecentPreview>(6, good)},
      {"empty name", {{"", 1, {}}}},
      {"name of 769 bytes", {{std::string(769, 'a'), 1, {}}}},
      {"name not UTF-8", {{"a\xff", 1, {}}}},
      {"161 boxes", {{"a.kvbin", 1, std::vector<PreviewBox>(161)}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(encodeRecentPreviews(c.previews).has_value());
  }
  // Five entries are the most a record takes. All five bear the same name, so the encoder does not
  // refuse duplicates.
  EXPECT_TRUE(encodeRecentPreviews(std::vector<RecentPreview>(5, good)).has_value());
}

}  // namespace
}  // namespace kv
