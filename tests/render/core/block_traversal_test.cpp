// Block instances expanded by the scene renderer: nesting bounds, cycles, clips, attribute
// overrides, component culling and highlight flags.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "core/blocks/block_records.h"
#include "core/clip/xclip_boundary.h"
#include "document/document.h"
#include "render/core/core_scene_renderer.h"
#include "tests/render/core/recording_backend.h"
#include "tests/support/invisible_content_drawing.h"

namespace kv::render {
namespace {

using testing::RecordingBackend;

// Members live in the same store as top-level entities. The flag keeps them from being drawn on
// their own, so the line counts in these tests come from expanded instances alone.
EntityStyle memberStyle(const Document& doc) {
  EntityStyle style = doc.defaultEntityStyle();
  style.flags |= kStyleNotShownAlone;
  return style;
}

std::uint64_t memberLine(Document& doc, Vec2 a, Vec2 b) {
  return doc.store.addLine(a, b, memberStyle(doc));
}

// Renders with a new renderer and backend on each call, so nothing cached from an earlier state of
// the document can affect the result. The default view is wide enough that culling plays no part
// unless a test passes a smaller one.
RecordingBackend renderDoc(const Document& doc, Aabb2 view = {-1000, -1000, 1000, 1000}) {
  SceneRenderOptions options;
  options.drawNativeEntities = 1;
  FrameInfo frame;
  frame.viewRect = view;
  frame.viewportWidth = 800;
  frame.viewportHeight = 600;
  frame.unitsPerPixel = 1.0;
  CoreSceneRenderer renderer;
  RecordingBackend backend;
  renderer.render(doc, frame, backend, options);
  return backend;
}

// Nothing marked invisible is drawn: a top-level line, a block member, a nested insert or a
// whole instance; the visible line and the block's visible member are.
TEST(BlockTraversal, InvisibleContentIsNotDrawn) {
  Document doc;
  test::addInvisibleContent(doc);
  std::vector<std::pair<Vec2, Vec2>> drawn;
  // The range binds to a member of the temporary backend, which keeps the whole backend alive
  // until the loop ends.
  for (const auto& line : renderDoc(doc).lines)
    drawn.emplace_back(line.a, line.b);
  ASSERT_EQ(drawn.size(), 2u);
  EXPECT_EQ(drawn[0], (std::pair{Vec2{-90, 0}, Vec2{-70, 0}}));
  EXPECT_EQ(drawn[1], (std::pair{Vec2{0, -40}, Vec2{20, -40}}));
}

TEST(BlockTraversal, SelfInsertingDefinitionExpandsOnce) {
  Document doc;
  const std::uint32_t definition =
      doc.blocks.createDefinitionWithMembers("SELF", {memberLine(doc, {0, 0}, {1, 0})});
  // The definition now contains itself, shifted by 5. When the traversal meets it again while
  // still expanding it, the inner insert is skipped, so the single line is the one at y 0.
  doc.blocks.addNestedInsertUnchecked(definition, definition, AffineFunction2D::translation({0, 5}),
                                      "");
  doc.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, "");
  EXPECT_EQ(renderDoc(doc).lines.size(), 1u);
}

TEST(BlockTraversal, ChainStopsAfterSixtyFiveLevels) {
  Document doc;
  std::vector<std::uint32_t> chain;
  // Builds levels 0 to 65 with one line each, so the number of lines drawn equals the number of
  // levels reached.
  for (int level = 0; level < 66; ++level) {
    chain.push_back(doc.blocks.createDefinitionWithMembers("L" + std::to_string(level),
                                                           {memberLine(doc, {0, 0}, {1, 0})}));
  }
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    // A refused insert returns 0. Without this check a broken link would also shorten the chain
    // and could pass for the depth limit.
    ASSERT_NE(doc.blocks.addNestedInsertUnchecked(chain[i], chain[i + 1],
                                                  AffineFunction2D::translation({0, 1}), ""),
              0u);
  }
  doc.blocks.addInstance(chain.front(), AffineFunction2D{}, 0, 0, "");
  // Levels 0 to 64 are drawn and the 66th is cut off, which bounds the recursion even where there
  // is no cycle.
  EXPECT_EQ(renderDoc(doc).lines.size(), 65u);
}

TEST(BlockTraversal, ClipsNeedThreeVerticesAndApplyOnce) {
  Document doc;
  const std::uint32_t inner =
      doc.blocks.createDefinitionWithMembers("IN", {memberLine(doc, {-10, 0}, {10, 0})});
  const std::uint32_t outer =
      doc.blocks.createDefinitionWithMembers("OUT", {memberLine(doc, {-10, 1}, {10, 1})});
  doc.blocks.addNestedInsert(outer, inner, AffineFunction2D{}, "");
  const std::uint64_t instance = doc.blocks.addInstance(outer, AffineFunction2D{}, 0, 0, "");
  XclipBoundary& clip = doc.blocks.findInstance(instance)->clip;
  clip.state = kXclipEnabled;
  clip.polygon = {{-5, -5}, {5, -5}};
  // The clip is edited in place, so its hash has to be recomputed from the new polygon and the
  // revision bumped before the next render sees a consistent state.
  clip.hash = XclipBoundary::computeHash(0, clip.polygon);
  doc.blocks.bumpRevision();
  for (const auto& line : renderDoc(doc).lines)
    EXPECT_EQ(line.b.x - line.a.x, 20.0) << "a two-vertex boundary clips nothing";

  // Four vertices make a real boundary. Here the bounds are set along with polygon and hash, as
  // all three describe the same square.
  clip.polygon = {{-5, -5}, {5, -5}, {5, 5}, {-5, 5}};
  clip.hash = XclipBoundary::computeHash(0, clip.polygon);
  clip.bounds = {-5, -5, 5, 5};
  doc.blocks.bumpRevision();
  // The nested insert has no child instance: it expands under the parent, clipped the same.
  const RecordingBackend clipped = renderDoc(doc);
  ASSERT_EQ(clipped.lines.size(), 2u);
  // Both lines ran from -10 to 10 and now end at the square's sides, x -5 and 5; the one from the
  // nested insert is cut just like the parent's own.
  for (const auto& line : clipped.lines) {
    EXPECT_NEAR(line.a.x, -5.0, 1e-9);
    EXPECT_NEAR(line.b.x, 5.0, 1e-9);
  }
}

// An attribute definition shows only as the value its instance gives it; the tag matches byte
// for byte.
TEST(BlockTraversal, AttributeOverrideMatchesTheTagByteForByte) {
  // The second case differs in letter case alone. Its empty expectation means that no text is
  // drawn, neither the value nor the definition's own "OWN".
  for (const auto& [tag, expected] :
       {std::pair<std::string, std::string>{"TAG", "VALUE"}, {"tag", ""}}) {
    Document doc;
    Vec2 at{0, 0};
    const std::uint64_t text =
        doc.store.addText(at, "OWN", 1.0, 0.0, memberStyle(doc), "", 0, 0.0, 1.2);
    const std::uint32_t definition = doc.blocks.createDefinitionWithMembers("A", {text});
    // This tag turns the plain text member into an attribute definition; from then on its own
    // string is not shown.
    doc.blocks.findDefinition(definition)->components.front().attributeTag = "TAG";
    const std::uint64_t instance = doc.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, "");
    BlockAttributeValue value;
    value.tag = tag;
    value.value = "VALUE";
    // The value is written straight into the instance, so the revision is bumped afterwards to
    // announce the change.
    doc.blocks.findInstance(instance)->attributeValues.push_back(value);
    doc.blocks.bumpRevision();
    const RecordingBackend backend = renderDoc(doc);
    ASSERT_EQ(backend.texts.size(), expected.empty() ? 0u : 1u) << tag;
    if (!expected.empty()) {
      EXPECT_EQ(backend.texts[0].string, expected) << tag;
    }
  }
}

TEST(BlockTraversal, DimensionsOutsideTheMarginAreStillEmitted) {
  Document doc;
  Vec2 p1{100, 0};
  Vec2 p2{120, 0};
  Vec2 p3{110, 5};
  const std::uint64_t dimension = doc.store.addDimension(p1, p2, p3, memberStyle(doc), 0, 0.0,
                                                         "Standard", "", DimensionMetadata{});
  const std::uint64_t line = memberLine(doc, {100, 10}, {120, 10});
  // Gives the block a member inside the small view, while the dimension and the other line lie
  // about 90 units to its right.
  const std::uint64_t inView = memberLine(doc, {0, 0}, {1, 0});
  const std::uint32_t definition =
      doc.blocks.createDefinitionWithMembers("D", {dimension, line, inView});
  doc.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, "");
  const RecordingBackend backend = renderDoc(doc, {-10, -10, 10, 10});
  // The dimension is the one member that produces text, so a single text shows it was emitted
  // although it is far outside the view.
  EXPECT_EQ(backend.texts.size(), 1u);
  // The dimension brings lines of its own, so the culled line is recognised by its y of 10 rather
  // than by a count.
  for (const auto& drawn : backend.lines)
    EXPECT_NE(drawn.a.y, 10.0) << "the line outside the margin is culled";
}

TEST(BlockTraversal, SelectedAncestorsAndLockedInstancesFlagTheirComponents) {
  Document doc;
  const std::uint32_t inner =
      doc.blocks.createDefinitionWithMembers("IN", {memberLine(doc, {0, 0}, {1, 0})});
  const std::uint32_t outer =
      doc.blocks.createDefinitionWithMembers("OUT", {memberLine(doc, {0, 1}, {1, 1})});
  const std::uint64_t nested = doc.blocks.addNestedInsert(outer, inner, AffineFunction2D{}, "");
  const std::uint64_t parent = doc.blocks.addInstance(outer, AffineFunction2D{}, 0, 0, "");
  // This child instance stands for the nested insert within the parent. Just the parent gets
  // selected below, so the child's line has to inherit the flag from its ancestor.
  doc.blocks.addInstance(inner, AffineFunction2D{}, parent, nested, "");
  const std::uint64_t other =
      doc.blocks.addInstance(inner, AffineFunction2D::translation({0, 50}), 0, 0, "");
  doc.blocks.findInstance(other)->locked = 1;
  doc.blocks.bumpRevision();
  doc.setInstanceSelection({parent});
  const RecordingBackend backend = renderDoc(doc);
  // The parent's line, the child's line and the separate instance's line: the nested insert must
  // not be drawn once for itself and again for its child instance.
  ASSERT_EQ(backend.lines.size(), 3u);
  for (const auto& line : backend.lines) {
    // The separate instance is shifted by 50, so y tells its line from the other two, which lie at
    // 0 and 1.
    const bool inLocked = line.a.y == 50;
    EXPECT_EQ(line.style.selected, inLocked ? 0 : 1) << line.a.y;
    EXPECT_EQ(line.style.locked, inLocked ? 1 : 0) << line.a.y;
    // The stroke width follows the flags as well: 2.2 for selected lines, 1.15 for the locked,
    // unselected one.
    EXPECT_EQ(line.style.strokeWidth, inLocked ? 1.15f : 2.2f);
  }
}

}  // namespace
}  // namespace kv::render
