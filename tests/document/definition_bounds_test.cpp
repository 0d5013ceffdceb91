// Tests of cached definition bounds, BLOCK from entities, text sources and content measurement.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "document/document.h"
#include "document/visible_content.h"
#include "tests/core/cad_source/payload_builder.h"

namespace kv {
namespace {

// Checks how extents are derived from content at two levels: the cached box of a block definition,
// and the count and bounds of what a whole drawing shows. A test fills the store and the block
// tree of its own Document, triggers a refresh or a measurement and compares exact numbers. Lines
// meant as definition content carry kStyleNotShownAlone, so they count through a placed instance
// and not as drawing entities. Definition boxes are float arrays in the order min x, min y, max x,
// max y. Because results are cached, a step that wants a fresh computation first clears the flag
// or the cache.
std::uint64_t addDefinitionContentLine(Document& document, Vec2 a, Vec2 b) {
  EntityStyle style = document.defaultEntityStyle();
  style.flags |= kStyleNotShownAlone;
  return document.store.addLine(a, b, style);
}

TEST(DefinitionBoundsTest, NestedContentAndEmptyDefinitions) {
  Document document;
  BlockTree& tree = document.blocks;
  const std::uint64_t line = addDefinitionContentLine(document, {0, 0}, {2, 1});
  const std::uint32_t inner = tree.createDefinitionWithMembers("INNER", {line});
  const std::uint32_t outer = tree.addDefinition("OUTER", "", {});
  tree.addNestedInsert(outer, inner, AffineFunction2D::translation({10, 10}), "");
  // The store holds no entity 9999, so this definition has a member but nothing that can be
  // measured.
  const std::uint32_t empty = tree.createDefinitionWithMembers("EMPTY", {9999});

  // INNER was never refreshed on its own, so refreshing OUTER has to work out the nested box too:
  // 0,0..2,1 moved by (10, 10) gives 10,10..12,11.
  EXPECT_TRUE(tree.refreshDefinitionBounds(outer, document));
  EXPECT_EQ(tree.findDefinition(outer)->bounds, (std::array<float, 4>{10, 10, 12, 11}));
  // With nothing to measure the refresh reports false and the box stays at zeros; an unknown
  // definition id such as 777 also yields false.
  EXPECT_FALSE(tree.refreshDefinitionBounds(empty, document));
  EXPECT_EQ(tree.findDefinition(empty)->bounds, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_FALSE(tree.refreshDefinitionBounds(777, document));

  // Clearing the flag marks the cached box as stale, so the refresh of the whole tree has to
  // restore it.
  tree.findDefinition(outer)->boundsValid = 0;
  tree.refreshAllDefinitionBounds(document);
  EXPECT_EQ(tree.findDefinition(inner)->boundsValid, 1);
  EXPECT_EQ(tree.findDefinition(outer)->bounds, (std::array<float, 4>{10, 10, 12, 11}));
  // The flag stays 0 here, which is what tells an unmeasured box of zeros from a real box at the
  // origin.
  EXPECT_EQ(tree.findDefinition(empty)->boundsValid, 0);
}

TEST(DefinitionBoundsTest, MutualPlacementTerminates) {
  Document document;
  BlockTree& tree = document.blocks;
  const std::uint64_t lineA = addDefinitionContentLine(document, {0, 0}, {1, 1});
  const std::uint64_t lineB = addDefinitionContentLine(document, {5, 5}, {6, 6});
  const std::uint32_t a = tree.createDefinitionWithMembers("A", {lineA});
  const std::uint32_t b = tree.createDefinitionWithMembers("B", {lineB});
  // The two inserts place B inside A and A inside B, a cycle that the refresh must cut instead of
  // recursing without end.
  tree.addNestedInsertUnchecked(a, b, AffineFunction2D::translation({100, 0}), "");
  tree.addNestedInsertUnchecked(b, a, AffineFunction2D::translation({0, 100}), "");
  tree.refreshAllDefinitionBounds(document);
  // B's placement of A contributes nothing to B; B's box is added to A.
  EXPECT_EQ(tree.findDefinition(b)->bounds, (std::array<float, 4>{5, 5, 6, 6}));
  // A's own line gives 0,0..1,1 and B's box 5,5..6,6 moved by 100 in x gives 105,5..106,6; their
  // union is 0,0..106,6.
  EXPECT_EQ(tree.findDefinition(a)->bounds, (std::array<float, 4>{0, 0, 106, 6}));
}

TEST(DefinitionBoundsTest, DefineFromEntitiesSetsParametersUnlessNegative) {
  Document document;
  const std::uint64_t line = addDefinitionContentLine(document, {0, 0}, {3, 4});
  // A negative last argument leaves the default parameters alone, so the fifth value stays 50; the
  // call below passes 100 and replaces just that value.
  const std::uint32_t kept = document.blocks.defineFromEntities("K", {line}, document, -1.0f);
  EXPECT_EQ(document.blocks.findDefinition(kept)->parameters,
            (std::array<float, 5>{100, 100, 100, 100, 50}));
  const std::uint32_t set = document.blocks.defineFromEntities("S", {line}, document, 100.0f);
  EXPECT_EQ(document.blocks.findDefinition(set)->parameters,
            (std::array<float, 5>{100, 100, 100, 100, 100}));
  // No refresh is called before this check: defineFromEntities receives the document and has
  // already stored the box.
  EXPECT_EQ(document.blocks.findDefinition(set)->bounds, (std::array<float, 4>{0, 0, 3, 4}));
}

TEST(DefinitionBoundsTest, TextSourcesMustBeSpatialMetadata) {
  Document document;
  const std::uint64_t line = addDefinitionContentLine(document, {0, 0}, {1, 0});
  const std::uint32_t definition = document.blocks.createDefinitionWithMembers("T", {line});
  const std::uint64_t component =
      document.blocks.findDefinition(definition)->components[0].componentId;
  const std::uint64_t instance =
      document.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, "");
  auto spatial = std::make_shared<CadEntitySource>();
  spatial->kind = CadSourceKind::kSpatialMetadata;
  auto ray = std::make_shared<CadEntitySource>();
  ray->kind = CadSourceKind::kRay;
  // The kind of the source decides: a ray is refused and so is null, while an accepted kind still
  // fails for an unknown instance id.
  EXPECT_FALSE(document.blocks.setComponentTextSource(component, ray));
  EXPECT_FALSE(document.blocks.setComponentTextSource(component, nullptr));
  EXPECT_FALSE(document.blocks.setInstanceTextSource(999, spatial));
  EXPECT_TRUE(document.blocks.setComponentTextSource(component, spatial));
  EXPECT_TRUE(document.blocks.setInstanceTextSource(instance, spatial));
  // Comparing shared pointers compares addresses, so the instance must hold the very same source
  // object, not an equal copy.
  EXPECT_EQ(document.blocks.findInstance(instance)->textSource, spatial);
}

TEST(VisibleContentTest, CountsBlocksAndUsesRayBasePoints) {
  Document document;
  Vec2 a{0, 0};
  Vec2 b{1, 1};
  document.store.addLine(a, b, document.defaultEntityStyle());
  // This one line is a member of both definitions below, so it is counted once for each placed
  // instance.
  const std::uint64_t inner = addDefinitionContentLine(document, {0, 0}, {2, 0});
  const std::uint32_t definition = document.blocks.createDefinitionWithMembers("D", {inner});
  const std::uint32_t self = document.blocks.createDefinitionWithMembers("SELF", {inner});
  // SELF contains itself; the inner placement has to add nothing, or the count would never settle.
  document.blocks.addNestedInsertUnchecked(self, self, AffineFunction2D{}, "");
  document.blocks.refreshAllDefinitionBounds(document);
  document.blocks.addInstance(definition, AffineFunction2D::translation({10, 0}), 0, 0, "");
  document.blocks.addInstance(self, AffineFunction2D{}, 0, 0, "");

  VisibleContent content = measureVisibleContent(document);
  EXPECT_EQ(content.count, 3u);  // the plain line, D's line, SELF's line (inner placement 0)
  // D's line ends at x = 2 and its instance is moved by 10, which gives 12.
  EXPECT_EQ(content.bounds.maxX, 12.0);

  const std::uint64_t ray = document.store.addLine(a, b, document.defaultEntityStyle());
  // The attached source overrides the line's own end points: the entity now counts by the base
  // point (-50, 3). Its extent along x is not added, so the maximum x below remains 12.
  document.store.setCadSource(ray, test::rayPayload(-50, 3, 1, 0).source(CadSourceKind::kRay));
  content = measureVisibleContent(document);
  EXPECT_EQ(content.count, 4u);
  EXPECT_EQ(content.bounds.minX, -50.0);
  EXPECT_EQ(content.bounds.maxY, 3.0);
  EXPECT_EQ(content.bounds.maxX, 12.0);
}

// Enough plain entities for the measurement to be split over workers: hidden components, rays
// by their base points and every other entity by its box, as on one thread.
TEST(VisibleContentTest, LargeDrawingsCountAndBoundLikeSmallOnes) {
  Document document;
  const EntityStyle style = document.defaultEntityStyle();
  constexpr int kLines = 70'000;
  for (int i = 0; i < kLines; ++i) {
    // The start y cycles through 0 to -99, so the lowest visible y is known beforehand.
    Vec2 a{static_cast<double>(i), -static_cast<double>(i % 100)};
    Vec2 b{a.x + 0.5, a.y + 1.0};
    if (i % 10 == 3) {
      // The y of -1e6 would show up at once in the minimum y if a single hidden line were
      // measured.
      addDefinitionContentLine(document, {a.x, -1e6}, b);  // hidden: never measured
    } else {
      document.store.addLine(a, b, style);
    }
  }
  // The text lies well within the other extents, so it affects the count and the box cache but not
  // the expected bounds.
  Vec2 at{-20, 5};
  document.store.addText(at, "NOTE", 4, 0, style, "", 0, 0, 1);
  Vec2 a{0, 0};
  Vec2 b{1, 1};
  const std::uint64_t ray = document.store.addLine(a, b, style);
  document.store.setCadSource(ray, test::rayPayload(-50, 3e5, 1, 0).source(CadSourceKind::kRay));

  for (const std::uint32_t threads : {1u, 4u}) {
    SCOPED_TRACE(threads);
    // Without this the second pass would find the text box cached by the first, and the size check
    // at the end would prove nothing about it.
    document.store.boundsCache.clear();
    const VisibleContent content = measureVisibleContent(document, threads);
    // One line in ten is hidden: 70000 - 7000 = 63000 plain lines, plus the text and the ray,
    // makes 63002.
    EXPECT_EQ(content.count, kLines - kLines / 10 + 2u);
    EXPECT_EQ(content.bounds.minX, -50.0);
    EXPECT_EQ(content.bounds.minY, -99.0);
    // The last index, 69999, ends in 9 and is therefore visible; its line ends at 69999.5.
    EXPECT_EQ(content.bounds.maxX, kLines - 1 + 0.5);
    EXPECT_EQ(content.bounds.maxY, 3e5);
    // The text's box is kept like entityBounds keeps it.
    EXPECT_EQ(document.store.boundsCache.size(), 1u);
  }
}

}  // namespace
}  // namespace kv
