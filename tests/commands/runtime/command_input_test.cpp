// The token readers: strict numbers, entity ids, typed points, and the runtime's point reading
// with direct distance.
#include "commands/runtime/command_input.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>

#include "commands/runtime/command_runtime.h"
#include "core/text/parse_double.h"
#include "document/document.h"

namespace kv {
namespace {

// The finiteness callers rely on is parseDouble's whole-text, finite reading.
TEST(ParseFiniteDouble, AcceptsWhatParseDoubleAccepts) {
  // Refused texts are in the list as well, and both readers must refuse them alike. A NaN accepted
  // by both would fail here, because it is not equal to itself.
  for (const char* text : {"0", "-2.5", "0x1p-1", "", "1 ", "1,5", "inf", "nan", "1e400"})
    EXPECT_EQ(parseFiniteDouble(text), parseDouble(text)) << '"' << text << '"';
}

TEST(ParseEntityId, TakesPlainPositiveDecimals) {
  EXPECT_EQ(parseEntityId("1"), std::optional<std::uint64_t>(1));
  EXPECT_EQ(parseEntityId("007"), std::optional<std::uint64_t>(7));
  // The largest value of 64 bits. The same number plus one is in the refused list below and must
  // not wrap or be clamped to this one.
  EXPECT_EQ(parseEntityId("18446744073709551615"),
            std::optional<std::uint64_t>(18446744073709551615ULL));
  EXPECT_EQ(parseEntityId(" 5"), std::optional<std::uint64_t>(5));  // strtoull's leading blanks
  // A minus sign has to be refused explicitly, even behind blanks: strtoull accepts it and would
  // turn -5 into a huge positive number. Zero is no id, and the digits must reach the end of the
  // text, so "5x" and "0x5" fail.
  for (const char* text : {"", " ", "0", "+5", "-5", " -5", "\t+5", "5x", "5 ", "0x5", "1e3",
                           "18446744073709551616", "99999999999999999999999"}) {
    EXPECT_FALSE(parseEntityId(text).has_value()) << '"' << text << '"';
  }
}

TEST(ParseBoolWord, ReadsYesAndNoWordsInAnyCase) {
  for (const char* text : {"y", "Yes", "ON", "1", "true"})
    EXPECT_EQ(parseBoolWord(text), std::optional<bool>(true)) << text;
  for (const char* text : {"n", "NO", "off", "0", "False"})
    EXPECT_EQ(parseBoolWord(text), std::optional<bool>(false)) << text;
  // The whole text must be one of the words: beginnings such as "ye" and words with blanks around
  // them are refused, so an empty result differs from a "no".
  for (const char* text : {"", "2", "ye", "yes ", " no", "nope", "ON="})
    EXPECT_FALSE(parseBoolWord(text).has_value()) << '"' << text << '"';
}

TEST(ParsePointText, ReadsEveryFormFromTheLastPoint) {
  const std::optional<Vec2> base = Vec2{5.0, 5.0};
  // Angles are in degrees, counter-clockwise from the x axis, and may exceed a full turn: 450 is
  // read like 90. With '@' the point is added to the base, so "@1,-2" from (5, 5) gives (6, 3);
  // '#' and plain pairs ignore the base. Coordinates are rounded to steps of 0.000001: 0.5 steps
  // become 0 and 1.5 steps become 2.
  const struct {
    const char* text;
    Vec2 point;
  } accepted[] = {
      {"@10<90", {5.0, 15.0}},
      {"10<90", {0.0, 10.0}},  // polar without '@' is from the origin
      {"10<450", {0.0, 10.0}},
      {"2<-90", {0.0, -2.0}},
      {"@1,-2", {6.0, 3.0}},
      {"#1,2", {1.0, 2.0}},
      {"1e3,2", {1000.0, 2.0}},
      {"-1.5,0x10", {-1.5, 16.0}},
      {"0.0000005,0", {0.0, 0.0}},  // ties round to even steps
      {"0.0000015,0", {0.000002, 0.0}},
  };
  for (const auto& c : accepted) {
    EXPECT_EQ(parsePointText(c.text, base), std::optional<Vec2>(c.point)) << c.text;
  }
}

TEST(ParsePointText, RefusesMalformedAndUnrepresentablePoints) {
  // A usable base is given, so each refusal below comes from the text and not from a missing base.
  const std::optional<Vec2> base = Vec2{5.0, 5.0};
  for (const char* text : {"",      "@",     "#",     "#@1,2", "10,",    ",5",      "1,2,3",
                           "1,2<3", "inf,0", "nan,0", "0,nan", "1e13,0", "0,-1e13", "1,2 ",
                           " 1,2 ", "1;2",   "12",    "<90",   "10<",    "10<90<1"}) {
    EXPECT_FALSE(parsePointText(text, base).has_value()) << '"' << text << '"';
  }
  // A relative point needs a finite base, while the absolute one at the end of the test is read
  // without any.
  EXPECT_FALSE(parsePointText("@3,4", std::nullopt).has_value());
  EXPECT_FALSE(parsePointText("@3,4", Vec2{NAN, 0.0}).has_value());
  // At 0.000001 per step this base is 9.3e18 steps, more than the roughly 9.22e18 of a signed
  // 64-bit integer. The offset is zero, so the base alone causes the refusal.
  EXPECT_FALSE(parsePointText("@0,0", Vec2{9.3e12, 0.0}).has_value());  // base out of the step
  EXPECT_EQ(parsePointText("3,4", std::nullopt), std::optional<Vec2>(Vec2{3.0, 4.0}));
}

TEST(ReadPoint, PrefersTypedPointsThenTakesDirectDistance) {
  Document document;
  CommandRuntime runtime(document);
  // Without a last point '@' has nothing to start from.
  EXPECT_FALSE(runtime.readPoint("@3,4").has_value());
  EXPECT_EQ(runtime.readPoint("1,2"), std::optional<Vec2>(Vec2{1.0, 2.0}));

  runtime.lastPoint = Vec2{0.0, 0.0};
  EXPECT_FALSE(runtime.readPoint("25").has_value());  // no cursor: no direct distance
  runtime.setCursorPoint(Vec2{3.0, 4.0});
  // A lone number is a distance from the last point towards the cursor. The cursor is 5 away, so
  // the direction is (0.6, 0.8), and 25 along it gives (15, 20). A negative number goes the
  // opposite way. Reading does not move the last point: the next calls still start from (0, 0).
  EXPECT_EQ(runtime.readPoint("25"), std::optional<Vec2>(Vec2{15.0, 20.0}));
  EXPECT_EQ(runtime.readPoint("-5"), std::optional<Vec2>(Vec2{-3.0, -4.0}));
  EXPECT_EQ(runtime.readPoint("0"), std::optional<Vec2>(Vec2{0.0, 0.0}));
  EXPECT_EQ(runtime.readPoint("@1,1"), std::optional<Vec2>(Vec2{1.0, 1.0}));
  EXPECT_FALSE(runtime.readPoint("25x").has_value());
  EXPECT_FALSE(runtime.readPoint("inf").has_value());

  // Direct distance is not rounded to the coordinate step.
  runtime.lastPoint = Vec2{0.0, 0.0};
  runtime.setCursorPoint(Vec2{1.0, 1.0});
  const std::optional<Vec2> diagonal = runtime.readPoint("1");
  ASSERT_TRUE(diagonal.has_value());
  // The direction has length 1, so both parts are the root of one half, 0.70710678 and so on.
  // Rounded to the step they would be 0.707107 and fail this comparison.
  EXPECT_DOUBLE_EQ(diagonal->x, std::sqrt(0.5));
  EXPECT_DOUBLE_EQ(diagonal->y, std::sqrt(0.5));

  // The distance has no direction when both points coincide, and normalising a zero length would
  // divide by zero.
  runtime.setCursorPoint(Vec2{0.0, 0.0});
  EXPECT_FALSE(runtime.readPoint("25").has_value());  // cursor on the last point
  runtime.setCursorPoint(Vec2{NAN, 0.0});
  EXPECT_FALSE(runtime.readPoint("25").has_value());
}

TEST(ReadPoint, LastPointIsStepStateClearedWithTheCommand) {
  Document document;
  CommandRuntime runtime(document);
  runtime.lastPoint = Vec2{1.0, 1.0};
  // Without this, "@" in the next command would start from a point of the one before.
  runtime.resetStepState();
  EXPECT_FALSE(runtime.lastPoint.has_value());
}

}  // namespace
}  // namespace kv
