// Canvas input to the running command: clicked points, entity and block picks, selection
// windows, the three routing questions and the quick LINE continuation.
#include <array>
#include <cmath>

#include "commands/selection/apply_selection.h"
#include "core/geometry/quantize.h"
#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

using Ids = std::vector<std::uint64_t>;

class CanvasInput : public StepTest {
 protected:
  // Sets the running command directly, without its start code or any tokens, so a test can put a
  // command at whatever step it needs. Held picks are left alone; the caller has to reset them.
  void begin(const std::string& name, int step = 0) {
    runtime.activeName = name;
    runtime.commandActive = 1;
    runtime.step = step;
  }
  // Builds a block around one fresh line and places it without rotation. The definition is named
  // after the line's id, so several calls in one document get different names.
  std::uint64_t addInstance(Vec2 at = {0, 0}) {
    const std::uint64_t member = addLine({0, 0}, {1, 0});
    const std::uint32_t definition =
        document.blocks.createDefinitionWithMembers("B" + std::to_string(member), {member});
    return document.blocks.addInstance(definition, AffineFunction2D::translation(at), 0, 0, {});
  }
};

TEST_F(CanvasInput, PointIsRoundedWrittenBackAndHandedOnAsSeventeenDigits) {
  run("LINE");
  Vec2 point{0.1, 0.2};
  EXPECT_TRUE(runtime.acceptPoint(point).ok);
  EXPECT_EQ(point, (Vec2{quantizeCoordinate(0.1), quantizeCoordinate(0.2)}));
  // Seventeen significant digits are enough for a double to survive the trip through text.
  // Rounding moved 0.1 to the neighbouring double just below it, and the text shows exactly that
  // value, so the parsed token equals the point written back to the caller.
  EXPECT_EQ(runtime.currentLine, "LINE 0.099999999999999992,0.19999999999999998");
  EXPECT_EQ(runtime.points, (std::vector<Vec2>{point}));

  // Out of the coordinate range: refused, the caller's point untouched.
  Vec2 far{1e13, 0};
  EXPECT_EQ(runtime.acceptPoint(far),
            CommandReply::failure("Point must be finite and within the CAD coordinate range."));
  EXPECT_EQ(far, (Vec2{1e13, 0}));
  // NaN needs a case of its own, because it compares false with both ends of a range and could
  // slip past a plain limit test.
  Vec2 nan{std::nan(""), 0};
  EXPECT_FALSE(runtime.acceptPoint(nan).ok);

  // A point LINE refuses leaves the running line as it was.
  Vec2 same = point;
  EXPECT_FALSE(runtime.acceptPoint(same).ok);
  EXPECT_EQ(runtime.currentLine, "LINE 0.099999999999999992,0.19999999999999998");
}

TEST_F(CanvasInput, PointRefusals) {
  Vec2 point{1, 2};
  EXPECT_EQ(runtime.acceptPoint(point), CommandReply::failure("No active command."));
  run("LAYER RENAME");
  EXPECT_EQ(runtime.acceptPoint(point),
            CommandReply::failure("Layer rename requires typed text, not a canvas coordinate."));
}

TEST_F(CanvasInput, PointCarriesItsGridNodeForTheOneToken) {
  run("LINE");
  GridSnapResult node;
  node.point = {5, 5};
  Vec2 point{5, 5};
  // The grid node travels beside the point, since the text token carries only coordinates. LINE
  // stores it with the vertex, and the current node is emptied afterwards so that the next token
  // does not inherit it.
  runtime.acceptPoint(point, node);
  EXPECT_EQ(runtime.vertexGridSnaps.front(), node);
  EXPECT_FALSE(runtime.currentGridSnap.has_value());
}

TEST_F(CanvasInput, EntityPickRefusalsAndCollection) {
  const std::uint64_t a = addLine({0, 0}, {1, 0});
  EXPECT_EQ(runtime.acceptEntityPick(a), CommandReply::failure("No active command."));
  run("JOIN");
  EXPECT_EQ(runtime.acceptEntityPick(0), CommandReply::failure("Invalid entity selection."));
  // Id 0 and an id that no entity has get the same answer.
  EXPECT_EQ(runtime.acceptEntityPick(999), CommandReply::failure("Invalid entity selection."));
  const CommandReply first = runtime.acceptEntityPick(a);
  // Picking the same entity twice is not an error and gives an equal reply, but the id is held
  // only once, both in the runtime and in the document selection.
  const CommandReply again = runtime.acceptEntityPick(a);
  EXPECT_TRUE(again.changed);
  EXPECT_EQ(again.message, "Select objects [CURRENT]:");
  EXPECT_EQ(first, again);
  EXPECT_EQ(runtime.selectedEntityIds, (Ids{a}));
  EXPECT_EQ(document.selectedEntities, (Ids{a}));
}

TEST_F(CanvasInput, EntityPickGoesToTheStepWithItsPickPoint) {
  const std::uint64_t line = addLine({0, 0}, {10, 0});
  run("OFFSET");
  const CommandReply reply = runtime.acceptEntityPick(line, Vec2{3, 0});
  EXPECT_TRUE(reply.ok);
  EXPECT_EQ(runtime.selectedEntityIds, (Ids{line}));
  // The pick point belongs to the one token it came with; once the step has run, it must not be
  // left for a later pick.
  EXPECT_FALSE(runtime.pickPoint.has_value());
}

TEST_F(CanvasInput, BlockPickForMoveCollectsAndAsksForTheBasePoint) {
  const std::uint64_t instance = addInstance();
  EXPECT_EQ(runtime.acceptBlockPick(instance), CommandReply::failure("No active command."));
  run("LINE");
  // The message is the same whether the command takes no blocks, as here, or the instance does not
  // exist, as with 999 below.
  EXPECT_EQ(runtime.acceptBlockPick(instance),
            CommandReply::failure("Invalid block selection for active command."));
  runtime.cancel();
  run("MOVE");
  EXPECT_EQ(runtime.acceptBlockPick(999),
            CommandReply::failure("Invalid block selection for active command."));
  const CommandReply reply = runtime.acceptBlockPick(instance);
  EXPECT_TRUE(reply.changed);
  // MOVE needs no Enter after a block pick: the one instance completes the selection and the
  // command goes on to its base point.
  EXPECT_EQ(reply.message, "Specify base point:");
  EXPECT_EQ(runtime.selectedBlockIds, (Ids{instance}));
  EXPECT_EQ(document.selectedInstances, (Ids{instance}));
}

TEST_F(CanvasInput, XclipPickMustBeAReference) {
  const std::uint64_t plain = addInstance();
  run("XCLIP");
  EXPECT_EQ(runtime.acceptBlockPick(plain),
            CommandReply::failure("XCLIP: select an external reference (XREF) block."));
  // The mark sits on the definition, not on the instance, so setting it there turns the block
  // refused above into an acceptable one.
  document.blocks.findDefinition(document.blocks.findInstance(plain)->definitionId)
      ->externalReference = 1;
  // Any step other than 0 would do here: the check is that choosing a reference takes XCLIP back
  // to its first step.
  runtime.step = 3;
  EXPECT_TRUE(runtime.acceptBlockPick(plain).ok);
  EXPECT_EQ(runtime.step, 0);
  EXPECT_EQ(runtime.selectedBlockIds, (Ids{plain}));
}

TEST_F(CanvasInput, RoutingQuestionsFollowCommandAndStep) {
  struct Case {
    const char* name;
    int step;
    bool entityHeld;
    bool wantsWindow;
    bool entityPick;
  };
  // MOVE stops asking once an entity is held, while JOIN goes on collecting with one held. OFFSET,
  // AREA and TWEENCURVE take single picks but no window. STRETCH and OFFSET stop taking picks once
  // they leave step 0.
  const Case cases[] = {
      {"STRETCH", 0, false, true, true},  {"STRETCH", 1, false, false, false},
      {"MOVE", 0, false, true, true},     {"MOVE", 0, true, false, false},
      {"JOIN", 3, true, true, true},      {"BLOCK", 1, false, false, false},
      {"XCLIP", 6, false, false, false},  {"OFFSET", 0, false, false, true},
      {"OFFSET", 1, false, false, false}, {"TRIM", 2, false, false, false},
      {"AREA", 0, false, false, true},    {"TWEENCURVE", 0, true, false, true},
      {"LINE", 0, false, false, false},   {"EXPLODE", 0, false, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " step " + std::to_string(c.step));
    // begin sets only the name, the active flag and the step, so ids held for the previous case
    // have to be dropped here.
    runtime.resetStepState();
    begin(c.name, c.step);
    // No entity 42 exists in the document; the answers depend on the command, its step and whether
    // something is held.
    if (c.entityHeld) runtime.selectedEntityIds = {42};
    EXPECT_EQ(runtime.wantsSelection(), c.wantsWindow);
    EXPECT_EQ(runtime.acceptsEntityPick(), c.entityPick);
  }
  runtime.cancel();
  EXPECT_FALSE(runtime.wantsSelection());
  EXPECT_FALSE(runtime.acceptsEntityPick());
  // XCLIP takes an entity only at step 6 once a reference is chosen.
  begin("XCLIP", 6);
  runtime.selectedBlockIds = {7};
  EXPECT_TRUE(runtime.acceptsEntityPick());
  runtime.step = 5;
  EXPECT_FALSE(runtime.acceptsEntityPick());
}

TEST_F(CanvasInput, RemoveWindowThatEmptiesTheSelectionClearsThePicks) {
  const std::uint64_t line = addLine({0, 0}, {1, 0});
  run("MOVE");
  document.setEntitySelection({line});
  BoundsSelection window;
  window.entityIds = {line};
  // Mode 2 takes the window's content out of the selection. The line was all that was selected, so
  // nothing is left and the reply asks for objects again instead of moving on to the base point.
  const CommandReply reply = runtime.acceptSelectionWindow(window, 2);
  EXPECT_TRUE(reply.ok);
  EXPECT_TRUE(reply.changed);
  EXPECT_EQ(reply.message, "Selection cleared; choose objects or Esc to cancel.");
  EXPECT_TRUE(document.selectedEntities.empty());

  // A window without content is refused, not treated as an empty selection.
  EXPECT_EQ(runtime.acceptSelectionWindow(BoundsSelection{}, 1),
            CommandReply::failure("Selection window contains no selectable objects."));
}

TEST_F(CanvasInput, WindowForMoveRunsCurrent) {
  const std::uint64_t line = addLine({0, 0}, {1, 0});
  run("MOVE");
  BoundsSelection window;
  window.entityIds = {line};
  const CommandReply reply = runtime.acceptSelectionWindow(window, 0);
  // A window completes MOVE's selection at once, unlike JOIN, which collects and waits for Enter.
  EXPECT_EQ(reply.message, "Specify base point:");
  EXPECT_EQ(runtime.selectedEntityIds, (Ids{line}));
}

TEST_F(CanvasInput, WindowContentIsCheckedBeforeTheSelectionChanges) {
  const std::uint64_t line = addLine({0, 0}, {1, 0});
  const std::uint64_t instance = addInstance();
  const std::uint64_t kept = addLine({5, 5}, {6, 5});
  // The window holds one line and one instance, a mix that BLOCKEDIT, JOIN and EXPLODE each refuse
  // for a reason of their own. MOVE is given an imported leaf as well, and that is what it
  // refuses.
  BoundsSelection window;
  window.entityIds = {line};
  window.instanceIds = {instance};
  DwgSemanticSelectionRef leaf;
  leaf.sourceId = (1ull << 63) | 1;
  leaf.bounds = Aabb2{0, 0, 1, 1};
  struct Case {
    const char* name;
    bool withLeaf;
    const char* message;
  };
  const Case cases[] = {
      {"BLOCKEDIT", false, "BLOCKEDIT: select exactly one BLOCK/INSERT in the window."},
      {"JOIN", false, "JOIN: window contains BLOCK/INSERT; choose native editable geometry only."},
      {"EXPLODE", false, "EXPLODE: select blocks or polylines, not a mixed collection."},
      {"MOVE", true,
       "MOVE: imported DWG selection needs explicit promotion; selection not applied."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The refused window leaves the previous command running, so it is cancelled first; otherwise
    // the next name would reach it as a token.
    runtime.cancel();
    document.clearSelection();
    run(c.name);
    // The block commands take a window only while nothing is selected.
    const bool blockCommand =
        c.name == std::string("BLOCKEDIT") || c.name == std::string("EXPLODE");
    // The kept line is not part of the window, so if a refused window replaced the selection or
    // added to it, the comparison below would show it.
    if (!blockCommand) document.setEntitySelection({kept});
    const Ids before = document.selectedEntities;
    BoundsSelection shown = window;
    if (c.withLeaf) shown.semanticRefs = {leaf};
    EXPECT_EQ(runtime.acceptSelectionWindow(shown, 1), CommandReply::failure(c.message));
    EXPECT_EQ(document.selectedEntities, before);
  }
}

TEST_F(CanvasInput, NativeOnlyWindowCollectsForEnter) {
  const std::uint64_t a = addLine({0, 0}, {1, 0});
  const std::uint64_t b = addLine({1, 0}, {2, 0});
  run("JOIN");
  BoundsSelection window;
  window.entityIds = {a, b};
  const CommandReply reply = runtime.acceptSelectionWindow(window, 0);
  EXPECT_EQ(reply.message, "JOIN: 2 object(s) collected. Press Enter to continue.");
  EXPECT_TRUE(reply.changed);
  EXPECT_EQ(runtime.selectedEntityIds, (Ids{a, b}));
  // Finding the prefix at position 0 means that the message starts with it. The id after the # is
  // left open. The two lines meet at (1, 0), so they can be joined.
  EXPECT_EQ(enter().message.rfind("JOIN created #", 0), 0u);
}

TEST_F(CanvasInput, BlockEditByWindowEntersTheBlock) {
  const std::uint64_t instance = addInstance();
  run("BLOCKEDIT");
  BoundsSelection window;
  window.instanceIds = {instance};
  // Exactly one instance in the window is enough: the block is entered at once, with no Enter in
  // between.
  EXPECT_EQ(runtime.acceptSelectionWindow(window, 0).message,
            "BLOCKEDIT entered block #" + std::to_string(instance));
  EXPECT_EQ(document.activeBlockEditInstance(), instance);
}

TEST_F(CanvasInput, StretchTakesABlockPickAsAWindow) {
  const std::uint64_t instance = addInstance({5, 5});
  run("STRETCH");
  // The pick is collected like a window with one object in it, so STRETCH stays in its selection
  // step until Enter.
  EXPECT_EQ(runtime.acceptBlockPick(instance).message,
            "STRETCH: 1 selected. Press Enter when done.");
  EXPECT_EQ(runtime.selectedBlockIds, (Ids{instance}));
  enter();
  const CommandReply reply = run("D 1,2");
  EXPECT_EQ(reply.message, "STRETCH changed 1, unchanged 0, unsupported partial objects 0");
  // The block's origin was placed at (5, 5) and the displacement is (1, 2), so it ends at (6, 7).
  // The whole instance moves by its transform.
  EXPECT_EQ(document.blocks.instanceWorldTransform(instance).apply({0, 0}), (Vec2{6, 7}));
}

TEST_F(CanvasInput, SemanticPicksGoToSuchAndLeakSimWalls) {
  DwgSemanticSelectionRef wall;
  wall.sourceId = (1ull << 63) | 1;
  wall.bounds = Aabb2{0, 0, 1, 1};
  // With no command running, the refusal already speaks for LEAKSIM.
  EXPECT_EQ(runtime.acceptSemanticPick(wall),
            CommandReply::failure("LEAKSIM: invalid semantic wall selection"));
  run("LEAKSIM");
  EXPECT_TRUE(runtime.acceptSemanticPick(wall).changed);
  // A repeated wall is accepted but not added again: the runtime and the document both keep one
  // entry.
  EXPECT_TRUE(runtime.acceptSemanticPick(wall).ok);
  EXPECT_EQ(runtime.selectedLeaves.size(), 1u);
  EXPECT_EQ(document.selectedSemantic.size(), 1u);
  DwgSemanticSelectionRef broken = wall;
  // One bound that is not a number is enough to refuse the pick, even though the source id is one
  // already taken.
  broken.bounds = Aabb2{0, 0, std::nan(""), 1};
  EXPECT_FALSE(runtime.acceptSemanticPick(broken).ok);
}

TEST_F(CanvasInput, BlockRenameByWindowTakesTheInstance) {
  const std::uint64_t instance = addInstance();
  run("BLOCKRENAME");
  BoundsSelection window;
  window.instanceIds = {instance};
  const CommandReply reply = runtime.acceptSelectionWindow(window, 0);
  EXPECT_TRUE(reply.ok) << reply.message;
  EXPECT_EQ(reply.message, "New block definition name:");
  EXPECT_EQ(document.selectedInstances, (Ids{instance}));
  // The command is still running after the window, so this line reaches it as the new name and not
  // as a command word.
  EXPECT_EQ(run("Door").message, "Block definition renamed: Door");
}

// Adds nothing to the fixture; it only puts the quick LINE tests under a suite name of their own.
class LineContinuation : public CanvasInput {};

TEST_F(LineContinuation, AnchorIsTheNearerEndAndTheStartOnATie) {
  const std::uint64_t line = addLine({0, 0}, {10, 0});
  document.setEntitySelection({line});
  // From (9, 3) the end is about 3.2 away and the start about 9.5. From (5, 3) both are equally
  // far, and the tie goes to the start.
  EXPECT_EQ(runtime.quickLineAnchor({9, 3}), (Vec2{10, 0}));
  EXPECT_EQ(runtime.quickLineAnchor({5, 3}), (Vec2{0, 0}));
  EXPECT_FALSE(runtime.quickLineAnchor({1e13, 0}).has_value());
  run("MOVE");
  // The same cursor gave an anchor while idle; a running command switches the continuation off.
  EXPECT_FALSE(runtime.quickLineAnchor({9, 3}).has_value());
}

TEST_F(LineContinuation, ContinuesFromTheEndInTheSourceStyle) {
  const std::uint64_t line = addLine({0, 0}, {10, 0});
  EntityStyle style = document.store.entityStyleOrDefault(line);
  style.color = 0x12AB34;
  style.flags = 0;
  ASSERT_TRUE(document.store.setEntityStyle(line, style));
  document.setEntitySelection({line});
  // The nearest end to this click is the click itself, so the new line would have no length.
  Vec2 end{10, 0};
  EXPECT_EQ(runtime.continueLine(end),
            CommandReply::failure("Continuation point is too close to the LINE endpoint."));
  // (5, 4) is equally far from both ends, so the line starts at (0, 0) by the tie rule. The new
  // line becomes the selection and its end becomes the last LINE point, ready for another
  // continuation.
  Vec2 click{5, 4};
  const CommandReply reply = runtime.continueLine(click);
  ASSERT_TRUE(reply.ok);
  const std::uint64_t added = document.selectedEntities.front();
  EXPECT_EQ(reply.message,
            "LINE continued #" + std::to_string(added) + " from #" + std::to_string(line));
  EXPECT_EQ(document.store.findLine(added)->a, (Vec2{0, 0}));
  EXPECT_EQ(document.store.findLine(added)->b, (Vec2{5, 4}));
  EXPECT_EQ(document.lastLinePoint, (Vec2{5, 4}));
  EXPECT_EQ(document.store.entityStyleOrDefault(added), style);

  document.setEntitySelection({});
  Vec2 again{1, 1};
  EXPECT_EQ(runtime.continueLine(again),
            CommandReply::failure("Quick LINE continuation requires one editable LINE and a "
                                  "valid canvas coordinate."));
}

TEST_F(LineContinuation, InsideBlockEditTheLineIsDrawnInTheDefinition) {
  const std::uint64_t component = addLine({0, 0}, {10, 0});
  EntityStyle style = document.store.entityStyleOrDefault(component);
  // The component carries the flag that keeps it from being drawn outside its block. The new line
  // has to take it over, or it would also appear by itself in the drawing.
  style.flags |= kStyleNotShownAlone;
  document.store.setEntityStyle(component, style);
  const std::uint32_t definition = document.blocks.createDefinitionWithMembers("D", {component});
  AffineFunction2D placement;  // a quarter turn, then to (100, 0)
  placement.tx = 100;
  placement.m00 = 0;
  placement.m10 = 1;
  placement.m01 = -1;
  placement.m11 = 0;
  const std::uint64_t instance = document.blocks.addInstance(definition, placement, 0, 0, {});
  // Puts the document inside the block directly, without running BLOCKEDIT.
  document.blockEditStack.push_back(instance);
  document.setEntitySelection({component});
  // The placement sends (x, y) to (100 - y, x), so the component runs from (100, 0) to (100, 10)
  // in the world. The click is nearer to the second end. Taken back into the definition, that end
  // is (10, 0) and the click is (30, 0).
  Vec2 click{100, 30};
  const CommandReply reply = runtime.continueLine(click);
  ASSERT_TRUE(reply.ok) << reply.message;
  const std::uint64_t added = document.selectedEntities.front();
  const std::optional<LineRecord> made = document.store.findLine(added);
  EXPECT_EQ(made->a, (Vec2{10, 0}));
  EXPECT_EQ(made->b, (Vec2{30, 0}));
  EXPECT_NE(document.store.entityStyleOrDefault(added).flags & kStyleNotShownAlone, 0);
  const auto& components = document.blocks.findDefinition(definition)->components;
  // The store alone is not enough: the line belongs to the block only once the definition lists it
  // as a component.
  EXPECT_TRUE(std::any_of(components.begin(), components.end(),
                          [&](const BlockComponent& c) { return c.entityId == added; }));
  EXPECT_EQ(reply.message,
            "LINE continued #" + std::to_string(added) + " from #" + std::to_string(component));
}

}  // namespace
}  // namespace kv
