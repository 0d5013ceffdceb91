// A line shaped without a layout gives the layout's runs bit for bit (fonts, glyphs, advances,
// offsets, origins), and leaves to the layout every text that needs its lines.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text/private_font_collection.h"
#include "platform/text/text_layout.h"

namespace kv::platform {
namespace {

constexpr double kShapedEm = 64.0;

// Compares bytes because == would accept -0.0 for 0.0 and reject equal NaNs. The empty case is
// settled first, as data() may then be null, which memcmp does not allow.
template <typename T>
bool sameFloatBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// The runs of a layout, in its order.
std::vector<GlyphRun> runsOf(const TextLayout& layout) {
  std::vector<GlyphRun> runs;
  layout.forEachGlyphRun([&](const GlyphRun& run) { runs.push_back(run); });
  return runs;
}

void expectSameRuns(const std::vector<GlyphRun>& shaped, const std::vector<GlyphRun>& laidOut) {
  // A differing count ends this helper here, before the loop could index past the shorter list.
  ASSERT_EQ(shaped.size(), laidOut.size());
  for (std::size_t i = 0; i < shaped.size(); ++i) {
    SCOPED_TRACE(i);
    const GlyphRun& a = shaped[i];
    const GlyphRun& b = laidOut[i];
    // Compares the font objects themselves, so two separate objects for the same face would not
    // pass.
    EXPECT_EQ(a.font.get(), b.font.get());
    EXPECT_EQ(a.emSize, b.emSize);
    EXPECT_EQ(a.glyphs, b.glyphs);
    EXPECT_TRUE(sameFloatBits(a.advances, b.advances));
    EXPECT_TRUE(sameFloatBits(a.offsets, b.offsets));
    EXPECT_EQ(a.sideways, b.sideways);
    EXPECT_EQ(a.bidiLevel, b.bidiLevel);
    EXPECT_EQ(a.originX, b.originX);
    EXPECT_EQ(a.originY, b.originY);
  }
}

class LineShaperTest : public ::testing::Test {
 protected:
  // Loads both fonts and fills the spec the tests share. A failed assertion here keeps the test
  // body from running with a null collection.
  void SetUp() override {
    fonts_ = PrivateFontCollection::create(
        {KV_TEST_FONT_DIR "/NanumGothic.ttf", KV_TEST_FONT_DIR "/osifont-lgpl3fe.ttf"});
    ASSERT_NE(fonts_, nullptr);
    spec_.family = "NanumGothic";
    spec_.emSize = kShapedEm;
    spec_.language = "ko-kr";
  }

  std::unique_ptr<PrivateFontCollection> fonts_;
  TextLayoutSpec spec_;
};

// Each symbol's bytes in the text in osifont, as the screen's text cache asks for them.
std::vector<FamilyRange> osifontRanges(std::string_view text,
                                       const std::vector<std::string_view>& symbols) {
  std::vector<FamilyRange> ranges;
  for (const std::string_view symbol : symbols) {
    // Offsets and lengths are in UTF-8 bytes. In "평면도 12 Room-84 ⌀26°" the symbols give {21, 3}
    // and {26, 2}. Ranges follow the order of the symbols first and their place in the text
    // second.
    for (std::size_t at = text.find(symbol); at != std::string_view::npos;
         at = text.find(symbol, at + symbol.size()))
      ranges.push_back({at, symbol.size(), "osifont"});
  }
  return ranges;
}

TEST_F(LineShaperTest, GivesTheLayoutsRunsOfEveryLineItTakes) {
  // Forty repeated pieces of Hangul, digits and Latin make one line with many changes of script
  // and no line break.
  const std::string longText = [] {
    std::string text;
    for (int i = 0; i < 40; ++i)
      text += "평면도 " + std::to_string(i * 37) + " Room-" + std::to_string(i) + " ";
    return text;
  }();
  const struct {
    const char* name;
    std::string text;
    // Symbols to set in osifont. When empty, no range is passed and the family of the spec applies
    // to the whole text.
    std::vector<std::string_view> osifont;
  } cases[] = {
      {"empty", "", {}},
      {"one letter", "A", {}},
      {"kerned capitals", "AVATAR Wo. To", {}},
      {"Hangul, Latin and osifont symbols", "평면도 12 Room-84 ⌀26°", {"⌀", "°"}},
      {"symbols without their font", "⌀26° ±0.5", {}},
      {"spaces at both ends", "   WALL A-1   ", {}},
      {"only spaces", "    ", {}},
      {"digits only", "1234.50", {}},
      {"a combining accent", "Cafe\xCC\x81 e\xCC\x81t\xC3\xA9", {}},
      {"a code point no font has",
       "A\xF0\x9F\x98\x80"
       "B",
       {}},
      {"a script no font has", "\xE0\xA4\x95\xE0\xA5\x8D\xE0\xA4\xB7 ok", {}},
      {"joiners and a soft hyphen",
       "a\xE2\x80\x8D"
       "b co\xC2\xAD"
       "op",
       {}},
      {"Greek and Cyrillic", "Ωmega Жук", {}},
      {"osifont over the whole text", "⌀⌀⌀", {"⌀"}},
      {"a long line", longText, {}},
  };
  // One shaper takes all the cases in turn, so anything it carried over from an earlier line would
  // show up as a difference.
  const LineShaper shaper(*fonts_, spec_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<FamilyRange> ranges = osifontRanges(c.text, c.osifont);
    // Layout and shaper get the same fonts, spec and ranges, which makes the layout the reference
    // for the comparison below.
    const std::unique_ptr<TextLayout> layout = TextLayout::create(*fonts_, c.text, spec_, ranges);
    ASSERT_NE(layout, nullptr);
    const std::optional<std::vector<GlyphRun>> shaped = shaper.shape(c.text, ranges);
    // An empty optional would mean the text was left to the layout. Even the empty string must be
    // taken, with whatever runs the layout gives for it.
    ASSERT_TRUE(shaped.has_value());
    expectSameRuns(*shaped, runsOf(*layout));
  }
}

// What only a layout places: lines after the first, tabs, other control characters, text
// running right to left; and what create refuses.
TEST_F(LineShaperTest, LeavesTextThatNeedsALayoutToIt) {
  // Some literals are split after a hex escape because the escape would swallow a following hex
  // digit: "\x01b" is the single byte 0x1B, not 0x01 and a b. In the last case C3 opens a two-byte
  // sequence that "(" cannot finish.
  const struct {
    const char* name;
    std::string text;
  } cases[] = {
      {"a line break", "a\nb"},
      {"a carriage return", "a\rb"},
      {"a tab", "a\tb"},
      {"another control character", std::string("a\x01") + "b"},
      {"a line separator",
       "a\xE2\x80\xA8"
       "b"},
      {"a paragraph separator",
       "a\xE2\x80\xA9"
       "b"},
      {"a next-line control",
       "a\xC2\x85"
       "b"},
      {"right to left", "\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
      {"right to left after left to right", "WALL \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D"},
      {"not UTF-8", "\xC3("},
  };
  const LineShaper shaper(*fonts_, spec_);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(shaper.shape(c.text, {}), std::nullopt);
  }
  // The range covers bytes 2 to 7 of a text of three bytes. Both ways refuse it, the shaper with
  // an empty optional and create with a null pointer.
  const std::vector<FamilyRange> outside{{2, 5, "osifont"}};
  EXPECT_EQ(shaper.shape("abc", outside), std::nullopt);
  EXPECT_EQ(TextLayout::create(*fonts_, "abc", spec_, outside), nullptr);

  // The same "abc" without ranges, but under a spec that wraps at 640 units. Wrapping may need
  // more than one line, so the shaper declines because of the spec.
  TextLayoutSpec wrapping = spec_;
  wrapping.wrap = true;
  wrapping.maxWidth = 10.0 * kShapedEm;
  EXPECT_EQ(LineShaper(*fonts_, wrapping).shape("abc", {}), std::nullopt);
}

}  // namespace
}  // namespace kv::platform
