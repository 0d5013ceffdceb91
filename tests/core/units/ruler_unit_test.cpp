/*
 * Checks how a word becomes a ruler unit code and how the toggle moves from one code to the next.
 */
#include "core/units/ruler_unit.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// The digits are nineteen characters, the longest text still read, so they count as an unknown
// word and give 0.
TEST(ParseRulerUnit, KeywordsWithoutCaseAndMillimetresForOtherWords) {
  const struct {
    const char* text;
    int unit;
  } cases[] = {{"mm", 0},   {"Millimeters", 0},
               {"cm", 1},   {"CENTIMETER", 1},
               {"m", 2},    {"meters", 2},
               {"In", 3},   {"inches", 3},
               {"Feet", 4}, {"ft", 4},
               {"FOOT", 4}, {"yards", 0},
               {" mm", 0},  {"1234567890123456789", 0}};
  for (const auto& c : cases)
    EXPECT_EQ(parseRulerUnit(c.text), c.unit) << c.text;
}

TEST(ParseRulerUnit, EmptyOrLongerThanNineteenIsNoValue) {
  EXPECT_FALSE(parseRulerUnit("").has_value());
  EXPECT_FALSE(parseRulerUnit(std::string(20, 'm')).has_value());
}

TEST(NextRulerUnit, TogglesBetweenMillimetresAndInches) {
  EXPECT_EQ(nextRulerUnit(0), 3);
  EXPECT_EQ(nextRulerUnit(3), 0);
  // Units outside the toggled pair go to inches first, so feet do not lead straight to
  // millimetres.
  EXPECT_EQ(nextRulerUnit(4), 3);
  EXPECT_EQ(nextRulerUnit(1), 3);
}

}  // namespace
}  // namespace kv
