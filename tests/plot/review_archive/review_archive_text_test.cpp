// The texts of a review archive: capture image names, CSV fields, HTML escapes and time stamps.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "plot/review_archive/review_archive_text.h"

namespace kv {
namespace {

// Checks the text functions on values alone, with tables of inputs and exact outputs and no files
// on disk. A count of UTC seconds goes into image names and time stamps, ids are read back out of
// names, and quoted CSV fields are split again to the value they came from. The tests share only
// this constant, so their order does not matter.
constexpr std::int64_t kCaptureTime = 1797377738;  // 2026-12-15T23:35:38Z

TEST(ReviewImageName, ZeroFillsTheCaptureIdToSixDigitsAndStampsTheUtcTime) {
  // Six digits is a minimum width: 42 is padded to 000042, while 1234567 keeps all seven digits.
  EXPECT_EQ(reviewCaptureImageName(42, 1234, kCaptureTime),
            "rev_20261215_233538_cap000042_entity1234.png");
  EXPECT_EQ(reviewCaptureImageName(1234567, 9, kCaptureTime),
            "rev_20261215_233538_cap1234567_entity9.png");
  EXPECT_EQ(reviewCaptureImageName(1, 1, 0), "rev_19700101_000000_cap000001_entity1.png");
}

TEST(ReviewImageName, CaptureIdComesFromTheDigitsAfterTheFirstCapMarker) {
  // 0 stands for "no id". The largest 64-bit value is still read, and one more gives 0 instead of
  // wrapping round.
  const struct {
    const char* name;
    std::uint64_t id;
  } cases[] = {
      {"rev_20261215_233538_cap0012_entity9.png", 12},
      {"rev_20261215_233538_cap000042_entity1234.png", 42},
      {"a_capture_cap5.png", 0},  // "_capture" is the first "_cap"
      {"x_cap18446744073709551615.png", 18446744073709551615u},
      {"x_cap18446744073709551616.png", 0},
      {"_cap", 0},
      {"_c1", 0},
      {"notes.png", 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(captureIdFromFileName(c.name), c.id);
  }
}

TEST(ReviewImageName, ImagesAreKnownByTheirExtensionWithoutCase) {
  for (const char* name : {"a.png", "a.PNG", "b.webp", "c.Jpg", "d.jpeg"})
    EXPECT_TRUE(isReviewImageFile(name)) << name;
  // Only the last extension counts, so "a.png.tmp" is no image, and "png" without a dot has no
  // extension at all.
  for (const char* name : {"manifest.csv", "index.html", "png", "a.png.tmp", "a.gif"})
    EXPECT_FALSE(isReviewImageFile(name)) << name;
}

TEST(ReviewCsv, FieldsAreQuotedOnlyForCommaQuoteAndLineBreaks) {
  const struct {
    const char* value;
    const char* field;
  } cases[] = {
      {"site.kvbin", "site.kvbin"},
      {"a,b.kvbin", "\"a,b.kvbin\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"a\rb", "\"a\rb\""},
      {"a\nb", "\"a\nb\""},
      {"=1+2", "=1+2"},
      {"", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(csvField(c.value), c.field);
    // The splitter takes a single line, so the round trip is checked only for values without a
    // line break.
    if (std::string(c.value).find_first_of("\r\n") == std::string::npos) {
      EXPECT_EQ(splitCsvLine(csvField(c.value)), std::vector<std::string>{c.value});
    }
  }
}

TEST(ReviewCsv, SplittingFollowsTheQuoteRules) {
  const struct {
    const char* line;
    std::vector<std::string> fields;
  } cases[] = {
      {"", {""}},
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {"\"a,b\",c", {"a,b", "c"}},
      {"\"a\"\"b\"", {"a\"b"}},
      {"x\"y,z", {"x\"y", "z"}},  // a quote inside a field is an ordinary character
      {"\"open, never closed", {"open, never closed"}},
      {"\"a\"b,c", {"ab", "c"}},  // text after the closing quote joins the field
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EXPECT_EQ(splitCsvLine(c.line), c.fields);
  }
  // Starts with four old entries to show that the limited form replaces them and also shrinks the
  // vector to the two fields asked for.
  std::vector<std::string> bounded{"left", "over", "from", "before"};
  splitCsvLine("a,\"b\",c,d", 2, bounded);
  EXPECT_EQ(bounded, (std::vector<std::string>{"a", "b"}));
}

TEST(ReviewHtml, EscapesTheFiveMarkupCharactersOnly) {
  // The two bytes of the accented letter pass through unchanged, so UTF-8 text survives the
  // escaping.
  EXPECT_EQ(htmlEscape("<a href=\"x\">Tom's & co</a> \xC3\xA9"),
            "&lt;a href=&quot;x&quot;&gt;Tom&#39;s &amp; co&lt;/a&gt; \xC3\xA9");
}

TEST(ReviewTime, FormatsUtcAndFallsBackToSecondsOutsideFourDigitYears) {
  EXPECT_EQ(formatUtcTimestamp(kCaptureTime), "2026-12-15T23:35:38Z");
  EXPECT_EQ(formatUtcTimestamp(0), "1970-01-01T00:00:00Z");
  // This is the last second that fits a four-digit year. One second later, and for times before
  // 1970, the plain number is written instead.
  EXPECT_EQ(formatUtcTimestamp(253402300799), "9999-12-31T23:59:59Z");
  EXPECT_EQ(formatUtcTimestamp(253402300800), "253402300800");
  EXPECT_EQ(formatUtcTimestamp(-1), "-1");
}

}  // namespace
}  // namespace kv
