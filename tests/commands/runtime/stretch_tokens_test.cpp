// STRETCH by tokens: typed windows and polygons, picks, the base point, second point and
// displacement, and what is moved whole or in part.
#include "commands/runtime/command_input.h"
#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

using Ids = std::vector<std::uint64_t>;

// Plays STRETCH as a user types it, one line at a time through run and enter, and checks the
// prompts, the runtime's step and the line's end points. Selection tokens come first and an Enter
// closes the selection; then follow either a base point and a second point, or D and a
// displacement. What is selected and how far the command has got stay in document and runtime
// between lines, so tests that begin a second STRETCH first set up the selection they need.
// Geometry is read back from the store by id.
class StretchTokens : public StepTest {
 protected:
  Vec2 startOf(std::uint64_t id) { return document.store.findLine(id)->a; }
  Vec2 endOf(std::uint64_t id) { return document.store.findLine(id)->b; }
};

TEST_F(StretchTokens, CrossingWindowMovesOnlyTheEndsInside) {
  const std::uint64_t line = addLine({0, 0}, {10, 0});
  EXPECT_EQ(run("STRETCH C 8,-1").message, "Specify opposite crossing corner:");
  const CommandReply selected = run("12,1");
  EXPECT_EQ(selected.message, "STRETCH: 1 selected. Press Enter when done.");
  EXPECT_TRUE(selected.changed);
  // The second corner brings the command back to step 0, where the selection is still open, so a
  // separate Enter has to close it.
  EXPECT_EQ(runtime.step, 0);
  EXPECT_EQ(enter().message, "Specify base point or [Displacement]:");
  EXPECT_EQ(run("0,0").message,
            "Specify second point or Enter to use first point as displacement:");
  const CommandReply done = run("5,5");
  EXPECT_EQ(done.message, "STRETCH changed 1, unchanged 0, unsupported partial objects 0");
  EXPECT_TRUE(done.changed);
  EXPECT_EQ(startOf(line), (Vec2{0, 0}));
  // The box spans x 8 to 12 and y -1 to 1, so it holds only the end (10,0). Moving that by (5,5)
  // gives (15,5).
  EXPECT_EQ(endOf(line), (Vec2{15, 5}));
  EXPECT_EQ(runtime.commandActive, 0);
}

TEST_F(StretchTokens, TypedSelectionsStretchOrMoveWhole) {
  struct Case {
    const char* selection;
    Vec2 start;
    Vec2 end;
  };
  const Case cases[] = {
      // Right to left is a crossing: only the end inside moves.
      {"STRETCH 12,1 8,-1", {0, 0}, {15, 5}},
      {"STRETCH CP 8,-1 12,-1 12,1 8,1", {0, 0}, {15, 5}},
      // A window holds no outline: what it encloses moves whole.
      {"STRETCH W -1,-1 11,1", {5, 5}, {15, 5}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.selection);
    // A selection already held would make STRETCH go straight to the base point prompt, and the
    // case's own selection tokens would not be read as such.
    document.clearSelection();
    const std::uint64_t line = addLine({0, 0}, {10, 0});
    run(c.selection);
    // A CPolygon goes on taking points until Enter, so that case needs one Enter more than the
    // windows, which are complete at their second corner.
    if (runtime.step == -3) {
      EXPECT_EQ(enter().message, "STRETCH: 1 selected. Press Enter when done.");
    }
    EXPECT_EQ(runtime.selectedEntityIds, (Ids{line}));
    enter();
    run("0,0");
    EXPECT_EQ(run("5,5").message, "STRETCH changed 1, unchanged 0, unsupported partial objects 0");
    EXPECT_EQ(startOf(line), c.start);
    EXPECT_EQ(endOf(line), c.end);
    document.store.eraseEntity(line);
  }
}

TEST_F(StretchTokens, TypedWindowDirectionChoosesCrossingOrWindow) {
  const std::uint64_t line = addLine({0, 0}, {10, 0});
  // Right to left: a crossing takes the line touching it.
  run("STRETCH 12,1");
  EXPECT_EQ(run("8,-1").message, "STRETCH: 1 selected. Press Enter when done.");
  // Both resets are needed: the first STRETCH is still open, and the line it took would otherwise
  // count in the next selection.
  runtime.cancel();
  document.clearSelection();
  // Left to right: a window takes only what lies wholly inside.
  run("STRETCH 8,-1");
  EXPECT_EQ(run("12,1").message, "STRETCH: 0 selected. Press Enter when done.");
  // Enter on an empty selection is refused instead of moving on to the base point.
  EXPECT_EQ(enter(), CommandReply::failure("Select objects before pressing Enter."));
  EXPECT_EQ(startOf(line), (Vec2{0, 0}));
}

TEST_F(StretchTokens, WindowWithoutAreaKeepsTheFirstCorner) {
  run("STRETCH C 0,0");
  // The corners share y = 0, so the box has width 10 but height 0. The refusal leaves the command
  // waiting for another second corner.
  EXPECT_EQ(run("10,0"), CommandReply::failure("Crossing window must have nonzero area."));
  EXPECT_EQ(runtime.step, -2);
  EXPECT_EQ(runtime.crossingCorner, (Vec2{0, 0}));
  EXPECT_EQ(run("x"), CommandReply::failure("Specify crossing corner:"));
}

TEST_F(StretchTokens, PolygonNeedsThreeDistinctPointsAndUndoDropsOne) {
  run("STRETCH CP 0,0 1,1");
  run("2,2");
  // The three points are distinct but all lie on y = x, so it is the shape that is refused here
  // and not the count. The points stay in place for U to correct.
  EXPECT_EQ(enter(),
            CommandReply::failure("CPolygon requires three distinct points and a simple polygon."));
  EXPECT_EQ(runtime.polygonPoints.size(), 3u);
  EXPECT_TRUE(run("U").ok);
  EXPECT_EQ(runtime.polygonPoints, (std::vector<Vec2>{{0, 0}, {1, 1}}));
  EXPECT_EQ(run("nope"), CommandReply::failure("Specify polygon point:"));
  const std::uint64_t line = addLine({0, 0}, {10, 0});
  // Two U tokens empty the list, and each @ point is relative to the one before: (9,-1), (11,-1),
  // (11,1), (9,1), a square around the line's end.
  run("U U 9,-1 @2,0 @0,2 @-2,0");
  EXPECT_EQ(enter().message, "STRETCH: 1 selected. Press Enter when done.");
  EXPECT_EQ(runtime.selectedEntityIds, (Ids{line}));
}

TEST_F(StretchTokens, PickedByIdMovesWhole) {
  const std::uint64_t line = addLine({0, 0}, {10, 0});
  run("STRETCH " + std::to_string(line));
  enter();
  // An id pick brings no crossing outline, so both ends move by 5.
  const CommandReply reply = run("D 5,0,0");
  EXPECT_EQ(reply.message, "STRETCH changed 1, unchanged 0, unsupported partial objects 0");
  EXPECT_EQ(startOf(line), (Vec2{5, 0}));
  EXPECT_EQ(endOf(line), (Vec2{15, 0}));
}

TEST_F(StretchTokens, DisplacementStepRefusals) {
  const std::uint64_t line = addLine({0, 0}, {10, 0});
  run("STRETCH " + std::to_string(line));
  enter();
  run("D");
  EXPECT_EQ(runtime.step, 4);
  EXPECT_EQ(run("5,0,1"), CommandReply::failure("Enter displacement x,y or x,y,0:"));
  // Enter at this step repeats the last displacement, and no STRETCH has completed yet in this
  // test.
  EXPECT_EQ(enter(), CommandReply::failure("No previous displacement; enter x,y or x,y,0."));
  EXPECT_EQ(startOf(line), (Vec2{0, 0}));
}

TEST_F(StretchTokens, EnterAtTheSecondPointUsesTheBaseAndIsRemembered) {
  const std::uint64_t line = addLine({0, 0}, {10, 0});
  run("STRETCH " + std::to_string(line));
  enter();
  run("3,4");
  EXPECT_TRUE(enter().ok);
  EXPECT_EQ(startOf(line), (Vec2{3, 4}));
  // The next STRETCH repeats the displacement on Enter.
  document.setEntitySelection({line});
  EXPECT_EQ(run("STRETCH").message, "Specify base point or [Displacement]:");
  // This Enter answers the base point prompt; the one after it accepts the remembered (3,4),
  // taking the start from (3,4) to (6,8).
  enter();
  EXPECT_TRUE(enter().ok);
  EXPECT_EQ(startOf(line), (Vec2{6, 8}));
}

TEST_F(StretchTokens, LockedAfterPickingMovesNothing) {
  const std::uint32_t layer = *document.layers.ensureLayer("L");
  const std::uint64_t line = addLine({0, 0}, {10, 0}, layer);
  run("STRETCH " + std::to_string(line));
  enter();
  // The layer is locked only after the selection is closed, so the refusal must come from a check
  // made when the move is applied.
  document.layers.setLayerLocked(layer, true);
  EXPECT_EQ(run("D 5,0"), CommandReply::failure("STRETCH selection is locked/off/frozen; restore "
                                                "visibility/unlock before editing."));
  EXPECT_EQ(startOf(line), (Vec2{0, 0}));
}

TEST_F(StretchTokens, OtherWordsAtTheFirstStep) {
  run("STRETCH");
  EXPECT_EQ(run("BOGUS"), CommandReply::failure("Select objects or use Crossing/CPolygon."));
  EXPECT_TRUE(run("R").ok);
  EXPECT_EQ(runtime.selectionMode, kSelectionModeRemove);
  EXPECT_TRUE(run("A").ok);
  EXPECT_EQ(runtime.selectionMode, kSelectionModeAdd);
}

TEST(ParseStretchPoint, TakesAZeroThirdCoordinate) {
  EXPECT_EQ(parseStretchPoint("5,0,0", std::nullopt), (Vec2{5, 0}));
  // The @ form adds to the point passed in: (1,1) plus (1,2) is (2,3).
  EXPECT_EQ(parseStretchPoint("@1,2,0", Vec2{1, 1}), (Vec2{2, 3}));
  EXPECT_FALSE(parseStretchPoint("5,0,1", std::nullopt).has_value());
  // An empty third coordinate is refused, not read as zero.
  EXPECT_FALSE(parseStretchPoint("5,0,", std::nullopt).has_value());
  EXPECT_EQ(parseStretchPoint("5,6", std::nullopt), (Vec2{5, 6}));
}

}  // namespace
}  // namespace kv
