// Selection by display colour, native and imported, and selection by layer.
#include "commands/selection/color_layer_selection.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "document/document.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

using Ids = std::vector<std::uint64_t>;

// Checks selection by the colour an object shows and by the layer it is on, for native entities
// and for the leaves of an imported drawing. The base fixture makes layers, lines and instances;
// the derived one adds a semantic store whose layers are mapped to document layers. The colour
// functions hand back an optional result, empty when the reference has no colour to compare, while
// the layer function writes the selection into the document. Layers have to be made before the
// lines or the store that use their ids.
constexpr std::uint32_t kRed = 0xFF0000;
constexpr std::uint32_t kGreen = 0x00FF00;

class ColorLayerSelectionTest : public ::testing::Test {
 protected:
  std::uint32_t layer(const std::string& name, std::uint32_t color) {
    const std::uint32_t id = *doc.layers.ensureLayer(name);
    doc.layers.setLayerColor(id, color);
    return id;
  }

  // A line coloured by its layer, or explicitly when a colour is given.
  std::uint64_t line(std::uint32_t layerId, std::optional<std::uint32_t> color = std::nullopt,
                     std::uint16_t extraFlags = 0) {
    EntityStyle style = doc.defaultEntityStyle();
    style.layerId = static_cast<std::int32_t>(layerId);
    // The flags are replaced, not added to, so a colour-by-layer bit in the default style cannot
    // survive into a line given its own colour.
    style.flags = static_cast<std::uint16_t>(kStyleLinetypeByLayer | extraFlags);
    if (color) {
      style.color = *color;
    } else {
      style.flags |= kStyleColorByLayer;
    }
    // The counter puts successive lines at y = 1, 2, 3 and so on, so no two of them coincide.
    const double y = static_cast<double>(++lines_);
    Vec2 a{0, y};
    Vec2 b{10, y};
    return doc.store.addLine(a, b, style);
  }

  // An instance of a definition holding one content line on the layer.
  std::uint64_t instanceOn(std::uint32_t layerId) {
    return doc.blocks.addInstance(definitionOn(layerId), AffineFunction2D{}, 0, 0, "");
  }

  // The member carries the content flag, so a selection can reach its layer through an instance
  // but must not list the line itself.
  std::uint32_t definitionOn(std::uint32_t layerId) {
    return doc.blocks.createDefinitionWithMembers(
        "D" + std::to_string(++definitions_), {line(layerId, std::nullopt, kStyleNotShownAlone)});
  }

  Document doc;
  int lines_ = 0;
  int definitions_ = 0;
};

TEST_F(ColorLayerSelectionTest, ColourIsTheLayersWhenByLayerElseTheEntitysOwn) {
  const std::uint32_t red = layer("RED", kRed);
  // This layer starts red, so its line misses the first green selection and joins the second.
  const std::uint32_t turned = layer("TURNED", kRed);
  const std::uint64_t green = line(red, kGreen);
  const std::uint64_t redByLayer = line(red);
  // The comparison uses the low 24 bits: 0xAB00FF00 and 0x00FF00 are the same green.
  const std::uint64_t otherGreen = line(0, kGreen | 0xAB000000);  // high byte ignored
  const std::uint64_t turnedGreen = line(turned);
  instanceOn(red);  // instances never join a colour selection

  EXPECT_EQ(resolvedEntityColor(doc, green), kGreen);
  EXPECT_EQ(resolvedEntityColor(doc, redByLayer), kRed);
  EXPECT_EQ(selectByResolvedColor(doc, green)->selection.entityIds, (Ids{green, otherGreen}));

  // Recolouring the layer touches no entity, so the line can join the result only if its colour is
  // worked out at the time of the query.
  doc.layers.setLayerColor(turned, kGreen);
  const std::optional<ColorSelectionResult> result = selectByResolvedColor(doc, green);
  ASSERT_TRUE(result);
  EXPECT_EQ(result->color, kGreen);
  EXPECT_EQ(result->selection.entityIds, (Ids{green, otherGreen, turnedGreen}));
  EXPECT_TRUE(result->selection.instanceIds.empty());
  EXPECT_TRUE(result->selection.semanticRefs.empty());
  EXPECT_FALSE(result->selection.polygon);
}

TEST_F(ColorLayerSelectionTest, MissingByLayerLayerHasNoColour) {
  const std::uint64_t white = line(0, 0xFFFFFF);
  const std::uint64_t orphan = line(0);
  // The layer id is changed in the stored style after the line is made, which leaves a by-layer
  // line with no layer to take a colour from.
  doc.store.entityStyle(orphan)->layerId = 77;  // no such layer
  EXPECT_FALSE(resolvedEntityColor(doc, orphan));
  EXPECT_FALSE(selectByResolvedColor(doc, orphan));
  EXPECT_FALSE(selectByResolvedColor(doc, 0));
  EXPECT_FALSE(selectByResolvedColor(doc, 999));
  // As a candidate it is passed over, not taken as white.
  EXPECT_EQ(selectByResolvedColor(doc, white)->selection.entityIds, (Ids{white}));
}

TEST_F(ColorLayerSelectionTest, UnselectableReferenceStillGivesItsColour) {
  const std::uint32_t off = layer("OFF", kRed);
  const std::uint64_t hidden = line(off);
  const std::uint64_t shown = line(0, kRed);
  doc.layers.setLayerOn(off, false);
  const std::optional<ColorSelectionResult> result = selectByResolvedColor(doc, hidden);
  ASSERT_TRUE(result);
  // The hidden line supplies red but is left out of the result, because its layer is off.
  EXPECT_EQ(result->selection.entityIds, (Ids{shown}));
}

TEST_F(ColorLayerSelectionTest, LayerSelectionTakesEntitiesAndInstancesUsingTheLayer) {
  const std::uint32_t wanted = layer("WANTED", kRed);
  const std::uint32_t other = layer("OTHER", kRed);
  const std::uint64_t a = line(wanted);
  line(other);
  const std::uint64_t b = line(wanted, kGreen);
  line(wanted, std::nullopt, kStyleNotShownAlone);  // content only
  const std::uint64_t direct = instanceOn(wanted);
  instanceOn(other);
  // Wanted only three definitions down.
  const std::uint32_t deepest = definitionOn(wanted);
  // Two rounds wrap the deepest definition in two others whose own lines are on OTHER. The
  // instance of the outermost one therefore uses WANTED solely through nested inserts, which a
  // look at its direct members would miss.
  std::uint32_t inner = deepest;
  for (int level = 0; level < 2; ++level) {
    const std::uint32_t outer = definitionOn(other);
    ASSERT_NE(doc.blocks.addNestedInsert(outer, inner, AffineFunction2D{}, ""), 0u);
    inner = outer;
  }
  const std::uint64_t deep = doc.blocks.addInstance(inner, AffineFunction2D{}, 0, 0, "");
  doc.selectedSemantic.push_back({});  // cleared first

  selectObjectsOnLayer(doc, wanted);
  EXPECT_EQ(doc.selectedEntities, (Ids{a, b}));
  EXPECT_EQ(doc.selectedInstances, (Ids{direct, deep}));
  EXPECT_TRUE(doc.selectedSemantic.empty());
  // The sets mirror the id lists and have to change with them; the check after the layer is turned
  // off makes sure that the old ids leave the set too.
  EXPECT_TRUE(doc.selectedEntitySet.contains(a));
  EXPECT_TRUE(doc.selectedInstanceSet.contains(deep));

  // Locked selects; off, frozen and missing select nothing.
  doc.layers.setLayerLocked(wanted, true);
  selectObjectsOnLayer(doc, wanted);
  EXPECT_EQ(doc.selectedEntities, (Ids{a, b}));
  doc.layers.setLayerOn(wanted, false);
  selectObjectsOnLayer(doc, wanted);
  EXPECT_TRUE(doc.selectedEntities.empty());
  EXPECT_TRUE(doc.selectedInstances.empty());
  EXPECT_FALSE(doc.selectedEntitySet.contains(a));
  doc.layers.setLayerOn(wanted, true);
  doc.layers.setLayerFrozen(wanted, true);
  selectObjectsOnLayer(doc, wanted);
  EXPECT_TRUE(doc.selectedEntities.empty());
  // The selection is already empty after the frozen layer, so it is filled again to show that a
  // missing layer clears it and does not leave it as it was.
  doc.setEntitySelection({a});
  selectObjectsOnLayer(doc, 999);
  EXPECT_TRUE(doc.selectedEntities.empty());
}

TEST_F(ColorLayerSelectionTest, BlockEditSelectsOnlyTheEditedDefinitionsComponents) {
  const std::uint32_t wanted = layer("WANTED", kRed);
  line(wanted);
  const std::uint64_t on = line(wanted, std::nullopt, kStyleNotShownAlone);
  const std::uint64_t off = line(0, std::nullopt, kStyleNotShownAlone);
  const std::uint64_t alsoOn = line(wanted, std::nullopt, kStyleNotShownAlone);
  // The members are listed against the order of their ids, so a result sorted by id would differ
  // from one in component order.
  const std::uint32_t definition =
      doc.blocks.createDefinitionWithMembers("EDITED", {alsoOn, off, on});
  const std::uint64_t edited = doc.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, "");
  instanceOn(wanted);
  // A non-empty stack puts the document in block edit. The plain line and the other instance on
  // the same layer then drop out.
  doc.blockEditStack.push_back(edited);
  selectObjectsOnLayer(doc, wanted);
  EXPECT_EQ(doc.selectedEntities, (Ids{alsoOn, on}));  // component order
  EXPECT_TRUE(doc.selectedInstances.empty());
}

// Imported drawing: layer 0 holds a red line and a green one, layer 1 a green one and a block
// of two green lines; the layers map to document layers 0 and LEAVES.
class SemanticColorLayerTest : public ColorLayerSelectionTest {
 protected:
  void SetUp() override {
    leaves = layer("LEAVES", kRed);
    DwgStagingDocument d = test::stagingDocument();
    // The entities below use layer indexes 0 and 1, so a second staged layer has to exist.
    d.layers.emplace_back();
    d.blocks.push_back(test::stagedBlock("PAIR", "B1"));
    // Switching colour-by-layer off makes the given colour count, whatever the staged layer's
    // colour. Entities are numbered in the order they are added: dwgSourceId(1) is the line at y =
    // 5 and dwgSourceId(2) the one at y = 9.
    const auto add = [&](DwgStagedEntity e, std::uint32_t colour, std::uint32_t layerIndex) {
      e.colourByLayer = false;
      e.colour = colour;
      e.layerIndex = layerIndex;
      d.entities.push_back(std::move(e));
    };
    add(test::stagedLine({0, 0}, {10, 0}), kRed, 0);
    add(test::stagedLine({0, 5}, {10, 5}), kGreen, 0);
    add(test::stagedLine({0, 9}, {10, 9}), kGreen, 1);
    add(test::stagedLine({0, 0}, {1, 0}, 0), kGreen, 1);
    add(test::stagedLine({0, 5}, {1, 5}, 0), kGreen, 1);
    add(test::stagedInsert(0, {100, 100}), kGreen, 1);
    // The list is indexed by staged layer: index 0 becomes document layer 0 and index 1 becomes
    // LEAVES.
    doc.semanticStore = DwgSemanticStore::create(std::move(d), {0, leaves}, nullptr, {});
    ASSERT_NE(doc.semanticStore, nullptr);
  }

  // The reference a click on the green model-space line at y = 5 makes.
  DwgSemanticSelectionRef greenReference() const {
    // The box has no height because the line is horizontal. It must match the line's place, since
    // the reference is looked up by its bounds as well as its source.
    return boxedLeafReference(dwgSourceId(1), 0, {0, 5, 10, 5}, 0);
  }

  std::uint32_t leaves = 0;
};

TEST_F(SemanticColorLayerTest, LeafColourSelectsLeavesOnly) {
  // A native line of the same green must not join a selection that starts from a leaf.
  line(0, kGreen);
  const std::optional<ColorSelectionResult> result =
      selectSemanticByResolvedColor(doc, greenReference());
  ASSERT_TRUE(result);
  EXPECT_EQ(result->color, kGreen);
  EXPECT_TRUE(result->selection.entityIds.empty());
  // Two model-space lines and the block's two lines as one leaf, whatever their layer.
  ASSERT_EQ(result->selection.semanticRefs.size(), 3u);
  // The block's leaf is recorded as 0, as which of its two lines stands for it does not matter
  // here. Sorting then removes any dependence on the order of the leaves.
  std::vector<std::uint64_t> sources;
  for (const DwgSemanticSelectionRef& ref : result->selection.semanticRefs)
    sources.push_back(ref.leafKey != 0 ? 0 : ref.sourceId);
  std::sort(sources.begin(), sources.end());
  EXPECT_EQ(sources, (Ids{0, dwgSourceId(1), dwgSourceId(2)}));
}

TEST_F(SemanticColorLayerTest, ReferenceThatCannotBeFoundGivesNothing) {
  DwgSemanticSelectionRef gone = greenReference();
  gone.bounds = {500, 500, 510, 500};  // nothing there any more
  EXPECT_FALSE(selectSemanticByResolvedColor(doc, gone));
  DwgSemanticSelectionRef noSource = greenReference();
  noSource.sourceId = 0;
  EXPECT_FALSE(selectSemanticByResolvedColor(doc, noSource));
  DwgSemanticSelectionRef noBounds = greenReference();
  noBounds.bounds = Aabb2::empty();
  EXPECT_FALSE(selectSemanticByResolvedColor(doc, noBounds));
  // A document without an imported drawing has no store to search, so the same reference gives
  // nothing.
  Document plain;
  EXPECT_FALSE(selectSemanticByResolvedColor(plain, greenReference()));
}

// Leaves are kept apart by source, leaf id and key: the insert's two lines are two entries of
// one leaf key.
TEST_F(SemanticColorLayerTest, LayerSelectionTakesEveryLeafOnTheLayer) {
  selectObjectsOnLayer(doc, leaves);
  ASSERT_EQ(doc.selectedSemantic.size(), 3u);
  const DwgSemanticSelectionRef& model = doc.selectedSemantic[0];
  EXPECT_EQ(model.sourceId, dwgSourceId(2));
  EXPECT_EQ(model.leafKey, 0u);
  EXPECT_EQ(model.bounds, (Aabb2{0, 9, 10, 9}));
  const DwgSemanticSelectionRef& lower = doc.selectedSemantic[1];
  const DwgSemanticSelectionRef& upper = doc.selectedSemantic[2];
  EXPECT_NE(lower.leafKey, 0u);
  EXPECT_EQ(lower.leafKey, upper.leafKey);
  EXPECT_NE(lower.sourceId, upper.sourceId);
  // The bounds are in drawing coordinates: the block line from (0, 0) to (1, 0) is moved by the
  // insert at (100, 100), and its partner at y = 5 ends up at 105.
  EXPECT_EQ(lower.bounds, (Aabb2{100, 100, 101, 100}));
  EXPECT_EQ(upper.bounds, (Aabb2{100, 105, 101, 105}));
  // A promoted model-space source is a native entity now.
  doc.dwgEditOverlay[dwgSourceId(2)] = 77;
  selectObjectsOnLayer(doc, leaves);
  EXPECT_EQ(doc.selectedSemantic.size(), 2u);
}

}  // namespace
}  // namespace kv
