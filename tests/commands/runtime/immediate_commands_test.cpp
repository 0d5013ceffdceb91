// The commands that finish at their start: layers, plot-style display, FU, reports,
// measurements, selections, locks, DELETE, EXPLODE, and the geometry commands on a preloaded
// selection.
#include <cmath>
#include <numbers>

#include "commands/runtime/hatch_selection.h"
#include "commands/runtime/layer_lookup.h"
#include "core/store/surface_material.h"
#include "dwg/dwg_semantic_store.h"
#include "tests/commands/runtime/steps/step_fixture.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

using Ids = std::vector<std::uint64_t>;

// Each test preloads the document, runs a command by name, and checks the reply together with what
// the document holds afterwards. GoogleTest builds a new fixture object for each test, so layers,
// ids and selections do not carry over from one test to the next. Within a test they do, which is
// why several tests cancel or select again between two runs.
class ImmediateCommands : public StepTest {
 protected:
  // Writes straight to the store, without a command, and returns the new id; callers select the
  // polyline themselves. A closed outline does not repeat its first point: {0,0}, {10,0}, {10,10}
  // with closed set has three segments, the last running back to {0,0}.
  std::uint64_t addPolyline(std::vector<Vec2> points, bool closed, std::uint32_t layer = 0) {
    EntityStyle style = document.defaultEntityStyle();
    style.layerId = static_cast<std::int32_t>(layer);
    std::vector<PolylineVertex> vertices;
    for (const Vec2 point : points)
      vertices.push_back({point});
    return document.store.addPolyline(vertices, closed, style);
  }
  // The reply of a command that ended at its start.
  static CommandReply finished(std::string message, bool changed) {
    // Fields other than message and changed stay at their defaults, so this suits replies that
    // carry no kind or payload of their own.
    CommandReply reply;
    reply.message = std::move(message);
    reply.changed = changed;
    return reply;
  }
};

TEST_F(ImmediateCommands, LayerAddAndDeleteOnANewDrawing) {
  // LAYERDELETE takes no argument and works on the current layer, which on a new drawing is layer
  // 0.
  EXPECT_EQ(run("LAYERDELETE"), CommandReply::failure("Layer 0 cannot be deleted."));
  // A refusal must end the command too, or the next run would start while this one is still
  // active.
  EXPECT_EQ(runtime.commandActive, 0);
  // The new layer gets id 1 and becomes current at once. The deletion below depends on that,
  // because it names no layer.
  EXPECT_EQ(run("LAYERADD"), finished("Layer added/current: Layer 1 (#1)", true));
  EXPECT_EQ(document.layers.currentLayerId(), 1u);
  // Deleting the current layer makes layer 0 current again, so the current id does not point at a
  // layer that is gone.
  EXPECT_EQ(run("LAYERDELETE"), finished("Layer deleted: Layer 1; current layer = 0", true));
  EXPECT_EQ(document.layers.currentLayerId(), 0u);
  EXPECT_FALSE(document.layers.findIdByName("Layer 1").has_value());
}

TEST_F(ImmediateCommands, LayerDeleteRefusesALayerInUseOrAFrozenZero) {
  run("LAYERADD");
  // One entity on layer 1 is enough to make the layer count as used.
  const std::uint64_t line = addLine({0, 0}, {1, 0}, 1);
  EXPECT_EQ(run("LAYERDELETE"), CommandReply::failure("Current layer is not empty."));
  document.store.eraseEntity(line);
  // With the line erased, layer 1 is empty. The frozen layer 0, which would have to become
  // current, is now what stops the deletion, and the reply is the general failure instead of the
  // one about contents.
  document.layers.setLayerFrozen(0, true);
  EXPECT_EQ(run("LAYERDELETE"), CommandReply::failure("LAYERDELETE failed."));
  // The failed deletion must leave nothing half done: layer 1 still exists and is still current.
  EXPECT_EQ(document.layers.currentLayerId(), 1u);
  EXPECT_TRUE(document.layers.findById(1) != nullptr);
}

TEST_F(ImmediateCommands, NextNewLayerNameTakesTheFirstFreeNumber) {
  // The gap between 1 and 3 tells the search for a free number from simpler schemes: highest
  // number plus one would give "Layer 4", and counting the three layers, layer 0 included, would
  // give the taken "Layer 3".
  document.layers.ensureLayer("Layer 1");
  document.layers.ensureLayer("Layer 3");
  EXPECT_EQ(nextNewLayerName(document), "Layer 2");
}

TEST_F(ImmediateCommands, PlotStyleSwitches) {
  // The first toggle answers OFF, so plot-style display is on in a new document. The second brings
  // it back, which makes the CTBOFF below a real change of state.
  EXPECT_EQ(run("CTBTOGGLE").message, "CTB OFF");
  EXPECT_EQ(run("CTBTOGGLE").message, "CTB ON");
  // The explicit switches answer with a longer text than the toggle does, though both act on the
  // same setting.
  EXPECT_EQ(run("CTBOFF").message,
            "CTB OFF: geometry is displayed/exported as hairline using object colors.");
  EXPECT_EQ(document.plotStyleDisplay, 0);
  EXPECT_EQ(run("CTBON").message,
            "CTB ON: display/plot color and lineweight are resolved from the active plot style.");
  EXPECT_EQ(document.plotStyleDisplay, 1);
}

TEST_F(ImmediateCommands, LayerOfAnImportedLeafIsInUse) {
  run("LAYERADD");
  DwgStagingDocument staged = test::stagingDocument();
  // The staged line goes into the semantic store and not into document.store. A check for use that
  // looked just at document.store would find layer 1 empty and delete it from under the imported
  // line.
  staged.entities.push_back(test::stagedLine({0, 0}, {1, 1}));
  document.semanticStore =
      DwgSemanticStore::create(std::move(staged), std::vector<std::uint32_t>{1}, nullptr, {});
  // Stops here if the import failed, since without a semantic store the layer would be empty and
  // the refusal below would fail for a misleading reason.
  ASSERT_NE(document.semanticStore, nullptr);
  EXPECT_EQ(run("LAYERDELETE"), CommandReply::failure("Current layer is not empty."));
  EXPECT_TRUE(document.layers.findById(1) != nullptr);
}

TEST_F(ImmediateCommands, FuPlacesItsTextAtTheCursor) {
  // No cursor point has been set yet, so there is nowhere to put the text.
  EXPECT_EQ(run("FU"),
            CommandReply::failure("FU requires the mouse pointer to be over the canvas."));
  runtime.cancel();
  // A point with a NaN coordinate is refused like a missing one, so no text with an unusable
  // position is stored.
  runtime.setCursorPoint({std::nan(""), 0});
  EXPECT_FALSE(run("FU").ok);
  runtime.cancel();
  // The position is expected back as {3, 4}: the surplus of 0.0000004 is rounded away before the
  // text is stored.
  runtime.setCursorPoint({3.0000004, 4});
  EXPECT_EQ(run("FU"), finished("Autocad is Manual cad", true));
  // The placed text becomes the whole selection, and its id is read from there. The size is
  // asserted first because the next line indexes the vector.
  ASSERT_EQ(document.selectedEntities.size(), 1u);
  const std::optional<TextRecord> text = document.store.findText(document.selectedEntities[0]);
  ASSERT_TRUE(text.has_value());
  EXPECT_EQ(text->position, (Vec2{3, 4}));
  EXPECT_EQ(text->height, document.textHeight);
  EXPECT_DOUBLE_EQ(text->lineSpacing, 1.2);
}

TEST_F(ImmediateCommands, CmdStatsOnANewDrawingAsksForItsOverlay) {
  const CommandReply reply = run("CMDSTATS");
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(reply.kind, 21);
  EXPECT_EQ(reply.message, "CMDSTATS: local command timing report");
  // The table is still empty although CMDSTATS itself is running: the command does not show up in
  // its own first report.
  EXPECT_EQ(reply.payload,
            "Command runtime statistics (token calls, EWMA microseconds)\n"
            "No.  COMMAND  CALLS  EWMA(us)\n"
            "No timed command tokens in this document yet.\n");
  EXPECT_EQ(runtime.commandActive, 0);
  // Forty different names, more than the report lists, with one call of 1.5 microseconds each.
  for (int i = 0; i < 40; ++i)
    document.commandUsage.record("C" + std::to_string(i), 1.5);
  const std::string listed = run("CMDSTATS").payload;
  // Two heading lines and 30 rows make 32 line ends, so the list is cut at 30 commands.
  EXPECT_EQ(std::count(listed.begin(), listed.end(), '\n'), 32);
  // Just the number and the first letter of row 1 are checked, since the forty commands tie on
  // calls and time.
  EXPECT_NE(listed.find("\n1  C"), std::string::npos);
  // After a single call the moving average equals that one sample, hence 1.5 beside a call count
  // of 1.
  EXPECT_NE(listed.find("  1  1.5\n"), std::string::npos);
}

TEST_F(ImmediateCommands, AreaOfTheSelectedClosedPolyline) {
  // With nothing selected AREA asks for input and stays active, so it has to be cancelled before
  // the preloaded run.
  EXPECT_EQ(run("AREA").message, "Select closed object or specify first point:");
  runtime.cancel();
  const std::uint64_t outline = addPolyline({{0, 0}, {1000, 0}, {1000, 2500}, {0, 2500}}, true);
  document.setEntitySelection({outline});
  // 1000 by 2500 millimetres is 2,500,000 mm^2, shown as 2.500 m^2. Measuring does not edit the
  // drawing, so changed is false.
  EXPECT_EQ(run("AREA"), finished("Area: 2.500 m^2 (Ctrl+V to place text)", false));
  // lastArea keeps the unconverted value in square drawing units, not the square metres of the
  // message.
  EXPECT_EQ(document.lastArea, 2500000.0);
  // An unsuitable selection makes the command fail; it does not fall back to asking for points as
  // it does with no selection.
  document.setEntitySelection({addLine({0, 0}, {1, 0})});
  EXPECT_EQ(run("AREA"),
            CommandReply::failure("AREA requires a closed POLYLINE/CURVE or Surface."));
}

TEST_F(ImmediateCommands, SectionMomentOfARectangleWaitsForItsTextPoint) {
  // For width 10 and height 20 the area is 200 and the centroid (5, 10). Ix = 10 * 20^3 / 12 =
  // 6666.667 and Iy = 20 * 10^3 / 12 = 1666.667, both about axes through the centroid.
  const std::uint64_t outline = addPolyline({{0, 0}, {10, 0}, {10, 20}, {0, 20}}, true);
  document.setEntitySelection({outline});
  const CommandReply reply = run("SECTIONMOMENT");
  EXPECT_TRUE(reply.changed);
  // rfind with position 0 can match at the very start only, so this is a prefix test. Whatever
  // stands between the prefix and the closing prompt is left unchecked.
  EXPECT_EQ(reply.message.rfind("SECTIONMOMENT A=200.000 mm^2 / C=(5.000,10.000) mm / "
                                "Ix=6.666667e+03 mm^4 / Iy=1.666667e+03 mm^4",
                                0),
            0u);
  EXPECT_TRUE(reply.message.ends_with(" / click to place text"));
  // Unlike most commands here this one does not finish at its start: the values are ready, and
  // step 1 waits for the point of the text.
  EXPECT_EQ(runtime.step, 1);
  EXPECT_EQ(runtime.commandActive, 1);
  // The text to be placed holds the values of the message one per line, so the " / " separators
  // must be gone from it.
  EXPECT_EQ(runtime.textBuffer.find(" / "), std::string::npos);
  EXPECT_EQ(runtime.textBuffer.rfind("SECTIONMOMENT A=200.000 mm^2\nC=(5.000,10.000) mm\n", 0), 0u);

  runtime.cancel();
  // The valid outline is still selected; the second object alone causes the refusal.
  document.setEntitySelection({outline, addLine({0, 0}, {1, 0})});
  EXPECT_EQ(run("SECTIONMOMENT"),
            CommandReply::failure(
                "SECTIONMOMENT requires exactly one closed POLYLINE/CURVE or Surface."));
}

TEST_F(ImmediateCommands, ExplodeSplitsPolylinesIntoLines) {
  const std::uint64_t closed = addPolyline({{0, 0}, {10, 0}, {10, 10}}, true);
  const std::uint64_t open = addPolyline({{0, 20}, {10, 20}, {10, 30}}, false);
  document.setEntitySelection({closed, open});
  // The closed polyline of three points gives three lines, its closing segment included, and the
  // open one gives two.
  EXPECT_EQ(run("EXPLODE"), finished("EXPLODE polyline segments: 5", true));
  EXPECT_FALSE(document.store.containsEntity(closed));
  EXPECT_FALSE(document.store.containsEntity(open));
  ASSERT_EQ(document.selectedEntities.size(), 5u);
  // Index 2 is the closing segment of the first polyline, from {10, 10} back to {0, 0}. This also
  // fixes the order: the lines follow the selected polylines and their segments.
  EXPECT_EQ(document.store.findLine(document.selectedEntities[2])->b, (Vec2{0, 0}));

  const std::uint64_t line = document.selectedEntities[0];
  const std::uint64_t kept = addPolyline({{0, 0}, {1, 0}, {1, 1}}, false);
  // One object that is not a polyline refuses the whole selection. The polyline comes first here,
  // so a command that exploded as it went would already have destroyed it.
  document.setEntitySelection({kept, line});
  EXPECT_EQ(run("EXPLODE"), CommandReply::failure("EXPLODE: select editable polylines only."));
  EXPECT_TRUE(document.store.containsEntity(kept));
}

TEST_F(ImmediateCommands, ExplodeThatRunsOutOfIdsLeavesThePolyline) {
  const std::uint64_t closed = addPolyline({{0, 0}, {10, 0}, {10, 10}}, true);
  document.setEntitySelection({closed});
  document.store.nextEntityId = UINT64_MAX - 2;  // the third line gets no id
  EXPECT_EQ(run("EXPLODE"), CommandReply::failure("EXPLODE: entity id space exhausted"));
  EXPECT_TRUE(document.store.containsEntity(closed));
  // Two lines do get ids before the third fails. They must be taken out again, so that the closed
  // polyline is the sole entity left.
  const auto left = document.store.entityIds();
  EXPECT_EQ(Ids(left.begin(), left.end()), (Ids{closed}));
}

TEST_F(ImmediateCommands, DeleteRemovesOnlyWhatMayBeEdited) {
  // Three kinds of target are selected together: a free line, a line on a locked layer and a
  // locked block instance. The count in the reply covers just what was removed, so it is 1.
  const std::uint64_t free = addLine({0, 0}, {1, 0});
  const std::uint64_t locked = addLine({0, 1}, {1, 1}, lockedLayer());
  const std::uint64_t member = addLine({0, 2}, {1, 2});
  const std::uint32_t definition = document.blocks.createDefinitionWithMembers("D", {member});
  const std::uint64_t instance =
      document.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, {});
  // The first list takes entity ids and the second instance ids; here just the instance is locked.
  document.setLocked({}, {instance}, true);
  document.setEntitySelection({free, locked});
  document.setInstanceSelection({instance});
  EXPECT_EQ(run("DELETE"), finished("DELETE removed 1 logical object(s).", true));
  EXPECT_FALSE(document.store.containsEntity(free));
  EXPECT_TRUE(document.store.containsEntity(locked));
  EXPECT_NE(document.blocks.findInstance(instance), nullptr);
  // The entity selection is emptied as a whole, so the surviving locked line is no longer selected
  // either.
  EXPECT_TRUE(document.selectedEntities.empty());
}

TEST_F(ImmediateCommands, LockCountsChangesAndKeepsTheSelection) {
  const std::uint64_t line = addLine({0, 0}, {1, 0});
  document.setEntitySelection({line});
  EXPECT_EQ(run("LOCK").message, "LOCK: 1 logical object(s) locked.");
  EXPECT_FALSE(document.isEntityEditable(line));
  // The count is of objects whose state changed. The line is already locked and still selected, so
  // a second LOCK reports 0.
  EXPECT_EQ(run("LOCK").message, "LOCK: 0 logical object(s) locked.");
  EXPECT_EQ(run("UNLOCK").message, "UNLOCK: 1 logical object(s) unlocked.");
  EXPECT_TRUE(document.isEntityEditable(line));
  // No selection is set between these commands: ISOLATE works on the same line that LOCK and
  // UNLOCK left selected.
  EXPECT_EQ(run("ISOLATE").message, "ISOLATE: showing 1 logical object(s).");
  EXPECT_EQ(run("UNISOLATE").message,
            "UNISOLATE restored drawing visibility (1 isolated object(s)).");
  EXPECT_EQ(document.isolationActive, 0);
}

TEST_F(ImmediateCommands, JoinWithOneObjectPromptsAndRefusesOnEnter) {
  const std::uint64_t a = addLine({0, 0}, {1, 0});
  document.setEntitySelection({a});
  // One preloaded object is too few to join, so the command prompts for more where two would let
  // it finish at once. Enter without a further pick then ends in the refusal.
  EXPECT_EQ(run("JOIN").message, "Select objects [CURRENT]:");
  EXPECT_EQ(enter(), CommandReply::failure("JOIN requires at least two objects."));
}

TEST_F(ImmediateCommands, JoinOfTwoTouchingLinesPreloadedOrPicked) {
  // Both passes share one document. The second adds its own pair of lines, and the selection is
  // cleared first because the first pass leaves its joined object selected, which would count as
  // preloaded.
  for (const bool picked : {false, true}) {
    SCOPED_TRACE(picked ? "picked" : "preloaded");
    const std::uint64_t a = addLine({0, 0}, {1, 0});
    const std::uint64_t b = addLine({1, 0}, {2, 1});
    CommandReply reply;
    if (picked) {
      document.clearSelection();
      EXPECT_EQ(run("JOIN").message, "Select objects [CURRENT]:");
      runtime.acceptEntityPick(a);
      runtime.acceptEntityPick(b);
      // Picking b again must not take it out of the set. If it did, only a would remain and Enter
      // would be refused for lack of a second object.
      EXPECT_TRUE(runtime.acceptEntityPick(b).changed);
      reply = enter();
    } else {
      document.setEntitySelection({a, b});
      reply = run("JOIN");
    }
    ASSERT_TRUE(reply.ok) << reply.message;
    ASSERT_EQ(document.selectedEntities.size(), 1u);
    EXPECT_EQ(reply.message, "JOIN created #" + std::to_string(document.selectedEntities[0]));
    // The joined object has an id of its own, and the source line is consumed.
    EXPECT_FALSE(document.store.containsEntity(a));
    EXPECT_EQ(runtime.commandActive, 0);
  }
}

TEST_F(ImmediateCommands, PlanarSurfacePreloadedOrPicked) {
  for (const bool picked : {false, true}) {
    SCOPED_TRACE(picked ? "picked" : "preloaded");
    const std::uint64_t loop = addPolyline({{0, 0}, {4, 0}, {4, 4}}, true);
    CommandReply reply;
    if (picked) {
      document.clearSelection();
      EXPECT_EQ(run("PLANARSRF").message, "Select closed curves [CURRENT]:");
      runtime.acceptEntityPick(loop);
      // One closed loop is enough here, so Enter after a single pick completes the command.
      reply = enter();
    } else {
      document.setEntitySelection({loop});
      reply = run("PLANARSRF");
    }
    ASSERT_TRUE(reply.ok) << reply.message;
    const std::uint64_t surface = document.selectedEntities.at(0);
    EXPECT_EQ(reply.message, "PLANARSRF created Surface #" + std::to_string(surface));
    // entityKind returns the kind as a plain byte, hence the cast of the enum value.
    EXPECT_EQ(document.store.entityKind(surface), static_cast<std::uint8_t>(EntityKind::kSurface));
  }
  document.setEntitySelection({addLine({0, 0}, {1, 0})});
  EXPECT_EQ(run("PLANARSRF"),
            CommandReply::failure("PLANARSRF requires one or more closed POLYLINE/CURVE loops."));
}

TEST_F(ImmediateCommands, HatchOfAClosedLoopMakesAnAnsi31Surface) {
  const std::uint64_t loop = addPolyline({{0, 0}, {40, 0}, {40, 40}, {0, 40}}, true);
  document.setEntitySelection({loop});
  const CommandReply reply = run("HATCH");
  ASSERT_TRUE(reply.ok) << reply.message;
  // HATCH creates the surface and leaves it selected, so its id can be read from the selection.
  const std::uint64_t surface = document.selectedEntities.at(0);
  EXPECT_EQ(reply.message, "HATCH ANSI31 applied to Surface #" + std::to_string(surface));
  const std::optional<SurfaceMaterial> material = document.store.findSurfaceHatch(surface);
  ASSERT_TRUE(material.has_value());
  EXPECT_EQ(material->kind, kMaterialPatternHatch);
  EXPECT_EQ(material->patternName, "ANSI31");
  EXPECT_EQ(material->patternLines.size(), 1u);

  document.setEntitySelection({addLine({0, 0}, {1, 0})});
  EXPECT_EQ(run("HATCH"), CommandReply::failure("HATCH requires an editable Surface or one or "
                                                "more closed POLYLINE/CURVE loops."));
}

TEST_F(ImmediateCommands, SuchOfATextPointsToFind) {
  Vec2 at{0, 0};
  const std::uint64_t text = document.store.addText(
      at, "A", 1.0, 0.0, document.defaultEntityStyle(), "txt.shx", 0, 0.0, 1.0);
  // Text has no shape to compare, so the reply refuses it and names the command that does search
  // text.
  document.setEntitySelection({text});
  EXPECT_EQ(run("SUCH"),
            CommandReply::failure("SUCH compares geometry shapes. Use FIND for text search."));
}

TEST_F(ImmediateCommands, SelectionCommands) {
  const std::uint64_t line = addLine({0, 0}, {1, 0});
  Vec2 at{0, 0};
  const std::uint64_t text = document.store.addText(
      at, "A", 1.0, 0.0, document.defaultEntityStyle(), "txt.shx", 0, 0.0, 1.0);
  // No instance 77 exists in the document. The id serves as a marker that shows which selection
  // commands keep the instance selection and which clear it.
  document.setInstanceSelection({77});
  // SELCRV counts the line alone and leaves instance 77 selected, whereas SELTXT below replaces
  // the entity selection and also empties the instance selection.
  EXPECT_EQ(run("SELCRV"), finished("1 object(s) selected", true));
  EXPECT_EQ(document.selectedEntities, (Ids{line}));
  EXPECT_EQ(document.selectedInstances, (Ids{77}));
  EXPECT_EQ(run("SELTXT"), finished("SELTXT: 1 object(s) selected", true));
  EXPECT_EQ(document.selectedEntities, (Ids{text}));
  EXPECT_TRUE(document.selectedInstances.empty());
  // There is no surface yet, so nothing is found and changed is false.
  EXPECT_EQ(run("SELSRF"), finished("0 object(s) selected", false));
  SurfaceMaterial hatch;
  hatch.kind = kMaterialPatternHatch;
  const std::uint64_t hatched =
      document.store.addSurface({{{0, 0}, {1, 0}, {1, 1}}}, document.defaultEntityStyle(), hatch);
  // The same outline with a default material: SELHATCH has to pass it over, so it goes by the
  // material and not by the entity kind.
  document.store.addSurface({{{0, 0}, {1, 0}, {1, 1}}}, document.defaultEntityStyle(), {});
  EXPECT_EQ(run("SELHATCH"), finished("SELHATCH: 1 object(s) selected", true));
  EXPECT_EQ(document.selectedEntities, (Ids{hatched}));
}

TEST_F(ImmediateCommands, PreloadedGeometryCommands) {
  const std::uint64_t loop = addPolyline({{0, 0}, {4, 0}, {4, 4}, {0, 4}}, true);
  document.setEntitySelection({loop});
  const CommandReply box = run("BOUNDINGBOX");
  ASSERT_TRUE(box.ok);
  EXPECT_EQ(box.message, "BOUNDINGBOX created #" + std::to_string(document.selectedEntities[0]));

  // BOUNDINGBOX leaves its new outline selected, so the loop has to be selected again.
  document.setEntitySelection({loop});
  run("PLANARSRF");
  const std::uint64_t surface = document.selectedEntities.at(0);
  // Runs on the surface that PLANARSRF has just left selected.
  const CommandReply boundary = run("HATCHGENERATEBOUNDARY");
  EXPECT_EQ(boundary.message, "HATCHGENERATEBOUNDARY created 1 closed curve(s)");
  document.setEntitySelection({loop});
  EXPECT_EQ(run("HATCHGENERATEBOUNDARY"),
            CommandReply::failure("HATCHGENERATEBOUNDARY requires a Surface."));
  runtime.cancel();

  // The three lines meet end to end, {10,0} to {11,0} to {11,1} and back to {10,0}, which closes
  // the edge loop.
  const std::uint64_t a = addLine({10, 0}, {11, 0});
  const std::uint64_t b = addLine({11, 0}, {11, 1});
  const std::uint64_t c = addLine({11, 1}, {10, 0});
  document.setEntitySelection({a, b, c});
  const CommandReply edge = run("EDGESRF");
  ASSERT_TRUE(edge.ok) << edge.message;
  EXPECT_EQ(edge.message,
            "EDGESRF created Surface #" + std::to_string(document.selectedEntities[0]));
  EXPECT_NE(surface, document.selectedEntities[0]);
}

TEST_F(ImmediateCommands, MatchPropertiesOfSeveralSelected) {
  const std::uint32_t red = *document.layers.ensureLayer("Red");
  const std::uint64_t source = addLine({0, 0}, {1, 0}, red);
  const std::uint64_t target = addLine({0, 1}, {1, 1});
  const std::uint64_t locked = addLine({0, 2}, {1, 2}, lockedLayer());
  // The first selected object is the source and the others are targets. Of the two targets the
  // locked one is skipped, so the count is 1.
  document.setEntitySelection({source, target, locked});
  EXPECT_EQ(run("MATCHPROPERTIES"), finished("MATCHPROPERTIES applied to 1 object(s).", true));
  EXPECT_EQ(document.store.entityStyleOrDefault(target).layerId, static_cast<std::int32_t>(red));
  EXPECT_NE(document.store.entityStyleOrDefault(locked).layerId, static_cast<std::int32_t>(red));
}

TEST_F(ImmediateCommands, BlockTreeListsTheTreeAsAnOverlay) {
  const std::uint64_t member = addLine({0, 0}, {1, 0});
  const std::uint32_t definition = document.blocks.createDefinitionWithMembers("D", {member});
  document.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, {});
  const std::vector<std::string> rows = document.blocks.report();
  const CommandReply reply = run("BLOCKTREE");
  EXPECT_EQ(reply.kind, 21);
  EXPECT_EQ(reply.message, "BLOCKTREE: " + std::to_string(rows.size()) + " row(s)");
  EXPECT_EQ(reply.payload.substr(0, rows[0].size()), rows[0]);
  // The rows are joined by line ends with none after the last, so n rows contain n - 1 of them.
  EXPECT_EQ(std::count(reply.payload.begin(), reply.payload.end(), '\n'),
            static_cast<long>(rows.size()) - 1);
  EXPECT_EQ(runtime.commandActive, 0);
}

TEST_F(ImmediateCommands, SetLockedMarksComponentsInsideBlockEdit) {
  const std::uint64_t member = addLine({0, 0}, {1, 0});
  const std::uint32_t definition = document.blocks.createDefinitionWithMembers("D", {member});
  const std::uint64_t instance =
      document.blocks.addInstance(definition, AffineFunction2D{}, 0, 0, {});
  // Filling the stack puts the document into block edit directly, without running a command.
  document.blockEditStack = {instance};
  EXPECT_EQ(document.setLocked({member}, {}, true), 1u);
  // During block edit the lock is kept on the component of the definition, and the style flag of
  // the member entity stays clear. Code that asks whether a member is locked must therefore look
  // at the component.
  EXPECT_EQ(document.blocks.findDefinition(definition)->components[0].locked, 1);
  EXPECT_EQ(document.store.entityStyleOrDefault(member).flags & kStyleNotEditable, 0);
  // The return value counts changes, so locking the same member again gives 0.
  EXPECT_EQ(document.setLocked({member}, {}, true), 0u);
}

TEST_F(ImmediateCommands, HatchNeedsAnEditableTargetAndAKnownPattern) {
  const std::uint64_t loop = addPolyline({{0, 0}, {4, 0}, {4, 4}}, true, lockedLayer());
  EXPECT_FALSE(applyDefaultHatch(document, {loop}).has_value());
  // The loop is still the one entity: a refused hatch must not leave a surface behind.
  EXPECT_EQ(document.store.entityIds().size(), 1u);
  const std::uint64_t free = addPolyline({{0, 0}, {4, 0}, {4, 4}}, true);
  EXPECT_FALSE(applyHatchToSelection(document, {free}, "NOSUCH", 1, 0).has_value());
  // The pattern name is matched without regard to case, as "ansi31" finds ANSI31.
  const std::optional<std::uint64_t> surface =
      applyHatchToSelection(document, {free}, "ansi31", 2, 30);
  ASSERT_TRUE(surface.has_value());
  // A surface takes the hatch itself.
  EXPECT_EQ(applyHatchToSelection(document, {*surface}, "ANSI31", 1, 0), surface);
  // The same surface id comes back, and its scale has gone from 2 to 1: the hatch is replaced in
  // place and no second surface is made.
  EXPECT_EQ(document.store.findSurfaceHatch(*surface)->patternScale, 1.0);
}

TEST_F(ImmediateCommands, SuchSelectsLikeShapes) {
  const std::uint64_t a = addPolyline({{0, 0}, {10, 0}, {10, 5}}, false);
  // The same shape as a, moved by 50 along x, so position must not count in the comparison. The
  // single line added below has a different shape and must stay out.
  const std::uint64_t b = addPolyline({{50, 0}, {60, 0}, {60, 5}}, false);
  addLine({0, 100}, {3, 140});
  document.setEntitySelection({a});
  const CommandReply reply = run("SUCH");
  ASSERT_TRUE(reply.ok) << reply.message;
  // The two matches are the selected shape itself and its moved copy. The worst error is left out
  // of the comparison because its digits depend on rounding.
  EXPECT_EQ(reply.message.rfind("SUCH: 2 match(es) [geometry-rmse] RMSE<=0.050 worst=", 0), 0u)
      << reply.message;
  EXPECT_NE(std::find(document.selectedEntities.begin(), document.selectedEntities.end(), b),
            document.selectedEntities.end());
  // The index built for the search stays on the document after the command has ended.
  EXPECT_NE(document.suchIndex, nullptr);
}

}  // namespace
}  // namespace kv
