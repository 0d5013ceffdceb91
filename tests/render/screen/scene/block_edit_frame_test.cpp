// The BLOCKEDIT frame: its offset and corners follow the instance's shortest edge on screen, and
// an instance thinner than three pixels gets none.
#include <gtest/gtest.h>

#include "tests/render/screen/scene/scene_fixture.h"

namespace kv::ui {
namespace {

using testing::SceneFixture;

constexpr std::uint32_t kFrameBlack = 0x000000;

// A block of the given size placed with its lower-left corner at `at`, under BLOCKEDIT.
void editBlock(Document& doc, Vec2 at, double width, double height) {
  EntityStyle member = doc.defaultEntityStyle();
  member.flags |= kStyleNotShownAlone;
  Vec2 a{0, 0}, b{width, height};
  const std::uint32_t definition =
      doc.blocks.createDefinitionWithMembers("EDITED", {doc.store.addLine(a, b, member)});
  doc.blocks.refreshDefinitionBounds(definition, doc);
  doc.blockEditStack = {
      doc.blocks.addInstance(definition, AffineFunction2D::translation(at), 0, 0, "")};
}

class BlockEditFrameTest : public SceneFixture {
 protected:
  void SetUp() override {
    SceneFixture::SetUp();
    renderer.target()->clear({0, 0, 0, 1});
  }
};

TEST_F(BlockEditFrameTest, ALongThinInstanceIsFramedTenPixelsOutAlongItsDiagonals) {
  // 100 x 20 pixels from (50, 50) to (150, 70): 0.035 of 20 is raised to 10, which moves the
  // corners by (9.8, 2.0) away from the centre.
  Document doc;
  editBlock(doc, {-50, -10}, 100, 20);
  renderer.drawBlockEditFrame(layout, doc, 1.0, {0, 0});
  EXPECT_NE(rgb(40, 60), kFrameBlack) << "the left edge near x = 40.2";
  EXPECT_NE(rgb(160, 60), kFrameBlack);
  EXPECT_EQ(rgb(48, 60), kFrameBlack);
  EXPECT_EQ(rgb(30, 60), kFrameBlack);
  EXPECT_NE(rgb(100, 48), kFrameBlack) << "the top edge near y = 48";
  EXPECT_EQ(rgb(100, 60), kFrameBlack);
  EXPECT_EQ(rgb(100, 35), kFrameBlack);
  // The edges fade from the light band at the top-left to the dark one at the bottom-right.
  EXPECT_GT(rgb(60, 48) >> 8 & 0xFF, rgb(140, 72) >> 8 & 0xFF);
}

TEST_F(BlockEditFrameTest, TheCallersTransformComesBack) {
  Document doc;
  editBlock(doc, {-50, -10}, 100, 20);
  renderer.target()->setTransform({1, 0, 0, 1, 3, 4});
  renderer.drawBlockEditFrame(layout, doc, 1.0, {0, 0});
  const platform::CanvasTransform after = renderer.target()->transform();
  EXPECT_EQ(after.x0, 3.0);
  EXPECT_EQ(after.y0, 4.0);
  EXPECT_EQ(after.xx, 1.0);
}

TEST_F(BlockEditFrameTest, AnEdgeUnderThreePixelsDrawsNothing) {
  Document doc;
  editBlock(doc, {-50, -1}, 100, 2);
  renderer.drawBlockEditFrame(layout, doc, 1.0, {0, 0});
  EXPECT_EQ(pixelsOtherThan(kFrameBlack), 0);
  Document none;
  renderer.drawBlockEditFrame(layout, none, 1.0, {0, 0});
  renderer.drawBlockEditFrame(layout, doc, 0.0, {0, 0});
  EXPECT_EQ(pixelsOtherThan(kFrameBlack), 0);
}

}  // namespace
}  // namespace kv::ui
