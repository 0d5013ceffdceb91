// LISP values, the reader and the printer: what text reads as, the reader's failures, and
// print-then-read round trips.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "lisp/lisp_printer.h"
#include "lisp/lisp_reader.h"
#include "lisp/lisp_value.h"

namespace kv {
namespace {

// Folds success and failure into one string, so a table row that unexpectedly fails to read shows
// the reader's message in the mismatch instead of dereferencing an empty optional.
std::string readAndPrint(const std::string& text) {
  std::string error;
  std::optional<LispValue> value = LispReader::readOne(text, &error);
  if (!value) return "error: " + error;
  return printLispValue(*value);
}

TEST(LispReader, ReadsFormsAsTheyPrint) {
  struct Case {
    const char* text;
    const char* printed;
  };
  // Only ASCII letters are uppercased; the bytes C3 A9 pass through unchanged. Words such as inf
  // and nan, and 1e999, which overflows a double, read as symbols rather than numbers. Reals print
  // with up to 17 significant digits, so 1e16 (17 digits) still prints in full while 1e17 (18
  // digits) switches to an exponent.
  const Case cases[] = {
      {"nil", "nil"},
      {"Nil", "nil"},
      {"NIL", "nil"},
      {"()", "()"},
      {"abc", "ABC"},
      {"\"abc\"", "\"abc\""},
      {"+", "+"},
      {"-", "-"},
      {"1+", "1+"},
      {"+5", "5"},
      {"inf", "INF"},
      {"nan", "NAN"},
      {"12abc", "12ABC"},
      {"1e999", "1E999"},
      {"0x10", "16"},
      {"'x", "(QUOTE X)"},
      {"(a . b)", "(A . B)"},
      {"(1 (2 \"x\") ; comment\n 3)", "(1 (2 \"x\") 3)"},
      {"\x1A (a)\t", "(A)"},
      {"\"caf\xC3\xA9\"", "\"caf\xC3\xA9\""},
      {"abc\xC3\xA9x", "ABC\xC3\xA9X"},
      {"1", "1"},
      {"0.1", "0.10000000000000001"},
      {"1e21", "1e+21"},
      {"-2.5e-7", "-2.4999999999999999e-07"},
      {"1234567890123456789", "1.2345678901234568e+18"},
      {"0.0001", "0.0001"},
      {"1e16", "10000000000000000"},
      {"1e17", "1e+17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(readAndPrint(c.text), c.printed);
  }
}

TEST(LispReader, ValueKindsAndTruth) {
  const LispValue nil = *LispReader::readOne("nil");
  EXPECT_EQ(nil.kind(), LispKind::Nil);
  // The empty list is a value of its own, not another spelling of nil, although the two are often
  // the same in LISP. Conditions rely on isNil() being false here.
  const LispValue empty = *LispReader::readOne("()");
  ASSERT_EQ(empty.kind(), LispKind::List);
  EXPECT_TRUE(empty.listOrNull()->empty());
  EXPECT_FALSE(empty.isNil());
  EXPECT_EQ(LispReader::readOne("abc")->kind(), LispKind::Symbol);
  EXPECT_EQ(LispReader::readOne("\"abc\"")->kind(), LispKind::String);
  // A hexadecimal float with a binary exponent: 1 times 2 to the power 3, negated, is -8. The
  // fallback 0 would show up if the text had read as a symbol.
  EXPECT_EQ(LispReader::readOne("-0x1p3")->numberOr(0), -8.0);
}

TEST(LispReader, ReportsTheFirstError) {
  struct Case {
    std::string text;
    const char* error;
  };
  // Reading goes on past the first form before the count is judged, so "1 )" reports the stray
  // parenthesis and not the form count. A quote nests just as a list does: 512 + 2 quotes exceed
  // the limit without a single parenthesis.
  const Case cases[] = {
      {"'", "unexpected end of input"},
      {"(a b", "unterminated list"},
      {")", "unexpected ')'"},
      {"\"abc", "unterminated string"},
      {"(1 \"x)", "unterminated string"},
      {"; only a comment", "expected exactly one form"},
      {"1 2", "expected exactly one form"},
      {"", "expected exactly one form"},
      {"1 )", "unexpected ')'"},
      {std::string(513, '(') + "a" + std::string(513, ')'), "parser nesting limit exceeded"},
      {std::string(512, '\'') + "''a", "parser nesting limit exceeded"},
  };
  for (const Case& c : cases) {
    // The nesting cases run to 1027 characters, so the trace shows only the start.
    SCOPED_TRACE(c.text.substr(0, 20));
    // The preset text exposes a failure that returns without writing its message.
    std::string error = "stale";
    EXPECT_FALSE(LispReader::readOne(c.text, &error));
    EXPECT_EQ(error, c.error);
  }
}

// An atom inside 512 lists is accepted, whereas ReportsTheFirstError shows 513 refused. A
// successful read must also clear the message left by an earlier one.
TEST(LispReader, NestingLimitIsInclusive) {
  std::string error = "stale";
  const std::string text = std::string(512, '(') + "a" + std::string(512, ')');
  ASSERT_TRUE(LispReader::readOne(text, &error));
  EXPECT_EQ(error, "");
}

// On failure the count holds the forms completed before the error, so "(a) (b" leaves 1. Text
// without any form is valid here with a count of 0, although readOne refuses it. A quoted item
// such as 'b counts as one form.
TEST(LispReader, ReadAllCountsAndValidates) {
  std::size_t count = 99;
  std::string error = "stale";
  EXPECT_TRUE(LispReader::readAll("; nothing\n", &count, &error));
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(error, "");
  EXPECT_TRUE(LispReader::readAll("(a) 'b \"c\" 4", &count, &error));
  EXPECT_EQ(count, 4u);
  EXPECT_FALSE(LispReader::readAll("(a) (b", &count, &error));
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(error, "unterminated list");
}

TEST(LispReader, StringEscapes) {
  struct Case {
    const char* text;
    std::string value;
  };
  // An escape with no special meaning drops its backslash, so \q reads as q. A raw line break
  // inside the quotes is kept as it is.
  const Case cases[] = {
      {"\"a\\tb\"", "a\tb"},  {"\"a\\nb\"", "a\nb"}, {"\"a\\rb\"", "a\rb"}, {"\"a\\\"b\"", "a\"b"},
      {"\"a\\\\b\"", "a\\b"}, {"\"a\\qb\"", "aqb"},  {"\"a\nb\"", "a\nb"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<LispValue> value = LispReader::readOne(c.text);
    ASSERT_TRUE(value);
    ASSERT_EQ(value->kind(), LispKind::String);
    EXPECT_EQ(*value->textOrNull(), c.value);
  }
  // A backslash that ends the input is kept, and the string is still unterminated.
  LispReader reader("\"a\\", 3);
  // The length of 3 covers the opening quote, the letter and the backslash, so the escape has no
  // character to apply to.
  EXPECT_FALSE(reader.readForm(0));
  EXPECT_EQ(reader.error(), "unterminated string");
}

// Strings used to be printed without escapes, so a quote or backslash came back changed.
TEST(LispPrinter, StringsSurvivePrintThenRead) {
  // All 256 byte values, zero included, so the round trip must go by length and not stop at a
  // terminator.
  std::string everyByte;
  for (int b = 0; b < 256; ++b)
    everyByte.push_back(static_cast<char>(b));
  // The sample of a backslash followed by the letter n must not come back as a line break, which
  // would happen if the printer left the backslash unescaped.
  const std::string samples[] = {"",    "\"",    "\\",     "a\"b\\c", "\n\r\t",
                                 "\\n", "end\\", "\"\"\"", everyByte};
  for (const std::string& sample : samples) {
    SCOPED_TRACE(printLispValue(LispValue::makeString(sample)));
    const std::optional<LispValue> back =
        LispReader::readOne(printLispValue(LispValue::makeString(sample)));
    ASSERT_TRUE(back);
    EXPECT_TRUE(lispEqual(*back, LispValue::makeString(sample)));
  }
  EXPECT_EQ(printLispValue(LispValue::makeString("a\"b\\c\td")), "\"a\\\"b\\\\c\\td\"");
}

TEST(LispPrinter, NumbersRoundTripAndNonFinitePrintAsWords) {
  // The extremes matter here: 5e-324 is the smallest subnormal double and 1.7976931348623157e308
  // the largest finite one.
  const double samples[] = {
      0.0, -0.0, 1.0, 0.1, 1.0 / 3.0, 1e-300, 5e-324, 1.7976931348623157e308, -123456.789};
  for (const double sample : samples) {
    SCOPED_TRACE(sample);
    const std::optional<LispValue> back =
        LispReader::readOne(printLispValue(LispValue::makeReal(sample)));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->numberOr(1.0), sample);
  }
  // The loop can't see a lost sign because 0.0 == -0.0, so the printed text is compared instead.
  EXPECT_EQ(printLispValue(LispValue::makeReal(-0.0)), "-0");
  // This text reads back as the symbol INF, so only finite reals survive the round trip as
  // numbers.
  EXPECT_EQ(printLispValue(LispValue::makeReal(1.0 / 0.0)), "inf");
}

// Equality needs matching kinds before contents, so 1 and "1" differ. Reals compare by IEEE rules:
// the two zeros are equal and NaN differs even from itself.
TEST(LispValue, EqualityPointsFrameCodesAndSelectionSets) {
  const LispValue one = LispValue::makeReal(1);
  EXPECT_FALSE(lispEqual(one, LispValue::makeString("1")));
  EXPECT_FALSE(lispEqual(LispValue::makeSymbol("A"), LispValue::makeString("A")));
  EXPECT_TRUE(lispEqual(*LispReader::readOne("(1 2)"), *LispReader::readOne("(1 2)")));
  EXPECT_FALSE(lispEqual(*LispReader::readOne("(1 2)"), *LispReader::readOne("(1 2 3)")));
  EXPECT_TRUE(lispEqual(LispValue::makeReal(0.0), LispValue::makeReal(-0.0)));
  EXPECT_FALSE(lispEqual(LispValue::makeReal(NAN), LispValue::makeReal(NAN)));
  EXPECT_TRUE(lispEqual(LispValue(), LispValue()));

  // A point needs numbers in its first two items. A third item that is absent or not a number
  // gives z = 0, and items after the third are ignored.
  std::optional<LispPoint> p = LispValue::asPoint(*LispReader::readOne("(1 2)"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->z, 0.0);
  p = LispValue::asPoint(*LispReader::readOne("(1 2 \"z\")"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->x, 1.0);
  EXPECT_EQ(p->z, 0.0);
  p = LispValue::asPoint(*LispReader::readOne("(1 2 3 4)"));
  ASSERT_TRUE(p);
  EXPECT_EQ(p->z, 3.0);
  EXPECT_FALSE(LispValue::asPoint(*LispReader::readOne("(1)")));
  EXPECT_FALSE(LispValue::asPoint(*LispReader::readOne("(\"1\" 2)")));
  EXPECT_EQ(printLispValue(makeLispPoint(1, 2, 3)), "(1 2 3)");

  // The code is truncated toward zero and must land in 0 to 4: 4.9 gives 4 and -0.5 gives 0, while
  // 5 and -1 give no code.
  EXPECT_EQ(lispFrameCode(LispValue::makeReal(4.9)), 4);
  EXPECT_EQ(lispFrameCode(LispValue::makeReal(-0.5)), 0);
  EXPECT_FALSE(lispFrameCode(LispValue::makeReal(5)));
  EXPECT_FALSE(lispFrameCode(LispValue::makeReal(-1)));
  EXPECT_FALSE(lispFrameCode(LispValue::makeReal(NAN)));
  EXPECT_FALSE(lispFrameCode(LispValue::makeString("1")));

  // The token is recognised by a leading symbol, not a string. Lower case matches too, since the
  // reader has already uppercased it.
  EXPECT_TRUE(isSelectionSetToken(*LispReader::readOne("($KVSEL a b)")));
  EXPECT_TRUE(isSelectionSetToken(*LispReader::readOne("($kvsel)")));
  EXPECT_FALSE(isSelectionSetToken(*LispReader::readOne("(\"$KVSEL\" a)")));
  EXPECT_FALSE(isSelectionSetToken(*LispReader::readOne("()")));
}

TEST(LispValue, CopiesAreDeepAndMovesLeaveNil) {
  LispValue original = *LispReader::readOne("(1 (\"s\"))");
  // Writing through the copy must not reach the original, nested lists included.
  LispValue copy = original;
  (*copy.listOrNull())[0] = LispValue::makeReal(9);
  EXPECT_EQ(printLispValue(original), "(1 (\"s\"))");
  LispValue moved = std::move(original);
  EXPECT_EQ(printLispValue(moved), "(1 (\"s\"))");
  // LispValue promises nil after a move, which is stronger than the unspecified state that
  // standard types usually leave.
  EXPECT_TRUE(original.isNil());  // NOLINT(bugprone-use-after-move)
}

}  // namespace
}  // namespace kv
