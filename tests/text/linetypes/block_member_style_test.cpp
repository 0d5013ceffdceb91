// A block's content under the inserts that place it: the lineweight by block takes the insert's,
// and the insert's by-layer lineweight is its own layer's; through nested inserts, layer "0" and
// colour by block take the nearest insert as that insert itself is shown.
#include "text/linetypes/block_member_style.h"

#include <gtest/gtest.h>

#include "core/blocks/block_tree.h"
#include "core/geometry/affine_function.h"
#include "core/layers/layer_table.h"

namespace kv {
namespace {

// Checks the style a block member is drawn with once the inserts around it are taken into account.
// The lineweight rule is tried one step at a time, on a plain member and insert. Layer and colour
// are tried through a small block tree of two nested inserts, where blockMemberStyle gets only the
// inner instance's id and must reach the outer insert through the tree. Layer weights and colours
// are set before any style is resolved, because the results depend on them.
TEST(InheritInsertStyle, LineweightByBlockTakesTheInserts) {
  LayerTable layers;
  const std::uint32_t doors = *layers.ensureLayer("DOORS");
  const std::uint32_t notes = *layers.ensureLayer("NOTES");
  for (LayerRecord& record : layers.mutableRecords()) {
    if (record.id == doors) record.sourceLineweight = 35;
  }
  layers.rebuildIndex();
  // Weights are given as DXF values and stored through lineweightCode; the check turns them back
  // with dxfLineweight, so the table below never holds stored codes.
  const auto styled = [](std::uint32_t layer, std::int64_t lineweight) {
    EntityStyle style;
    style.layerId = static_cast<std::int32_t>(layer);
    style.lineweight = lineweightCode(lineweight);
    return style;
  };
  struct Case {
    const char* name;
    EntityStyle member;
    EntityStyle insert;
    std::int16_t shown;
  };
  // A by-layer insert on DOORS gives a NOTES member the number 35, because leaving it by layer
  // would read the weight of NOTES. With both on DOORS, by layer already means the same weight and
  // is kept.
  const Case cases[] = {
      {"the insert's own weight", styled(notes, kLineweightByBlock), styled(doors, 70), 70},
      {"the insert's layer's weight", styled(notes, kLineweightByBlock),
       styled(doors, kLineweightByLayer), 35},
      {"the same layer stays by layer", styled(doors, kLineweightByBlock),
       styled(doors, kLineweightByLayer), kLineweightByLayer},
      {"a weight of the member's own", styled(notes, 25), styled(doors, 70), 25},
      {"by layer stays the member's layer's", styled(notes, kLineweightByLayer), styled(doors, 70),
       kLineweightByLayer},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(dxfLineweight(inheritInsertStyle(c.member, c.insert, layers)), c.shown);
  }
}

// An outer block placing an inner one, and the instance of the inner block inside the outer's
// one top-level instance, each insert of the style given.
struct NestedInserts {
  BlockTree tree;
  // Id of the placed inner block, from which the member's inserts are looked up.
  std::uint64_t innerInstance = 0;

  // The order matters: both definitions come before the insert that joins them, and the outer
  // instance before the inner one, which needs the ids of its parent instance and of the nested
  // insert.
  NestedInserts(const EntityStyle& outerInsert, const EntityStyle& innerInsert) {
    const std::uint32_t inner = tree.addDefinition("INNER", "", {});
    const std::uint32_t outer = tree.addDefinition("OUTER", "", {});
    const std::uint64_t nested = tree.addNestedInsert(outer, inner, AffineFunction2D{}, "");
    // The inner style belongs to the insert inside the definition of OUTER, while the outer style
    // is set on the top-level instance itself.
    tree.findComponent(nested)->insertStyle = innerInsert;
    const std::uint64_t top = tree.addInstance(outer, AffineFunction2D{}, 0, 0, "");
    tree.findInstance(top)->insertStyle = outerInsert;
    innerInstance = tree.addInstance(inner, AffineFunction2D{}, top, nested, "");
  }
};

// Each layer has a colour of its own, so a style taken from the wrong layer or the wrong insert
// shows up as a wrong colour.
TEST(BlockMemberStyle, NestedInsertsAreShownFromTheOutermostIn) {
  LayerTable layers;
  const std::uint32_t points = *layers.ensureLayer("POINTS");
  const std::uint32_t notes = *layers.ensureLayer("NOTES");
  const std::uint32_t walls = *layers.ensureLayer("WALLS");
  layers.setLayerColor(points, 0xFF0000);
  layers.setLayerColor(notes, 0x00FF00);
  layers.setLayerColor(walls, 0x0000FF);
  // Sets only the layer; the colour is by layer through the default flags of EntityStyle.
  const auto byLayer = [](std::uint32_t layer) {
    EntityStyle style;
    style.layerId = static_cast<std::int32_t>(layer);
    return style;
  };
  // By block as the import stores it: the by-layer bit stays set beside it.
  const auto byBlock = [&](std::uint32_t layer) {
    EntityStyle style = byLayer(layer);
    style.flags |= kStyleColorByBlock;
    return style;
  };
  const auto own = [&](std::uint32_t layer, std::uint32_t color) {
    EntityStyle style = byLayer(layer);
    style.color = color;
    // Assigned rather than or-ed, which drops the colour-by-layer bit so that the own colour
    // counts.
    style.flags = kStyleLinetypeByLayer;
    return style;
  };
  struct Case {
    const char* name;
    EntityStyle member;
    EntityStyle inner;
    EntityStyle outer;
    std::uint32_t color;  // resolved by layer where the shown style is still by layer
  };
  // In the fifth case the inner insert is on POINTS but by block, so it is itself shown in the
  // outer 0x123456; the member takes that, not the red of POINTS or the green of NOTES.
  const Case cases[] = {
      {"layer 0 content takes the nested insert's layer", byLayer(0), byLayer(points),
       own(walls, 0x123456), 0xFF0000},
      {"layer 0 content under a layer 0 insert takes the outer layer", byLayer(0), byLayer(0),
       byLayer(walls), 0x0000FF},
      {"by block under a by-layer insert on layer 0 is the outer insert's layer", byBlock(notes),
       byLayer(0), byLayer(walls), 0x0000FF},
      {"by block under a by-block insert is the outer insert's colour", byBlock(notes), byBlock(0),
       own(walls, 0x123456), 0x123456},
      {"by block under a by-block insert on its own layer is the outer colour", byBlock(notes),
       byBlock(points), own(walls, 0x123456), 0x123456},
      {"by block takes the nearest insert's own colour", byBlock(notes), own(points, 0xABCDEF),
       own(walls, 0x123456), 0xABCDEF},
      {"a colour of its own stays", own(0, 0x654321), byBlock(0), own(walls, 0x123456), 0x654321},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NestedInserts nested(c.outer, c.inner);
    const EntityStyle shown = blockMemberStyle(c.member, nested.tree, nested.innerInstance, layers);
    // No outer insert in the table is by block, so some insert can settle the colour in each case.
    EXPECT_EQ(shown.flags & kStyleColorByBlock, 0);
    const LayerRecord* layer = layers.findById(static_cast<std::uint32_t>(shown.layerId));
    ASSERT_NE(layer, nullptr);
    // The shown style may still be by layer, so the visible colour is compared instead of the
    // stored one.
    EXPECT_EQ((shown.flags & kStyleColorByLayer) != 0 ? layer->color : shown.color, c.color);
  }
}

// With by block all the way out there is no colour to take, so the flag must survive for a later
// step to handle. The layer is settled separately: content on the default layer still ends up on
// WALLS.
TEST(BlockMemberStyle, ByBlockUnderAnOutermostByBlockInsertStaysByBlock) {
  LayerTable layers;
  const std::uint32_t walls = *layers.ensureLayer("WALLS");
  EntityStyle byBlock;
  byBlock.flags |= kStyleColorByBlock;
  EntityStyle outer = byBlock;
  outer.layerId = static_cast<std::int32_t>(walls);
  const NestedInserts nested(outer, byBlock);
  const EntityStyle shown = blockMemberStyle(byBlock, nested.tree, nested.innerInstance, layers);
  EXPECT_NE(shown.flags & kStyleColorByBlock, 0);
  EXPECT_EQ(shown.layerId, static_cast<std::int32_t>(walls));
}

}  // namespace
}  // namespace kv
