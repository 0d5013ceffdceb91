#include "text/fonts/text_format_cache.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/text/fonts/program_fonts_fixture.h"

namespace kv::ui {
namespace {

TEST(LayoutWidthKey, RoundsToOneThousandTwentyFourthOfAnEm) {
  const struct {
    float wrapWidth;
    std::uint32_t key;
  } cases[] = {
      {10.0f, 10240},
      {10.0004f, 10240},
      {0.001f, 1},
      {0.0001f, 1},
      {0.0f, 0},
      {-3.0f, 0},
      {std::numeric_limits<float>::quiet_NaN(), 0},
      {std::numeric_limits<float>::infinity(), 0},
      {2e6f, 1048575u * 1024u},
  };
  for (const auto& c : cases)
    EXPECT_EQ(layoutWidthKey(c.wrapWidth), c.key) << c.wrapWidth;
}

class TextFormatCacheTest : public testing::Test {
 protected:
  test::ProgramFonts fonts_ = test::shippedFonts();
  test::TextStack text_{fonts_};
};

TEST_F(TextFormatCacheTest, SharesLayoutsByTextMultilineFlagAndWidthKey) {
  ASSERT_TRUE(text_.initialized);
  const auto wrapped = text_.layout("a b c", true, 10.0f);
  EXPECT_EQ(text_.layout("a b c", true, 10.0004f), wrapped);
  EXPECT_NE(text_.layout("a b c", false), nullptr);
  EXPECT_EQ(text_.cache.layoutCount(), 2u);
  EXPECT_EQ(text_.stats.hit, 1u);
  EXPECT_EQ(text_.stats.miss, 2u);
  EXPECT_EQ(text_.stats.layout, 2u);
  EXPECT_EQ(text_.stats.fmt, 1u);
  // Ten text heights, to Pango's unit of 1/1024.
  EXPECT_NEAR(wrapped->wrapWidth(), 10.0 * kTextLayoutHeight, 1e-3);
}

TEST_F(TextFormatCacheTest, WrapsOnlyMultilineTextWithAPositiveWidth) {
  const auto tiny = text_.layout("abc", true, 0.001f);
  ASSERT_NE(tiny, nullptr);
  EXPECT_GE(tiny->wrapWidth(), 0.64);
  EXPECT_EQ(text_.layout("abc", true, std::numeric_limits<float>::quiet_NaN())->wrapWidth(), 0.0);
  EXPECT_EQ(text_.layout("abc", true, -3.0f)->wrapWidth(), 0.0);
  EXPECT_EQ(text_.layout("abc", false, 10.0f)->wrapWidth(), 0.0);
  // NaN and -3 give the same key: one layout for both.
  EXPECT_EQ(text_.cache.layoutCount(), 3u);
}

// A CAD text wraps between words only: a word wider than the box stands alone on its line.
TEST_F(TextFormatCacheTest, WrapsBetweenWordsOnly) {
  ASSERT_TRUE(text_.initialized);
  const auto narrow = text_.layout("SPLINE AB", true, 1.0f);
  ASSERT_NE(narrow, nullptr);
  const std::vector<platform::LayoutLine> lines = narrow->lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].byteStart, 0u);
  EXPECT_EQ(lines[1].byteStart, 7u);
}

// An MTEXT's lines stand across its block as its alignment says, each alignment a layout of its
// own; a single-line text is always laid out from its start.
TEST_F(TextFormatCacheTest, MultilineTextLinesStandWhereTheirAlignmentSays) {
  ASSERT_TRUE(text_.initialized);
  const auto left = text_.layout("WWWW\nW", true);
  const auto centred = text_.layout("WWWW\nW", true, 0.0f, 0.0f, platform::LineAlignment::Centre);
  const auto right = text_.layout("WWWW\nW", true, 0.0f, 0.0f, platform::LineAlignment::Right);
  ASSERT_TRUE(left && centred && right);
  ASSERT_EQ(centred->lines().size(), 2u);
  const double room = right->lines()[1].x;
  EXPECT_GT(room, kTextLayoutEmSize);
  EXPECT_NEAR(left->lines()[1].x, 0.0, 1e-6);
  EXPECT_NEAR(centred->lines()[1].x, room / 2, 1.0);
  EXPECT_EQ(text_.layout("W", false, 0.0f, 0.0f, platform::LineAlignment::Right),
            text_.layout("W", false));
}

// An MTEXT's baselines stand its line pitch apart, the first where the font puts it; a single-line
// text has one line whatever the pitch, so the pitch does not part its layouts.
TEST_F(TextFormatCacheTest, MultilineTextKeepsItsLinePitch) {
  ASSERT_TRUE(text_.initialized);
  const auto own = text_.layout("a\nb", true);
  const auto wide = text_.layout("a\nb", true, 0.0f, 2.0f);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(wide, nullptr);
  ASSERT_EQ(own->lines().size(), 2u);
  ASSERT_EQ(wide->lines().size(), 2u);
  EXPECT_NEAR(own->lines()[1].baseline - own->lines()[0].baseline,
              kMainFontLineHeightEms * kTextLayoutEmSize, 0.5);
  EXPECT_NEAR(wide->lines()[0].baseline, own->lines()[0].baseline, 1e-6);
  EXPECT_NEAR(wide->lines()[1].baseline - wide->lines()[0].baseline, 2.0 * kTextLayoutHeight, 0.5);
  EXPECT_EQ(text_.layout("a", false, 0.0f, 2.0f), text_.layout("a", false));
}

TEST_F(TextFormatCacheTest, CreationBudgetDefersNewTextsOnly) {
  const DisplayText cached = prepareDisplayText("cached", false);
  ASSERT_NE(text_.cache.acquire(cached, false, 0.0f, 0.0f, platform::LineAlignment::Left, true),
            nullptr);
  text_.cache.createdInWindow = 0;
  for (int i = 0; i < 128; ++i) {
    const DisplayText text = prepareDisplayText("t" + std::to_string(i), false);
    ASSERT_NE(text_.cache.acquire(text, false, 0.0f, 0.0f, platform::LineAlignment::Left, true),
              nullptr)
        << i;
  }
  const DisplayText late = prepareDisplayText("t128", false);
  EXPECT_EQ(text_.cache.acquire(late, false, 0.0f, 0.0f, platform::LineAlignment::Left, true),
            nullptr);
  EXPECT_EQ(text_.stats.deferred, 1u);
  EXPECT_EQ(text_.cache.createdInWindow, 128u);
  EXPECT_NE(text_.cache.acquire(cached, false, 0.0f, 0.0f, platform::LineAlignment::Left, true),
            nullptr);
  EXPECT_NE(text_.cache.acquire(late, false, 0.0f, 0.0f, platform::LineAlignment::Left, false),
            nullptr);
  // The next scene draw starts a new window.
  text_.cache.createdInWindow = 0;
  EXPECT_NE(text_.cache.acquire(prepareDisplayText("t129", false), false, 0.0f, 0.0f,
                                platform::LineAlignment::Left, true),
            nullptr);
}

TEST_F(TextFormatCacheTest, EvictsTheLeastRecentlyUsedBeyond4096Layouts) {
  for (int i = 0; i <= 4096; ++i)
    ASSERT_NE(text_.layout("text " + std::to_string(i)), nullptr);
  EXPECT_EQ(text_.cache.layoutCount(), 4096u);
  const std::uint64_t misses = text_.stats.miss;
  EXPECT_NE(text_.layout("text 4096"), nullptr);
  EXPECT_EQ(text_.stats.miss, misses);
  EXPECT_NE(text_.layout("text 0"), nullptr);
  EXPECT_EQ(text_.stats.miss, misses + 1);
}

TEST_F(TextFormatCacheTest, InvalidTextIsRefusedAndEmptyTextLaidOut) {
  const DisplayText invalid = prepareDisplayText("\xC3(", false);
  ASSERT_FALSE(invalid.valid);
  EXPECT_EQ(text_.cache.acquire(invalid, false, 0.0f, 0.0f, platform::LineAlignment::Left, false),
            nullptr);
  EXPECT_EQ(text_.stats.miss, 0u);
  EXPECT_NE(text_.layout(""), nullptr);
}

TextFormatCache::DrawnText drawn(test::TextStack& text, std::string_view cadText,
                                 bool mtext = false, float wrapWidth = 0.0f) {
  return text.cache.acquireDrawnText(cadText, mtext, wrapWidth, 0.0f, platform::LineAlignment::Left,
                                     false);
}

std::string roomText(int i) {
  return "평면도 " + std::to_string(i) + " Room-" + std::to_string(i * 7) + " %%c" +
         std::to_string(i % 97);
}

// A screen of more texts than the layout cache holds draws them all again from the texts kept:
// the second frame prepares, shapes and lays out none of them.
TEST_F(TextFormatCacheTest, DrawnTextsOutnumberLayoutsAndAreNotLaidOutAgain) {
  constexpr int kTexts = 5000;
  static_assert(kTexts > TextFormatCache::kMaxLayouts);
  ASSERT_TRUE(text_.initialized);
  std::vector<const std::vector<platform::GlyphRun>*> first;
  for (int i = 0; i < kTexts; ++i) {
    const TextFormatCache::DrawnText text = drawn(text_, roomText(i));
    ASSERT_TRUE(text.valid);
    ASSERT_NE(text.runs, nullptr) << i;
    first.push_back(text.runs.get());
  }
  EXPECT_EQ(text_.stats.miss, static_cast<std::uint64_t>(kTexts));
  EXPECT_EQ(text_.stats.layout, static_cast<std::uint64_t>(kTexts));
  // Texts of one line are shaped without a layout.
  EXPECT_EQ(text_.cache.layoutCount(), 0u);
  EXPECT_EQ(text_.cache.drawnTextCount(), static_cast<std::size_t>(kTexts));
  for (int i = 0; i < kTexts; ++i)
    ASSERT_EQ(drawn(text_, roomText(i)).runs.get(), first[i]) << i;
  EXPECT_EQ(text_.stats.hit, static_cast<std::uint64_t>(kTexts));
  EXPECT_EQ(text_.stats.miss, static_cast<std::uint64_t>(kTexts));
  EXPECT_EQ(text_.stats.layout, static_cast<std::uint64_t>(kTexts));
}

// A drawn text is its display text's layout: its runs, the code points no font has, and for an
// MTEXT the layout itself, kept among the layouts.
TEST_F(TextFormatCacheTest, ADrawnTextIsItsDisplayTextsLayout) {
  ASSERT_TRUE(text_.initialized);
  const TextFormatCache::DrawnText diameter = drawn(text_, "%%c50 A\\U+0531");
  ASSERT_NE(diameter.runs, nullptr);
  EXPECT_EQ(diameter.missingCodePoints, 1u);
  const auto layout = text_.layout("%%c50 A\\U+0531");
  ASSERT_NE(layout, nullptr);
  const std::vector<platform::GlyphRun>& laidOut = *layout->glyphRuns();
  ASSERT_EQ(diameter.runs->size(), laidOut.size());
  for (std::size_t i = 0; i < laidOut.size(); ++i) {
    EXPECT_EQ((*diameter.runs)[i].font, laidOut[i].font);
    EXPECT_EQ((*diameter.runs)[i].glyphs, laidOut[i].glyphs);
    EXPECT_EQ((*diameter.runs)[i].advances, laidOut[i].advances);
    EXPECT_EQ((*diameter.runs)[i].originX, laidOut[i].originX);
    EXPECT_EQ((*diameter.runs)[i].originY, laidOut[i].originY);
  }

  const TextFormatCache::DrawnText wrapped = drawn(text_, "two words\\Pthree", true, 2.0f);
  ASSERT_NE(wrapped.runs, nullptr);
  EXPECT_EQ(text_.cache.layoutCount(), 2u);
  EXPECT_EQ(wrapped.runs, text_.layout("two words\\Pthree", true, 2.0f)->glyphRuns());
  // The same text as a single line is another drawn text.
  EXPECT_NE(drawn(text_, "two words\\Pthree").runs, wrapped.runs);

  text_.cache.reset(&text_.runtime, &text_.stats);
  EXPECT_EQ(text_.cache.drawnTextCount(), 0u);
  EXPECT_EQ(text_.cache.drawnTextBytes(), 0u);
}

TEST_F(TextFormatCacheTest, NotUtf8IsNeitherDrawnNorKept) {
  const TextFormatCache::DrawnText text = drawn(text_, "\xC3(");
  EXPECT_FALSE(text.valid);
  EXPECT_EQ(text.runs, nullptr);
  EXPECT_EQ(text_.cache.drawnTextCount(), 0u);
  EXPECT_EQ(text_.stats.miss, 0u);
}

TEST_F(TextFormatCacheTest, KeepsAtMostKMaxDrawnTextsTheLeastRecentlyUsedGoingFirst) {
  constexpr auto kMax = TextFormatCache::kMaxDrawnTexts;
  for (std::size_t i = 0; i < kMax; ++i)
    ASSERT_NE(drawn(text_, std::to_string(i)).runs, nullptr) << i;
  EXPECT_EQ(text_.cache.drawnTextCount(), kMax);
  EXPECT_LE(text_.cache.drawnTextBytes(), TextFormatCache::kMaxDrawnBytes);
  const std::uint64_t misses = text_.stats.miss;
  drawn(text_, "0");  // kept at the limit, and now the most recently used
  EXPECT_EQ(text_.stats.miss, misses);
  drawn(text_, std::to_string(kMax));
  EXPECT_EQ(text_.cache.drawnTextCount(), kMax);
  EXPECT_EQ(text_.stats.miss, misses + 1);
  drawn(text_, "0");
  EXPECT_EQ(text_.stats.miss, misses + 1);
  drawn(text_, "1");  // the oldest, gone for the newest
  EXPECT_EQ(text_.stats.miss, misses + 2);
}

TEST(TextFormatCache, MakesNothingWithoutFonts) {
  TextRenderStats stats;
  TextFormatCache cache;
  cache.reset(nullptr, &stats);
  EXPECT_EQ(cache.acquire(prepareDisplayText("abc", false), false, 0.0f, 0.0f,
                          platform::LineAlignment::Left, false),
            nullptr);
  EXPECT_EQ(stats.miss, 1u);
  EXPECT_EQ(stats.fmt, 0u);
  EXPECT_EQ(cache.layoutCount(), 0u);
}

}  // namespace
}  // namespace kv::ui
