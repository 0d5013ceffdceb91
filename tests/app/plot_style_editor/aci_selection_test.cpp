/*
 * Checks how typed text such as "1-7,10" becomes a list of ACI numbers from 1 to 255, and how one
 * plot style is copied onto the entries so named. Success replaces the caller's list and clears
 * the error text; refusal sets a message and leaves the list as it was. The style copy takes the
 * same kind of text, so it refuses with the parser's messages and adds a check of the source
 * entry.
 */
#include "app/plot_style_editor/aci_selection.h"

#include <gtest/gtest.h>

#include <numeric>
#include <string>
#include <vector>

namespace kv {
namespace {

// Both ends are included, so range(25, 30) has six numbers. The last number must not be below the
// first, or the size computed here would be wrong.
std::vector<std::uint8_t> range(int first, int last) {
  std::vector<std::uint8_t> out(static_cast<std::size_t>(last - first + 1));
  std::iota(out.begin(), out.end(), static_cast<std::uint8_t>(first));
  return out;
}

TEST(AciSelection, AcceptedTextsGiveEachAciOnceInOrderOfFirstMention) {
  struct Case {
    std::string text;
    std::vector<std::uint8_t> expected;
  };
  std::vector<std::uint8_t> mixed = range(1, 7);
  mixed.push_back(10);
  for (const std::uint8_t aci : range(25, 30))
    mixed.push_back(aci);
  // Overlaps and repeats keep the first mention only: "1-3,2-5" gives 1 to 5, and "9,3,9" gives 9
  // then 3. Leading zeros and blanks around numbers and dashes are accepted.
  const std::vector<Case> cases = {
      {"1-7,10,25-30", mixed},
      {"1-3,2-5", range(1, 5)},
      {"007", {7}},
      {" \t1 -\t3 , 9\t", {1, 2, 3, 9}},
      {"200-255,5",
       [] {
         std::vector<std::uint8_t> v = range(200, 255);
         v.push_back(5);
         return v;
       }()},
      {"9,3,9", {9, 3}},
  };
  for (const Case& c : cases) {
    // The old number and the stale error must both be gone after success, which shows that the
    // list is replaced and not appended to.
    std::vector<std::uint8_t> acis{42};
    std::string error = "stale";
    EXPECT_TRUE(parseAciSelection(c.text, acis, &error)) << c.text;
    EXPECT_EQ(acis, c.expected) << c.text;
    EXPECT_TRUE(error.empty()) << c.text;
  }
  // Seven, one and six numbers.
  std::vector<std::uint8_t> acis;
  ASSERT_TRUE(parseAciSelection("1-7,10,25-30", acis));
  EXPECT_EQ(acis.size(), 14u);
}

TEST(AciSelection, RefusedTextsNameTheFirstFaultAndLeaveTheListAlone) {
  struct Case {
    std::string text;
    std::string_view message;
  };
  // The message depends on where reading stops. In "1,,2" the second comma stands where a number
  // should, so it counts as out of range. Any bad end of a range, missing or too large as in
  // "1-256", gets the reversed-range message. The twenty digits must be refused without wrapping
  // round to a valid number.
  const std::vector<Case> cases = {
      {"", kAciSelectionEmpty},     {" \t ", kAciSelectionEmpty},
      {"0", kAciOutOfRange},        {"256", kAciOutOfRange},
      {"1,,2", kAciOutOfRange},     {"+5", kAciOutOfRange},
      {"7-3", kAciRangeReversed},   {"1-", kAciRangeReversed},
      {"1-256", kAciRangeReversed}, {"1,2,", kAciTrailingComma},
      {"1, \t", kAciTrailingComma}, {"1 2", kAciMissingComma},
      {"1-7x", kAciMissingComma},   {"99999999999999999999", kAciOutOfRange},
  };
  for (const Case& c : cases) {
    std::vector<std::uint8_t> acis{42};
    std::string error;
    EXPECT_FALSE(parseAciSelection(c.text, acis, &error)) << c.text;
    EXPECT_EQ(error, c.message) << c.text;
    EXPECT_EQ(acis, std::vector<std::uint8_t>{42}) << c.text;
  }
}

TEST(AciSelection, StyleCopyReachesEverySelectedEntryAndNoOther) {
  PlotStyleTable table;
  table.reset();
  PlotStyleEntry source;
  source.useObjectColor = false;
  source.rgb = 0x123456;
  source.lineweightMm = 0.7;
  source.screening = 40;
  source.fillStyle = 66;
  table.entries[3] = source;
  std::string error = "stale";
  // The source, 3, lies inside the target range, so it is also copied onto itself and must come
  // through unchanged.
  ASSERT_TRUE(copyStyleToAciRange(table.entries, 3, "1-7", &error));
  EXPECT_TRUE(error.empty());
  for (std::size_t aci = 1; aci <= 7; ++aci)
    EXPECT_EQ(table.entries[aci], source) << aci;
  EXPECT_EQ(table.entries[8], PlotStyleEntry{});

  // Both refusals must come before the first write: a source of 0 is no ACI, and "9-" has no end.
  const PlotStyleTable before = table;
  EXPECT_FALSE(copyStyleToAciRange(table.entries, 0, "1-7", &error));
  EXPECT_EQ(error, kAciSourceOutOfRange);
  EXPECT_FALSE(copyStyleToAciRange(table.entries, 3, "9-", &error));
  EXPECT_EQ(error, kAciRangeReversed);
  EXPECT_EQ(table, before);
}

}  // namespace
}  // namespace kv
