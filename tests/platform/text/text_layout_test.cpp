// Character positions of laid-out text by UTF-16 index: leading edges along a line, the place
// after the last character, surrogate pairs and later lines.
#include "platform/text/text_layout.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string_view>

#include "platform/text/private_font_collection.h"

namespace kv::platform {
namespace {

constexpr double kEm = 64.0;

class TextLayoutPositions : public ::testing::Test {
 protected:
  void SetUp() override {
    fonts_ = PrivateFontCollection::create({KV_TEST_FONT_DIR "/NanumGothic.ttf"});
    ASSERT_NE(fonts_, nullptr);
  }

  std::unique_ptr<TextLayout> layout(std::string_view text,
                                     LineAlignment alignment = LineAlignment::Left) const {
    TextLayoutSpec spec;
    spec.family = "NanumGothic";
    spec.emSize = kEm;
    spec.alignment = alignment;
    return TextLayout::create(*fonts_, text, spec);
  }

  double edge(const TextLayout& layout, std::size_t index) const {
    const std::optional<LayoutBox> box = layout.characterBoxAtUtf16Index(index);
    EXPECT_TRUE(box.has_value()) << "index " << index;
    return box ? box->x : -1.0;
  }

  std::unique_ptr<PrivateFontCollection> fonts_;
};

TEST_F(TextLayoutPositions, LeadingEdgesAdvanceAlongTheLineToItsEnd) {
  const std::unique_ptr<TextLayout> text = layout("WWi");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(edge(*text, 0), 0.0);
  const double second = edge(*text, 1);
  const double third = edge(*text, 2);
  EXPECT_GT(second, 0.0);
  EXPECT_NEAR(third, 2.0 * second, 1e-6) << "two W advance alike";
  // The index equal to the length sits after the last character, at the end of the line.
  EXPECT_NEAR(edge(*text, 3), text->logicalBox().width, 1e-6);
  EXPECT_GT(edge(*text, 3), third);
  EXPECT_EQ(text->characterBoxAtUtf16Index(4), std::nullopt);
  const std::optional<LayoutBox> first = text->characterBoxAtUtf16Index(0);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->y, 0.0);
  EXPECT_GT(first->height, kEm * 0.5);
}

TEST_F(TextLayoutPositions, ASurrogatePairCountsTwoUnitsAndItsMiddleIsItsStart) {
  // U+1F600 takes four bytes of UTF-8 and two units of UTF-16.
  const std::unique_ptr<TextLayout> text = layout(
      "A\xF0\x9F\x98\x80"
      "B");
  ASSERT_NE(text, nullptr);
  const double pairStart = edge(*text, 1);
  EXPECT_GT(pairStart, 0.0);
  EXPECT_EQ(edge(*text, 2), pairStart);
  EXPECT_GT(edge(*text, 3), pairStart) << "B follows the pair";
  EXPECT_NEAR(edge(*text, 4), text->logicalBox().width, 1e-6);
  EXPECT_EQ(text->characterBoxAtUtf16Index(5), std::nullopt);
}

TEST_F(TextLayoutPositions, ACharacterOnALaterLineSitsAtThatLinesTop) {
  const std::unique_ptr<TextLayout> text = layout("AB\nC");
  ASSERT_NE(text, nullptr);
  const std::optional<LayoutBox> first = text->characterBoxAtUtf16Index(0);
  const std::optional<LayoutBox> next = text->characterBoxAtUtf16Index(3);
  ASSERT_TRUE(first && next);
  EXPECT_EQ(next->x, 0.0);
  EXPECT_NEAR(next->y, first->height, 1e-6);
}

TEST_F(TextLayoutPositions, EmptyTextHasOnlyItsStart) {
  const std::unique_ptr<TextLayout> text = layout("");
  ASSERT_NE(text, nullptr);
  EXPECT_EQ(edge(*text, 0), 0.0);
  EXPECT_EQ(text->characterBoxAtUtf16Index(1), std::nullopt);
}

// Without wrapping the layout is as wide as its longest line; a shorter line stands against its
// left edge, in its middle or against its right edge.
TEST_F(TextLayoutPositions, AShorterLineStandsWhereTheAlignmentSays) {
  const struct {
    const char* name;
    LineAlignment alignment;
    double share;  // of the room the shorter line leaves
  } cases[] = {{"left", LineAlignment::Left, 0.0},
               {"centre", LineAlignment::Centre, 0.5},
               {"right", LineAlignment::Right, 1.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::unique_ptr<TextLayout> text = layout("WWWW\nW", c.alignment);
    ASSERT_NE(text, nullptr);
    const std::vector<LayoutLine> lines = text->lines();
    ASSERT_EQ(lines.size(), 2u);
    const double loneW = edge(*text, 6) - lines[1].x;
    const double room = text->logicalBox().width - loneW;
    EXPECT_GT(room, kEm);
    EXPECT_NEAR(lines[0].x, 0.0, 1e-6);
    EXPECT_NEAR(lines[1].x, c.share * room, 1.0);
  }
}

}  // namespace
}  // namespace kv::platform
