// Strict UTF-8 decoding into display-font runs, and display text preparation.
#include "text/display_text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv {
namespace {

// Feeds byte strings to decodeUtf8CodePoints and prepareDisplayText and compares the runs that
// come back. A run is a stretch of text for one font class, with its UTF-8 bytes and its start and
// length in UTF-16 units, so each run should start where the one before it ended. The decoder is
// tested first, on bad bytes, on length limits and on a text spanning the code space. The
// preparation tests then build on it, with drawing codes expanded before the text is split. The
// short names and sample characters below serve both groups.
constexpr auto kPrimary = DisplayFontClass::Primary;
constexpr auto kOsifont = DisplayFontClass::Osifont;
constexpr auto kMissing = DisplayFontClass::Missing;

const std::string kDiameter = "\xE2\x8C\x80";      // U+2300, osifont only
const std::string kAcute = "\xCC\x81";             // U+0301, osifont only, a joining mark
const std::string kGrinning = "\xF0\x9F\x98\x80";  // U+1F600, in neither font
const std::string kJoiner = "\xE2\x80\x8D";        // U+200D, in neither font, a joining mark

// The tables below fill this by position: {kOsifont, kDiameter, 2, 1} is three bytes of UTF-8 that
// start at UTF-16 unit 2 and take one unit.
struct ExpectedRun {
  DisplayFontClass font;
  std::string utf8;
  std::uint64_t utf16Start;
  std::uint64_t utf16Length;
};

void expectRuns(const std::vector<DisplayTextRun>& runs, const std::vector<ExpectedRun>& want) {
  // A size mismatch leaves only this helper, before runs and want are indexed together; the
  // calling test carries on.
  ASSERT_EQ(runs.size(), want.size());
  for (std::size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE("run " + std::to_string(i));
    EXPECT_EQ(runs[i].font, want[i].font);
    EXPECT_EQ(runs[i].utf8, want[i].utf8);
    EXPECT_EQ(runs[i].utf16Start, want[i].utf16Start);
    EXPECT_EQ(runs[i].utf16Length, want[i].utf16Length);
  }
}

TEST(DecodeUtf8CodePoints, RejectsMalformedSequencesAndClearsRuns) {
  // The overlong rows spell a value in more bytes than it needs: C0 80 would be U+0000 and F0 8F
  // BF BF would be U+FFFF. F4 90 80 80 would be 0x110000, one past the last code point. In the row
  // with C3 the literal is split because the hex escape would otherwise take the A as another
  // digit.
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"overlong two bytes", "\xC0\x80"},
      {"overlong C1", "\xC1\xBF"},
      {"overlong three bytes", "\xE0\x80\x80"},
      {"overlong four bytes", "\xF0\x8F\xBF\xBF"},
      {"surrogate", "\xED\xA0\x80"},
      {"low surrogate", "\xED\xBF\xBF"},
      {"above U+10FFFF", "\xF4\x90\x80\x80"},
      {"lead F5", "\xF5\x80\x80\x80"},
      {"lead FF", "\xFF"},
      {"lone continuation", "\x80"},
      {"cut at the end", "ab\xE2\x8C"},
      {"lead without continuation",
       "\xC3"
       "A"},
      {"bad byte late in the text", "valid text \xE2\x28\xA1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starts with two stale runs, so the check for an empty result shows that a failed decode
    // clears them.
    std::vector<DisplayTextRun> runs(2);
    EXPECT_FALSE(decodeUtf8CodePoints(c.bytes, runs));
    EXPECT_TRUE(runs.empty());
  }
}

TEST(DecodeUtf8CodePoints, AcceptsTheLargestValuesOfEachLength) {
  // In order U+007F, U+07FF, U+FFFF and U+10FFFF, then U+E000, the first value after the
  // surrogates.
  const std::string cases[] = {"\x7F", "\xDF\xBF", "\xEF\xBF\xBF", "\xF4\x8F\xBF\xBF",
                               "\xEE\x80\x80"};
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    std::vector<DisplayTextRun> runs;
    ASSERT_TRUE(decodeUtf8CodePoints(bytes, runs));
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].utf8, bytes);
  }
}

// The basic and first supplementary planes whole and a sample of the rest, in one text: the runs
// rebuild the text, their UTF-16 offsets chain, and each code point sits in a run of its own
// class unless it is a covered joining mark.
TEST(DecodeUtf8CodePoints, RunsRebuildTheTextInOrder) {
  std::string text;
  std::vector<std::uint32_t> codePoints;
  std::uint64_t expectedUtf16 = 0;
  for (std::uint32_t cp = 0; cp <= 0x10FFFF; ++cp) {
    // Surrogates have no valid UTF-8 form, and one of them would make the whole text fail to
    // decode.
    if (cp >= 0xD800 && cp <= 0xDFFF) continue;
    // From 0x20000 on only multiples of 61 are kept, plus the very last code point so that the
    // upper limit is still covered.
    if (cp >= 0x20000 && cp % 61 != 0 && cp != 0x10FFFF) continue;
    codePoints.push_back(cp);
    expectedUtf16 += cp > 0xFFFF ? 2 : 1;
    // Encodes by hand, so that the expected bytes do not depend on the code under test. U+2300
    // takes the three-byte branch and gives E2 8C 80.
    if (cp < 0x80) {
      text.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      text.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      text.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      text.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      text.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      text.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  std::vector<DisplayTextRun> runs;
  ASSERT_TRUE(decodeUtf8CodePoints(text, runs));

  std::string joined;
  std::uint64_t utf16 = 0;
  std::size_t next = 0;  // index into codePoints
  for (const DisplayTextRun& run : runs) {
    ASSERT_EQ(run.utf16Start, utf16);
    ASSERT_FALSE(run.utf8.empty());
    joined += run.utf8;
    std::uint64_t runUtf16 = 0;
    // next runs on from one run to the next and is not reset, while pos counts bytes within the
    // current run and moves by the encoded length of each code point.
    for (std::size_t pos = 0; pos < run.utf8.size(); ++next) {
      const std::uint32_t cp = codePoints[next];
      pos += cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4;
      runUtf16 += cp > 0xFFFF ? 2 : 1;
      const DisplayFontClass own = displayFontClass(cp);
      const bool mark = (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x1AB0 && cp <= 0x1AFF) ||
                        (cp >= 0x1DC0 && cp <= 0x1DFF) || (cp >= 0x20D0 && cp <= 0x20FF) ||
                        (cp >= 0xFE00 && cp <= 0xFE0F) || (cp >= 0xFE20 && cp <= 0xFE2F) ||
                        cp == 0x200D;
      // A code point may differ in class from its run only as a mark that some font covers. U+0301
      // may sit in a primary run after a letter, but U+200D, which neither font has, may not.
      if (own != run.font) {
        ASSERT_TRUE(mark && own != kMissing && pos > 0) << cp;
      }
    }
    ASSERT_EQ(run.utf16Length, runUtf16);
    utf16 += runUtf16;
  }
  EXPECT_EQ(joined, text);
  // Shows that the walk over the runs used up the whole list, with no code point dropped or
  // counted twice.
  EXPECT_EQ(next, codePoints.size());
  EXPECT_EQ(utf16, expectedUtf16);
}

// Every two-byte text, checked against the rule: ASCII, or a lead C2-DF with one continuation.
TEST(DecodeUtf8CodePoints, AgreesWithTheRuleOnEveryTwoByteText) {
  std::vector<DisplayTextRun> runs;
  for (int a = 0; a < 256; ++a) {
    for (int b = 0; b < 256; ++b) {
      // The braces build a string of exactly two characters, so a zero byte is part of the text
      // and does not end it.
      const std::string text{static_cast<char>(a), static_cast<char>(b)};
      // Leads C0 and C1 are left out because they could only spell values below 0x80. The rule
      // accepts 128 * 128 + 30 * 64 = 18304 of the 65536 texts.
      const bool expected =
          (a < 0x80 && b < 0x80) || (a >= 0xC2 && a <= 0xDF && (b & 0xC0) == 0x80);
      ASSERT_EQ(decodeUtf8CodePoints(text, runs), expected) << a << " " << b;
    }
  }
}

TEST(DecodeUtf8CodePoints, EmptyTextGivesNoRuns) {
  // Begins with one stale run, so success on empty text must clear the output too.
  std::vector<DisplayTextRun> runs(1);
  EXPECT_TRUE(decodeUtf8CodePoints("", runs));
  EXPECT_TRUE(runs.empty());
}

TEST(DecodeUtf8CodePoints, SplitsRunsByFontWithUtf16Offsets) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<ExpectedRun> runs;
  };
  // Offsets count UTF-16 units, not bytes or code points: in the astral row the runs start at 0,
  // 1, 3 and 4 because U+1F600 takes two units. Both coverage tables begin with 0x20 to 0x7E, so
  // coverage alone does not settle the class of a backslash, and its row expects three runs.
  const std::vector<Case> cases = {
      {"latin then diameter",
       "Ab" + kDiameter,
       {{kPrimary, "Ab", 0, 2}, {kOsifont, kDiameter, 2, 1}}},
      {"mark joins the run before it", "e" + kAcute, {{kPrimary, "e" + kAcute, 0, 2}}},
      {"mark at the start opens a run",
       kAcute + "e",
       {{kOsifont, kAcute, 0, 1}, {kPrimary, "e", 1, 1}}},
      {"astral code point counts two",
       "A" + kGrinning + "B" + kDiameter,
       {{kPrimary, "A", 0, 1},
        {kMissing, kGrinning, 1, 2},
        {kPrimary, "B", 3, 1},
        {kOsifont, kDiameter, 4, 1}}},
      {"covered mark joins a missing run",
       kGrinning + kAcute,
       {{kMissing, kGrinning + kAcute, 0, 3}}},
      {"uncovered joiner does not join",
       "a" + kJoiner + "b",
       {{kPrimary, "a", 0, 1}, {kMissing, kJoiner, 1, 1}, {kPrimary, "b", 2, 1}}},
      {"a backslash is drawn by the drafting font, not as a won sign",
       "C:\\dwg",
       {{kPrimary, "C:", 0, 2}, {kOsifont, "\\", 2, 1}, {kPrimary, "dwg", 3, 3}}},
      {"hangul and symbols in one run",
       "\xEA\xB0\x80\xC2\xB0",
       {{kPrimary, "\xEA\xB0\x80\xC2\xB0", 0, 2}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<DisplayTextRun> runs;
    ASSERT_TRUE(decodeUtf8CodePoints(c.text, runs));
    expectRuns(runs, c.runs);
  }
}

TEST(PrepareDisplayText, ExpandsCodesBeforeSplitting) {
  // Reads as %%% for a percent sign, %%d for the degree sign and %%u, which leaves no text behind.
  const DisplayText percent = prepareDisplayText("%%%%%d%%u", false);
  EXPECT_TRUE(percent.valid);
  EXPECT_EQ(percent.text, "%\xC2\xB0");
  expectRuns(percent.runs, {{kPrimary, "%\xC2\xB0", 0, 2}});
  EXPECT_EQ(percent.missingCodePoints, 0u);

  const DisplayText diameter = prepareDisplayText("%%c25", false);
  EXPECT_TRUE(diameter.valid);
  EXPECT_EQ(diameter.text, kDiameter + "25");
  expectRuns(diameter.runs, {{kOsifont, kDiameter, 0, 1}, {kPrimary, "25", 1, 2}});
}

TEST(PrepareDisplayText, PairsSurrogateEscapesAndCountsMissingCodePoints) {
  // The two escapes are halves of one code point: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. It
  // counts as one missing code point though it takes two UTF-16 units.
  const DisplayText single = prepareDisplayText("\\U+D83D\\U+DE00", false);
  EXPECT_TRUE(single.valid);
  EXPECT_EQ(single.text, kGrinning);
  expectRuns(single.runs, {{kMissing, kGrinning, 0, 2}});
  EXPECT_EQ(single.missingCodePoints, 1u);

  // A covered mark joined to a missing run counts as a missing code point of that run.
  const DisplayText joined = prepareDisplayText(kGrinning + kAcute + "x" + kGrinning, false);
  // Two from the first run, the face and its mark, and one from the last; the x between them is
  // covered.
  EXPECT_EQ(joined.missingCodePoints, 3u);
}

TEST(PrepareDisplayText, MTextIsStrippedThenDecodedAgain) {
  // The MTEXT pass refuses surrogates; the second pass pairs them.
  const DisplayText text = prepareDisplayText("{\\fArial|b1;\\S1#2;}\\U+D83D\\U+DE00", true);
  EXPECT_TRUE(text.valid);
  // The font code and the braces are gone and the stack 1#2 has become 1/2.
  EXPECT_EQ(text.text, "1/2" + kGrinning);
  expectRuns(text.runs, {{kPrimary, "1/2", 0, 3}, {kMissing, kGrinning, 3, 2}});

  // With false the MTEXT pass does not run, so braces and format codes stay as ordinary
  // characters.
  const DisplayText plain = prepareDisplayText("{\\H2;x}", false);
  EXPECT_EQ(plain.text, "{\\H2;x}");
}

TEST(PrepareDisplayText, MalformedTextIsKeptButMarkedInvalid) {
  // The last input has a valid but uncovered character after the bad byte; with no runs made, it
  // must not be counted as missing.
  const std::string cases[] = {std::string("\xC0\x80"), std::string("\xED\xA0\x80"),
                               "%%d\xFF" + kGrinning};
  for (const std::string& input : cases) {
    SCOPED_TRACE(input);
    const DisplayText result = prepareDisplayText(input, false);
    EXPECT_FALSE(result.valid);
    EXPECT_TRUE(result.runs.empty());
    EXPECT_EQ(result.missingCodePoints, 0u);
    EXPECT_FALSE(result.text.empty());
  }
  EXPECT_EQ(prepareDisplayText("\xC0\x80", false).text, "\xC0\x80");
  // Codes are still expanded in malformed text: %%d becomes C2 B0 while the stray FF stays as it
  // was.
  EXPECT_EQ(prepareDisplayText("%%d\xFF", true).text, "\xC2\xB0\xFF");
}

}  // namespace
}  // namespace kv
