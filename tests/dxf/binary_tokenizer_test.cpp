// Reading binary DXF: the pairs of the ASCII form of the same drawing in either code width, the
// numbers read back as the file holds them, and the refusal of a malformed file at its offset.
#include "dxf/internal/binary_tokenizer.h"

#include <gtest/gtest.h>

#include <bit>
#include <charconv>
#include <cstdint>
#include <limits>
#include <span>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "dxf/dxf_group.h"
#include "dxf/dxf_numbers.h"
#include "dxf/internal/tokenizer.h"
#include "tests/dxf/binary_dxf_bytes.h"
#include "tests/dxf/dxf_test_files.h"

namespace kv {
namespace {

using test::BinaryDxfBytes;
using Codes = BinaryDxfBytes::Codes;
using Pairs = std::vector<std::pair<std::int32_t, std::string>>;

// Copies each value into a string of its own, so the pairs stay usable after the groups and the
// buffers behind them are gone.
Pairs pairsOf(const std::vector<DxfGroup>& groups) {
  Pairs pairs;
  for (const DxfGroup& group : groups)
    pairs.emplace_back(group.code, std::string(group.value.view()));
  return pairs;
}

Pairs binaryPairs(const std::string& file) {
  std::vector<DxfGroup> groups;
  // The returned bytes are held in a local until the pairs have been copied, so group values that
  // point into them stay readable.
  const platform::FileBytes text = dxf_internal::tokenizeBinaryDxfPairs(
      std::as_bytes(std::span(file.data(), file.size())), groups);
  return pairsOf(groups);
}

// Returns the message of the refusal, or an empty string when the file was accepted. Exceptions
// other than `std::runtime_error` pass through and fail the test.
std::string binaryError(const std::string& file) {
  std::vector<DxfGroup> groups;
  try {
    dxf_internal::tokenizeBinaryDxfPairs(std::as_bytes(std::span(file.data(), file.size())),
                                         groups);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

// The reference side of the comparison: the text form goes through the ASCII tokenizer and the
// same copying, so both sides are compared as plain code and string pairs.
Pairs asciiPairs(const std::string& text) {
  std::vector<DxfGroup> groups;
  dxf_internal::tokenizeDxfPairs(text, groups, 1);
  return pairsOf(groups);
}

TEST(BinaryDxfPairs, GiveThePairsOfTheAsciiFormInEitherCodeWidth) {
  // Every value type, codes above 254 (escaped in the one-byte width), blanks kept and trimmed,
  // and bytes after the end mark that are no pairs at all.
  const std::string ascii =
      test::dxfText({{0, "SECTION"},     {2, "HEADER"},        {9, "$ACADVER"},
                     {1, "AC1015"},      {9, "$EXTMIN"},       {10, "-1.5"},
                     {20, "0.1"},        {30, "1e+300"},       {70, "-2"},
                     {90, "2147483647"}, {160, "-9000000000"}, {290, "1"},
                     {310, "00ABFF"},    {1004, ""},           {1, "  keeps blanks "},
                     {8, "trimmed"},     {330, "1F"},          {1000, " x "},
                     {1071, "-5"},       {1040, "2.5"},        {0, "ENDSEC"},
                     {0, "EOF"}}) +
      "junk\n";
  for (const Codes codes : {Codes::kOneByte, Codes::kTwoByte}) {
    SCOPED_TRACE(codes == Codes::kOneByte ? "one-byte codes" : "two-byte codes");
    BinaryDxfBytes binary(codes);
    // The pairs must follow the order of the ASCII list above exactly, because the two results are
    // compared element by element.
    binary.text(0, "SECTION").text(2, "HEADER").text(9, "$ACADVER").text(1, "AC1015");
    binary.text(9, "$EXTMIN").real(10, -1.5).real(20, 0.1).real(30, 1e300);
    // Each width has to suit the group code, since the file itself does not record it: two bytes
    // for 70, four for 90, eight for 160. The value -2 in two bytes is FE FF and must read back as
    // "-2".
    binary.integer(70, -2, 2).integer(90, 2147483647, 4).integer(160, -9000000000, 8);
    // The chunk's length is given explicitly because its first byte is a NUL, which would end a
    // plain literal. Its three bytes 00 AB FF become the text "00ABFF", and an empty chunk becomes
    // an empty string. With one-byte codes, 310 is written as FF 36 01.
    binary.integer(290, 1, 1).chunk(310, std::string_view("\x00\xAB\xFF", 3)).chunk(1004, "");
    // Blanks around the value are removed for group 8 but kept for groups 1 and 1000, as the ASCII
    // list expects.
    binary.text(1, "  keeps blanks ").text(8, "  trimmed\t ").text(330, "1F").text(1000, " x ");
    binary.integer(1071, -5, 4).real(1040, 2.5).text(0, "ENDSEC").text(0, "EOF");
    binary.raw("\x07\xFF no pair follows the end mark");
    EXPECT_EQ(binaryPairs(binary.file()), asciiPairs(ascii));
  }
}

// A missing end mark is no error as long as the data stops between two pairs. The real 4 comes out
// as "4", without a decimal point.
TEST(BinaryDxfPairs, WithoutEndMarkTheyEndWithTheData) {
  for (const Codes codes : {Codes::kOneByte, Codes::kTwoByte}) {
    BinaryDxfBytes binary(codes);
    binary.text(0, "SECTION").text(2, "ENTITIES").text(0, "LINE").real(10, 4);
    EXPECT_EQ(binaryPairs(binary.file()),
              (Pairs{{0, "SECTION"}, {2, "ENTITIES"}, {0, "LINE"}, {10, "4"}}));
  }
}

// The text of a number converts back to the very value the file holds, so the reader after the
// tokenizer sees the numbers of the file.
TEST(BinaryDxfPairs, NumbersReadBackAsTheValuesOfTheFile) {
  // The value of the pair after the first, whose code 0 shows the code width.
  const auto valueAfterFirst = [](BinaryDxfBytes& binary) {
    const Pairs pairs = binaryPairs(binary.file());
    EXPECT_EQ(pairs.size(), 2u);
    // `EXPECT_EQ` does not stop the test, so the size is checked again before indexing. The empty
    // pair returned otherwise fails the comparison in the caller.
    return pairs.size() == 2 ? pairs[1] : std::pair<std::int32_t, std::string>{};
  };
  // Values that a careless conversion would change: fractions with no exact binary form, negative
  // zero, and the largest and smallest normal magnitudes.
  const double doubles[] = {
      0.1,           1.0 / 3.0, -0.0,   std::numeric_limits<double>::max(), -1e-300,
      123456789.125, 1e-7,      2.5e15, -std::numeric_limits<double>::min()};
  for (const double value : doubles) {
    SCOPED_TRACE(value);
    BinaryDxfBytes binary(Codes::kTwoByte);
    const auto [code, text] = valueAfterFirst(binary.text(0, "SECTION").real(40, value));
    EXPECT_EQ(code, 40);
    // The bits are compared because -0.0 == 0.0 is true and would hide a lost sign. The fallback
    // 7.0 is not among the values, so a text that fails to parse cannot pass.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(parseDoubleOr(text, 7.0)),
              std::bit_cast<std::uint64_t>(value))
        << text;
  }
  // The limits of each width show the signedness: 80 00 as a 16-bit value must read as -32768,
  // while the single byte FF of group 290 must read as 255 and not -1.
  const struct {
    int code;
    int width;
    std::int64_t value;
  } integers[] = {
      {70, 2, -32768},
      {70, 2, 32767},
      {90, 4, std::numeric_limits<std::int32_t>::min()},
      {1071, 4, std::numeric_limits<std::int32_t>::max()},
      {160, 8, std::numeric_limits<std::int64_t>::min()},
      {160, 8, std::numeric_limits<std::int64_t>::max()},
      {290, 1, 0},
      {290, 1, 255},
  };
  for (const auto& [code, width, value] : integers) {
    SCOPED_TRACE(std::to_string(code) + " " + std::to_string(value));
    for (const Codes codes : {Codes::kOneByte, Codes::kTwoByte}) {
      BinaryDxfBytes binary(codes);
      EXPECT_EQ(valueAfterFirst(binary.text(0, "SECTION").integer(code, value, width)),
                (std::pair<std::int32_t, std::string>{code, std::to_string(value)}));
    }
  }
}

TEST(BinaryDxfPairs, RefuseAMalformedFileNamingTheOffset) {
  // After the sentinel (22 bytes) and a "0" / "SECTION" pair, the next code begins at byte 32
  // with two-byte codes and at byte 31 with one-byte codes; its value two or one bytes later.
  const auto opened = [](Codes codes) { return BinaryDxfBytes(codes).text(0, "SECTION"); };
  const Codes two = Codes::kTwoByte;
  const Codes one = Codes::kOneByte;
  // A bad code is reported at the byte where the code begins, a bad value at the byte where the
  // value begins. Code 70 in one byte puts its value at 31 + 1 = 32; code 1004 is escaped, takes
  // three bytes and puts it at 31 + 3 = 34. For a chunk that is the position of the length byte,
  // not of the data. The final case has no opening pair, so its string begins at 22 + 1 = 23.
  const struct {
    const char* name;
    std::string file;
    std::string error;
  } cases[] = {
      {"sentinel alone", BinaryDxfBytes(two).file(), "empty DXF"},
      {"half a two-byte code", opened(two).raw("\x0A").file(),
       "truncated binary DXF group code at byte 32"},
      {"escape without its code", opened(one).raw("\xFF\xE8").file(),
       "truncated binary DXF group code at byte 31"},
      {"code of no value type", opened(two).code(85).raw("\1\2\3\4").file(),
       "unknown binary DXF group code 85 at byte 32"},
      {"escaped code of no value type", opened(one).code(2000).raw("x").file(),
       "unknown binary DXF group code 2000 at byte 31"},
      {"double cut short", opened(two).code(10).raw("\1\2\3\4\5\6\7").file(),
       "truncated binary DXF value of group 10 at byte 34"},
      {"16-bit integer cut short", opened(one).code(70).raw("\1").file(),
       "truncated binary DXF value of group 70 at byte 32"},
      {"32-bit integer cut short", opened(two).code(90).raw("\1\2\3").file(),
       "truncated binary DXF value of group 90 at byte 34"},
      {"64-bit integer cut short", opened(two).code(160).raw("\1\2\3\4\5\6\7").file(),
       "truncated binary DXF value of group 160 at byte 34"},
      {"boolean missing", opened(two).code(290).file(),
       "truncated binary DXF value of group 290 at byte 34"},
      {"chunk without its length", opened(two).code(310).file(),
       "truncated binary DXF value of group 310 at byte 34"},
      {"chunk shorter than its length", opened(one).code(1004).raw("\x05\1\2").file(),
       "truncated binary DXF value of group 1004 at byte 34"},
      {"string without its NUL", opened(two).code(1).raw("abc").file(),
       "unterminated binary DXF string of group 1 at byte 34"},
      {"string at the end of the data", opened(two).code(5).file(),
       "unterminated binary DXF string of group 5 at byte 34"},
      {"first string without its NUL", BinaryDxfBytes(one).raw(std::string("\0SECTION", 8)).file(),
       "unterminated binary DXF string of group 0 at byte 23"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A malformed file that is accepted gives an empty message, which matches no case and so fails
    // as well.
    EXPECT_EQ(binaryError(c.file), c.error);
  }
}

TEST(BinaryDxfPairs, AreKnownByTheWholeSentinel) {
  // The length 22 is needed because the sentinel ends in a NUL, which a plain literal would drop.
  const std::string sentinel("AutoCAD Binary DXF\r\n\x1A\0", 22);
  EXPECT_TRUE(dxf_internal::isBinaryDxf(sentinel + "\0\0SECTION"));
  // Only the closing NUL is missing here, and that is already enough for a refusal.
  EXPECT_FALSE(dxf_internal::isBinaryDxf(sentinel.substr(0, 21)));
  // This text shares the first 20 bytes with the sentinel, and at 26 bytes it is long enough. It
  // differs at the next byte, "0" in place of 1A, so comparing the readable words alone would give
  // the wrong answer.
  EXPECT_FALSE(dxf_internal::isBinaryDxf("AutoCAD Binary DXF\r\n0\nEOF\n"));
}

}  // namespace
}  // namespace kv
