// LAYER options, LAYERADDMULTI and LAYERDELETEMULTI, and the layer list and lookups behind them.
#include "commands/runtime/layer_lookup.h"
#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

// Exercises the layer commands against the document's layer table, both as one full line and as an
// option followed by separate tokens. The fixture supplies layers and entities, and the tests read
// the table afterwards to see what a command really did. Layer 0 exists from the start, so added
// layers are numbered from 1. A refused name leaves the command waiting, which is why some tests
// retry at once and others cancel first. The final test checks the lookups by id, by name and by
// use directly.
class LayerSteps : public StepTest {
 protected:
  // The result of ensureLayer is dereferenced unchecked, so pass only names it accepts.
  std::uint32_t addLayer(const std::string& name) { return *document.layers.ensureLayer(name); }
  // Adds a short line on the layer, so that the layer counts as not empty.
  void putEntityOn(std::uint32_t layer) {
    EntityStyle style;
    style.layerId = static_cast<std::int32_t>(layer);
    Vec2 a{0, 0};
    Vec2 b{1, 1};
    document.store.addLine(a, b, style);
  }
};

TEST_F(LayerSteps, EnterListsTheLayersWithoutAChange) {
  const std::uint32_t walls = addLayer("Walls");
  document.layers.setLayerOn(walls, false);
  document.layers.setLayerLocked(walls, true);
  const std::uint32_t grid = addLayer("Grid");
  document.layers.setLayerFrozen(grid, true);
  document.layers.setLayerPlottable(grid, false);
  run("LAYER");
  const CommandReply reply = enter();
  EXPECT_TRUE(reply.ok);
  EXPECT_FALSE(reply.changed);
  // The star marks the current layer, and each layer's flags follow its name in brackets.
  EXPECT_EQ(reply.message, "Current layer: 0 | 0*, Walls[OFF][LOCKED], Grid[FROZEN][NOPLOT]");
  EXPECT_EQ(runtime.commandActive, 0);
  EXPECT_EQ(run("LAYER ?").message, reply.message);
}

TEST_F(LayerSteps, NewAndMake) {
  addLayer("Walls");
  run("LAYER NEW");
  EXPECT_EQ(runtime.prompt, "NEW:");
  EXPECT_EQ(enter(), CommandReply::failure("Layer name required."));
  const CommandReply existing = run("walls");
  EXPECT_EQ(existing.message, "Layer created: walls");
  EXPECT_TRUE(existing.changed);
  // Names match without regard to case: walls finds Walls, so the table still holds just layer 0
  // and that one.
  EXPECT_EQ(document.layers.records().size(), 2u);

  EXPECT_EQ(run("LAYER make Doors").message, "Current layer: Doors");
  EXPECT_EQ(document.layers.currentLayer().name, "Doors");
}

TEST_F(LayerSteps, StateChangesAndTheirRefusals) {
  const std::uint32_t walls = addLayer("Walls");
  run("LAYER OFF");
  // Layer 0 is the current layer here, and the current layer cannot be turned off.
  EXPECT_EQ(run("0"), CommandReply::failure("Layer state change rejected."));
  EXPECT_EQ(run("Nope"), CommandReply::failure("Layer not found."));
  EXPECT_EQ(run("walls").message, "Layer OFF: walls");
  EXPECT_FALSE(document.layers.findById(walls)->isOn);
  // The 1 is the id of Walls, the first layer added after layer 0.
  EXPECT_EQ(run("LAYER NOPLOT 1").message, "Layer NOPLOT: 1");
  EXPECT_FALSE(document.layers.findById(walls)->isPlottable);
  // Walls is still off at this point, and SET refuses it.
  EXPECT_EQ(run("LAYER SET Walls"), CommandReply::failure("Cannot set current layer."));
}

TEST_F(LayerSteps, RenameTakesTheLayerByIdThenTheNewName) {
  addLayer("A");
  addLayer("B");
  const std::uint32_t third = addLayer("C");
  ASSERT_EQ(third, 3u);
  run("LAYER rename");
  EXPECT_EQ(runtime.textEntryState(), 1);
  // There is no layer named 3, so the token is taken as the id of C.
  run("3");
  EXPECT_EQ(runtime.prompt, "RENAME:");
  // The name a clashes with the existing layer A, as case is ignored. The chosen layer is kept, so
  // only a new name is needed next.
  EXPECT_EQ(run("a"), CommandReply::failure("Cannot rename layer."));
  EXPECT_EQ(run("WALLS").message, "Layer renamed: WALLS");
  EXPECT_EQ(document.layers.findById(3)->name, "WALLS");
}

TEST_F(LayerSteps, ColorLinetypeDeleteAndUnknownOptions) {
  const std::uint32_t walls = addLayer("Walls");
  run("LAYER COLOR Walls");
  EXPECT_EQ(run("red"), CommandReply::failure("Color must be #RRGGBB."));
  EXPECT_EQ(run("#00ff80").message, "Layer COLOR updated");
  // The digits are read in the order red, green, blue, with red in the highest byte.
  EXPECT_EQ(document.layers.findById(walls)->color, 0x00FF80u);
  EXPECT_EQ(run("LAYER LTYPE Walls DASHED").message, "Layer LTYPE updated");
  EXPECT_EQ(document.layers.findById(walls)->linetype, "DASHED");

  putEntityOn(walls);
  EXPECT_EQ(run("LAYER DELETE Walls"), CommandReply::failure("Layer is not empty."));
  // The refused DELETE is still waiting for a layer; without the cancel, the next line would be
  // read as its answer.
  runtime.cancel();
  EXPECT_EQ(run("LAYER DELETE 0"), CommandReply::failure("Cannot delete layer 0/current layer."));
  runtime.cancel();

  run("LAYER FROB");
  // An unknown option is accepted at first and reported only when the layer name arrives. Later
  // tokens get the same reply.
  const CommandReply unknown = run("Walls");
  EXPECT_EQ(unknown.message,
            "Layer option: NEW MAKE SET RENAME ON OFF FREEZE THAW LOCK UNLOCK COLOR LTYPE PLOT "
            "NOPLOT DELETE");
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(run("x").message, unknown.message);
}

TEST_F(LayerSteps, AddMultiIsAllOrNothing) {
  EXPECT_EQ(run("LAYERADDMULTI A;B;A"),
            CommandReply::failure("LAA failed: empty, duplicate, or existing layer name."));
  // A and B would be valid alone, but the repeated A stops the whole list, leaving only layer 0.
  EXPECT_EQ(document.layers.records().size(), 1u);
  EXPECT_EQ(run(" ; "), CommandReply::failure("Enter layer names separated by comma/semicolon:"));
  // Empty pieces between separators are skipped and the bar separates too, so this gives A, B and
  // C. The last one becomes current.
  EXPECT_EQ(run("A;;B|C").message, "LAA added 3 layer(s); current: C");
  EXPECT_EQ(document.layers.currentLayer().name, "C");
}

TEST_F(LayerSteps, DeleteMultiChecksEveryLayerBeforeDeletingAny) {
  const std::uint32_t empty = addLayer("Empty");
  const std::uint32_t current = addLayer("Current");
  document.layers.setCurrentLayer(current);
  EXPECT_EQ(run("LAYERDELETEMULTI Empty;Current;0"),
            CommandReply::failure("Layer 0 cannot be deleted."));
  // Empty and Current come before layer 0 in the list and could have gone. Both remain, so the
  // whole list is checked first.
  EXPECT_EQ(document.layers.records().size(), 3u);
  EXPECT_EQ(run("Nope"), CommandReply::failure("LAD: layer not found: Nope"));
  const std::uint32_t used = addLayer("Used");
  putEntityOn(used);
  EXPECT_EQ(run("Used"), CommandReply::failure("LAD: layer is not empty: Used"));

  EXPECT_EQ(run("Current").message, "LAD deleted 1 empty layer(s).");
  // Unlike LAYER DELETE, this command may delete the current layer, and then makes layer 0
  // current.
  EXPECT_EQ(document.layers.currentLayerId(), 0u);
  EXPECT_EQ(document.layers.findById(current), nullptr);
  EXPECT_NE(document.layers.findById(empty), nullptr);
}

TEST(LayerLookup, ResolvesIdsBeforeNamesAndFindsUse) {
  Document document;
  // The first layer is named 2 but has id 1, and the second has id 2. The text 2 therefore fits
  // both, and the id wins.
  const std::uint32_t named = *document.layers.ensureLayer("2");
  const std::uint32_t second = *document.layers.ensureLayer("Walls");
  ASSERT_EQ(named, 1u);
  ASSERT_EQ(second, 2u);
  EXPECT_EQ(document.resolveLayerRef("2"), second);
  EXPECT_EQ(document.resolveLayerRef("walls"), second);
  EXPECT_EQ(document.resolveLayerRef("0"), 0u);
  EXPECT_FALSE(document.resolveLayerRef("9").has_value());
  EXPECT_FALSE(document.isLayerInUse(0));
  Vec2 a{0, 0};
  Vec2 b{1, 0};
  // A default style puts the line on layer 0, which is what makes that layer used.
  document.store.addLine(a, b, EntityStyle{});
  EXPECT_TRUE(document.isLayerInUse(0));
  EXPECT_FALSE(document.isLayerInUse(second));
}

}  // namespace
}  // namespace kv
