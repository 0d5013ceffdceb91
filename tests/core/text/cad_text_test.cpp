// Percent codes, caret pairs, "\U+" escapes and MTEXT stripping of CAD text.
#include "core/text/cad_text.h"

#include <gtest/gtest.h>

#include <string>

namespace kv {
namespace {

// The texts are std::string, not char pointers, so a case can hold a NUL byte and be joined from
// the constants below. The name only labels a failure.
struct Case {
  const char* name;
  std::string input;
  std::string expected;
};

// UTF-8 for U+2300, U+00B0 and U+00B1. Joining them with + also ends the hex escape: in a single
// literal, a following "25" would be read as more hex digits.
const std::string kDiameter = "\xE2\x8C\x80";
const std::string kDegree = "\xC2\xB0";
const std::string kPlusMinus = "\xC2\xB1";

// Codes are taken from left to right. In "%%%%%d" the first three signs form one code and "%%d" is
// left to become the degree sign; in "%%%%d" only "%d" is left, which is no code.
TEST(ExpandPercentCodes, ReplacesTheThreeCharacterCodesAndKeepsTheOthersAsWritten) {
  const Case cases[] = {
      {"empty", "", ""},
      {"one byte", "%", "%"},
      {"no codes", "plain text", "plain text"},
      {"diameter lower", "%%c25", kDiameter + "25"},
      {"diameter upper", "%%C", kDiameter},
      {"degree", "90%%d", "90" + kDegree},
      {"degree upper", "%%D", kDegree},
      {"plus-minus", "%%p0.1", kPlusMinus + "0.1"},
      {"plus-minus upper", "%%P", kPlusMinus},
      {"pair alone", "%%", "%%"},
      {"pair at end", "100%%", "100%%"},
      {"underline code kept", "%%uA", "%%uA"},
      {"underline upper kept", "%%UMASTER BEDROOM", "%%UMASTER BEDROOM"},
      {"overline code kept", "%%o", "%%o"},
      {"strike-through code kept", "%%K", "%%K"},
      {"number code kept", "%%123", "%%123"},
      {"three percent", "%%%", "%%%"},
      // "%%%" is a code of its own: the letter after it is a letter.
      {"three percent then d", "%%%d", "%%%d"},
      {"four percent then d", "%%%%d", "%%%%d"},
      {"five percent then d", "%%%%%d", "%%%" + kDegree},
      {"toggle then code", "%%u%%c5", "%%u" + kDiameter + "5"},
      {"codes back to back", "%%c%%d%%p", kDiameter + kDegree + kPlusMinus},
      {"high bytes copied", "\xFF%%d\x80", "\xFF" + kDegree + "\x80"},
      {"embedded NUL", std::string("a\0%%d", 5), std::string("a\0", 2) + kDegree},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(expandPercentCodes(c.input), c.expected);
  }
}

// A number code takes exactly three decimal digits as a code point: "%%0651" is 65, so "A",
// followed by a plain "1", and "%%960" is U+03C0, two bytes in UTF-8. The control characters tried
// here, 0, 10 and 127, stay as written.
TEST(DrawnPercentCodes, DrawsEveryCodeAsItsCharacterAndTheLineTogglesAsNothing) {
  const Case cases[] = {
      {"empty", "", ""},
      {"no codes", "plain 100%", "plain 100%"},
      {"underline upper", "%%UMASTER BEDROOM", "MASTER BEDROOM"},
      {"underline on and off", "a%%ub%%uc", "abc"},
      {"overline and strike-through", "%%oX%%O %%kY%%K", "X Y"},
      {"toggle alone", "%%u", ""},
      {"three percent", "50%%%", "50%"},
      {"three percent then d", "%%%d", "%d"},
      {"four percent then d", "%%%%d", "%%d"},
      {"five percent then d", "%%%%%d", "%" + kDegree},
      {"six percent", "%%%%%%", "%%"},
      {"number", "%%065%%066", "AB"},
      {"number of a degree sign", "%%176", kDegree},
      {"number above one byte", "%%960", "\xCF\x80"},
      {"number takes three digits", "%%0651", "A1"},
      {"two digits are no number", "%%65x", "%%65x"},
      {"control character stays", "%%010", "%%010"},
      {"zero stays", "%%000", "%%000"},
      {"delete stays", "%%127", "%%127"},
      {"character codes", "%%c%%D%%p", kDiameter + kDegree + kPlusMinus},
      {"unknown letter stays", "%%x", "%%x"},
      {"pair at end", "100%%", "100%%"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(drawnPercentCodes(c.input), c.expected);
    // The stored form expands once for good and draws as the text it came from.
    const std::string stored = expandPercentCodes(c.input);
    EXPECT_EQ(expandPercentCodes(stored), stored);
    // For "%%%%%d" the stored form is "%%%" and the degree sign. Drawing that gives "%" and the
    // degree sign, just as drawing the input does.
    EXPECT_EQ(drawnPercentCodes(stored), c.expected);
  }
}

TEST(DrawnCadText, ResolvesEscapesFormattingAndCodesForEitherKind) {
  // The escapes are decoded first, giving "%%u%%%"; then the toggle draws as nothing and the three
  // signs as one.
  EXPECT_EQ(drawnCadText("\\U+0025\\U+0025u%%%", false), "%");
  EXPECT_EQ(drawnCadText("{\\L%%UMASTER}\\PBED", true), "MASTER\nBED");
  // A TEXT's backslashes are letters.
  EXPECT_EQ(drawnCadText("{\\H2;x}%%o", false), "{\\H2;x}");
  // stripMTextFormatting alone leaves a surrogate pair as written, so for MTEXT too the pair has
  // to be joined outside it. The flag chooses whether formatting is stripped, not whether escapes
  // are decoded.
  EXPECT_EQ(drawnCadText("\\U+D83D\\U+DE00%%k", true), "\xF0\x9F\x98\x80");
}

// A caret code is the character's value less 64: "I" is 73 and gives 9, the tab, and "_" is 95 and
// gives 31. A caret before a caret is such a code too (94 gives 30), so a literal caret is written
// with a blank after it.
TEST(DecodeDxfCaretPairs, GivesTheControlCharactersAndCaretsTheyStandFor) {
  const Case cases[] = {
      {"tab", "a^Ib", "a\tb"},
      {"line feed", "^J", "\n"},
      {"caret and blank", "x^ y", "x^y"},
      {"last code", "^_", "\x1F"},
      {"caret before caret", "^^", "\x1E"},
      {"NUL dropped", "a^@b", "ab"},
      {"caret before a lower-case letter stays", "^i", "^i"},
      {"caret before a digit stays", "^1", "^1"},
      {"caret at the end stays", "a^", "a^"},
      {"pairs back to back", "^I^I^ ", "\t\t^"},
      {"high bytes copied", "\xC3\xA9^I", "\xC3\xA9\t"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeDxfCaretPairs(c.input), c.expected);
  }
}

// A pair joins into one code point: D83D and DE00 give 0x10000 + (0x3D << 10) + 0x200 = 0x1F600,
// four bytes in UTF-8. A surrogate without its partner is copied as text, and reading resumes
// right after it, so a valid escape that follows is still decoded.
TEST(DecodeUnicodeEscapes, DecodesValidEscapesAndCopiesBrokenOnes) {
  const Case cases[] = {
      {"ascii", "\\U+0041", "A"},
      {"two bytes", "\\U+00E9", "\xC3\xA9"},
      {"three bytes lower-case digits", "\\U+ac00", "\xEA\xB0\x80"},
      {"max of basic plane", "\\U+FFFF", "\xEF\xBF\xBF"},
      {"surrogate pair", "\\U+D83D\\U+DE00", "\xF0\x9F\x98\x80"},
      {"surrogate pair in text", "a\\U+D83D\\U+DE00b",
       "a\xF0\x9F\x98\x80"
       "b"},
      {"lower-case u", "\\u+00E9", "\\u+00E9"},
      {"bad digit", "\\U+00G9", "\\U+00G9"},
      {"zero", "\\U+0000", "\\U+0000"},
      {"too short", "\\U+00E", "\\U+00E"},
      {"no plus", "\\U00E9x", "\\U00E9x"},
      {"lone high", "\\U+D83D", "\\U+D83D"},
      {"lone low", "\\U+DE00", "\\U+DE00"},
      {"high then non-surrogate", "\\U+D83D\\U+0041", "\\U+D83DA"},
      {"high then high", "\\U+D83D\\U+D83D", "\\U+D83D\\U+D83D"},
      {"broken escape followed by a good one", "\\U+12\\U+0042", "\\U+12B"},
      {"percent codes untouched", "%%d", "%%d"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decodeUnicodeEscapes(c.input), c.expected);
  }
}

// The order shows in the first line: the escapes become "%%d", and only then is there a percent
// code to expand. Expanding first would leave "%%d" in the result.
TEST(NormalizeCadText, DecodesEscapesBeforePercentCodes) {
  EXPECT_EQ(normalizeCadText("\\U+0025\\U+0025d"), kDegree);
  EXPECT_EQ(normalizeCadText("%%c\\U+00E9"), kDiameter + "\xC3\xA9");
  EXPECT_EQ(normalizeCadText("\\U+0000%%x"), "\\U+0000%%x");
}

// Number codes end at a semicolon or, without one, after the number and an "x" directly behind it:
// "\\H2.5xbig" leaves "big". A font name has no such end, so without a semicolon it is kept as
// text. An unfinished stack is kept too, though its letter comes out as a capital. Unlike
// decodeUnicodeEscapes, this function leaves surrogate pairs as written.
TEST(StripMTextFormatting, HandlesEveryCodeFamily) {
  const Case cases[] = {
      {"font and braces", "{\\fArial|b1;Hello}\\Pworld", "Hello\nworld"},
      {"number without semicolon ends with its number", "\\H2.5xbig", "big"},
      {"colour without semicolon keeps the text after it",
       "{\\C1invidunt} mag{\\C3na}\\P\\pxqc;Lorem", "invidunt magna\nLorem"},
      {"signed number", "\\T-0.5;x\\Q+15y", "xy"},
      {"font name without semicolon kept", "\\fArial", "\\fArial"},
      {"number code without a number kept", "\\Hbig", "\\Hbig"},
      {"argument reaches first semicolon", "\\C1;red\\W0.8;wide", "redwide"},
      {"lower-case p takes an argument", "\\pxqc;centred", "centred"},
      {"stack with caret", "\\S3^4;", "3/4"},
      {"stack with hash", "\\S1#2;", "1/2"},
      {"stack with slash", "\\S1/2;", "1/2"},
      {"stack without semicolon", "\\s1#2", "\\S1#2"},
      {"toggles dropped", "\\Lunder\\l \\Oover\\o \\Kstrike\\k", "under over strike"},
      {"line breaks", "a\\Xb\\Pc", "a\nb\nc"},
      {"a column break starts a line too", "a\\Nb", "a\nb"},
      {"lower-case x kept", "a\\xb", "a\\xb"},
      {"non-breaking space", "a\\~b", "a b"},
      {"escaped backslash", "\\\\", "\\"},
      {"escaped braces", "\\{x\\}", "{x}"},
      {"unknown code", "\\J", "\\J"},
      {"lower-case u kept", "\\u+00E9", "\\u+00E9"},
      {"trailing backslash", "end\\", "end\\"},
      {"unicode escape", "\\U+00E9", "\xC3\xA9"},
      {"unicode zero kept", "\\U+0000", "\\U+0000"},
      {"unicode short kept", "\\U+00", "\\U+00"},
      {"surrogates refused", "\\U+D83D\\U+DE00", "\\U+D83D\\U+DE00"},
      {"high byte after backslash", "\\\xC3\xA9", "\\\xC3\xA9"},
      {"percent codes last", "{\\H2;%%c}10", kDiameter + "10"},
      {"percent code split by a toggle", "%%\\Lc", kDiameter},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Percent codes are expanded after the formatting is gone, so "%%\\Lc" first becomes "%%c" and
    // then the diameter sign.
    EXPECT_EQ(stripMTextFormatting(c.input), c.expected);
  }
}

}  // namespace
}  // namespace kv
