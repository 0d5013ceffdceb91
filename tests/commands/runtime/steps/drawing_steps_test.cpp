// LINE, POLYLINE, CURVE, REVCLOUD, RECTANGLE, CIRCLE and ARC driven token by token, with undo
// and drawing inside BLOCKEDIT.
#include <cmath>
#include <cstdint>
#include <numbers>

#include "core/cad_source/curve_frame.h"
#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

using DrawingSteps = StepTest;

// Drives the drawing commands through their prompts and checks both sides of each step: the draft
// held by the runtime (points, step, prompt, segment ids) and what reaches the document's store.
// LINE stores a segment as soon as its second point arrives, while POLYLINE and CURVE hold a draft
// until they are finished or closed. A refused token must leave the draft usable, so many tests
// continue after a failure. The last tests draw while a block instance is being edited, where
// points typed in drawing coordinates are stored in those of the definition.
TEST_F(DrawingSteps, LineEnterAtOnceFinishesWithAChange) {
  run("LINE");
  const CommandReply reply = enter();
  EXPECT_TRUE(reply.ok);
  EXPECT_TRUE(reply.changed);
  EXPECT_EQ(reply.message, "LINE finished");
  EXPECT_EQ(runtime.commandActive, 0);
}

TEST_F(DrawingSteps, LineRefusesARepeatedPointAndKeepsTheFirst) {
  run("LINE 1,1");
  const CommandReply reply = run("1,1");
  EXPECT_EQ(reply, CommandReply::failure("LINE requires two distinct points."));
  // The refused point must not be appended, or the next segment would start from a duplicate.
  ASSERT_EQ(runtime.points.size(), 1u);
  EXPECT_EQ(runtime.points[0], (Vec2{1, 1}));
  EXPECT_TRUE(document.store.entityIdsOfKind(1).empty());
}

TEST_F(DrawingSteps, LineReportsEachSegmentAndClosesBackToTheFirstPoint) {
  EXPECT_EQ(run("LINE 0,0").message, "Specify next point [Undo] <Enter/Space to finish>:");
  const CommandReply first = run("10,0");
  EXPECT_EQ(first.message, "LINE created #1; Specify next point [Undo] <Enter/Space to finish>:");
  EXPECT_TRUE(first.changed);
  run("10,10");
  // Each new segment replaces the selection, so only the second one is selected after two.
  EXPECT_EQ(document.selectedEntities, (std::vector<std::uint64_t>{2}));
  EXPECT_EQ(document.lastLinePoint, (Vec2{10, 10}));

  // Option words are matched whole: C and close work, while CL is read as a bad point.
  const CommandReply refused = run("CL");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.message,
            "Invalid point or option. Use x,y, @x,y, @distance<angle, direct distance, Undo or "
            "Close.");

  const CommandReply closed = run("close");
  EXPECT_EQ(closed.message, "LINE closed #3");
  EXPECT_EQ(runtime.commandActive, 0);
  const std::optional<LineRecord> segment = document.store.findLine(3);
  ASSERT_TRUE(segment.has_value());
  // The closing segment runs from the last point back to the first, and is a stored line of its
  // own.
  EXPECT_EQ(segment->a, (Vec2{10, 10}));
  EXPECT_EQ(segment->b, (Vec2{0, 0}));
}

TEST_F(DrawingSteps, LineCloseNeedsTwoSegments) {
  run("LINE 0,0 10,0");
  // One segment has just two ends, so closing it would only draw the same line backwards.
  EXPECT_EQ(run("C"), CommandReply::failure("LINE Close requires two existing segments."));
}

TEST_F(DrawingSteps, LineWithTheIdSpaceUsedUpFailsAndKeepsItsPoints) {
  run("LINE 0,0");
  // With the counter at its maximum no further id can be given out, which makes the store refuse
  // the segment.
  document.store.nextEntityId = UINT64_MAX;
  const CommandReply reply = run("10,0");
  EXPECT_EQ(reply, CommandReply::failure("entity id space exhausted"));
  // The new point is dropped along with the failed segment. Points and segment ids stay in step,
  // with one point and no segments, and the command keeps running.
  EXPECT_EQ(runtime.points.size(), 1u);
  EXPECT_TRUE(runtime.segmentIds.empty());
  EXPECT_EQ(runtime.commandActive, 1);
}

TEST_F(DrawingSteps, LineUndoErasesTheLastSegment) {
  run("LINE 0,0 10,0 10,10");
  const CommandReply reply = run("U");
  EXPECT_TRUE(reply.ok);
  EXPECT_TRUE(reply.changed);
  EXPECT_FALSE(document.store.containsEntity(2));
  EXPECT_TRUE(document.store.containsEntity(1));
  // Undo takes back the segment and its end point together: three points become two, and the next
  // segment starts from (10,0) again.
  EXPECT_EQ(runtime.points.size(), 2u);
  EXPECT_EQ(runtime.lastPoint, (Vec2{10, 0}));
  // The selection falls back to the segment before the erased one, and to nothing once the second
  // undo removes that too.
  EXPECT_EQ(document.selectedEntities, (std::vector<std::uint64_t>{1}));
  run("undo");
  EXPECT_TRUE(document.selectedEntities.empty());
  EXPECT_EQ(run("U"), CommandReply::failure("No LINE segment to undo."));
}

TEST_F(DrawingSteps, LineUndoNoticesASegmentErasedElsewhere) {
  run("LINE 0,0 10,0");
  // The segment is erased directly in the store, so the id the command remembers no longer names
  // an entity. Undo has to notice this instead of taking back a point for a segment that is gone.
  document.store.eraseEntity(1);
  EXPECT_EQ(run("U"), CommandReply::failure("LINE state changed; cancel and restart LINE."));
}

TEST_F(DrawingSteps, UndoStepWithoutADrawingChainFails) {
  EXPECT_EQ(runtime.undoStep(true), CommandReply::failure("No active drawing chain."));
  // CIRCLE is active here but builds no chain of segments, so the reply is the same as with no
  // command.
  run("CIRCLE");
  EXPECT_EQ(runtime.undoStep(true), CommandReply::failure("No active drawing chain."));
}

TEST_F(DrawingSteps, PolylineWidthAppliesToTheSegmentsDrawnAfterIt) {
  run("POLYLINE W");
  EXPECT_EQ(runtime.prompt, "Specify non-negative polyline width:");
  EXPECT_EQ(run("-1"), CommandReply::failure("Specify non-negative polyline width:"));
  // The first token answers the pending width prompt, and the other three are vertices. The
  // refused -1 left that prompt open.
  run("2 0,0 10,0 10,10");
  const CommandReply reply = enter();
  EXPECT_EQ(reply.message, "POLYLINE created #1");
  const std::optional<PathRecord> path = document.store.findPath(1);
  ASSERT_TRUE(path.has_value());
  ASSERT_EQ(path->vertices.size(), 3u);
  // A vertex carries the width of the segment that starts at it. Three vertices make two segments,
  // so the first two hold 2 and the last, which starts none, holds 0.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(path->vertices[i].startWidth, 2.0);
    EXPECT_EQ(path->vertices[i].endWidth, 2.0);
  }
  EXPECT_EQ(path->vertices[2].startWidth, 0.0);
  EXPECT_EQ(path->vertices[2].endWidth, 0.0);
  EXPECT_EQ(path->closed, 0);
  EXPECT_EQ(document.lastLinePoint, (Vec2{10, 10}));
}

TEST_F(DrawingSteps, PolylineArcNeedsItsEndpointBeforeFinishing) {
  EXPECT_EQ(run("POLYLINE A"), CommandReply::failure("Specify first point before Arc."));
  // The point after A is one the arc passes through, not its end, so Enter here would leave half
  // an arc.
  run("0,0 A 5,5");
  EXPECT_EQ(enter(), CommandReply::failure("Arc requires an endpoint, or Undo/Line/Esc."));
  EXPECT_EQ(runtime.prompt, "Arc endpoint [Undo/Line]:");
  run("10,0");
  enter();
  const std::optional<PathRecord> path = document.store.findPath(1);
  ASSERT_TRUE(path.has_value());
  // The point on the arc is used up in the bulge of the first vertex, so only the two ends are
  // stored.
  ASSERT_EQ(path->vertices.size(), 2u);
  // A half circle from (0,0) over (5,5) to (10,0) runs clockwise.
  EXPECT_NEAR(path->vertices[0].bulge, -1.0, 1e-12);
}

TEST_F(DrawingSteps, PolylineRefusesCollinearArcsAndZeroSegments) {
  run("POLYLINE 0,0");
  EXPECT_EQ(run("0,0"), CommandReply::failure("Polyline segment must have non-zero length."));
  EXPECT_EQ(run("X"), CommandReply::failure("Invalid polyline point or option."));
  run("A 5,0");
  // (0,0), (5,0) and (10,0) all lie on the x axis, so no circle passes through them. The end point
  // is not added.
  EXPECT_EQ(run("10,0"), CommandReply::failure("Arc requires three non-collinear points."));
  EXPECT_EQ(runtime.points.size(), 1u);
}

TEST_F(DrawingSteps, PolylineCloseDropsARepeatedFirstVertex) {
  run("POLYLINE 0,0 10,0 10,10 0,0");
  EXPECT_EQ(run("CLOSE").message, "POLYLINE created #1");
  const std::optional<PathRecord> path = document.store.findPath(1);
  ASSERT_TRUE(path.has_value());
  // Four points were typed and the last equals the first. It is dropped because the closed flag
  // already supplies the edge back, and keeping it would leave an edge of zero length.
  EXPECT_EQ(path->vertices.size(), 3u);
  EXPECT_EQ(path->closed, 1);
  // After a close the pen is back at the first vertex, not at the last one typed before it.
  EXPECT_EQ(document.lastLinePoint, (Vec2{0, 0}));
}

TEST_F(DrawingSteps, PolylineCloseRefusals) {
  run("POLYLINE 0,0 10,0");
  EXPECT_EQ(run("C"),
            CommandReply::failure("Polyline requires two vertices; Close requires three."));
  // There are now three vertices, but the last repeats the first. The count check passes and the
  // check for distinct vertices refuses the close.
  run("0,0");
  EXPECT_EQ(run("C"), CommandReply::failure("Close requires three distinct vertices."));
  EXPECT_EQ(runtime.commandActive, 1);
  EXPECT_TRUE(document.store.entityIds().empty());
}

TEST_F(DrawingSteps, PolylineUndoTakesBackOneThingPerCall) {
  // Two vertices and a pending arc point are set up, so the calls below have different kinds of
  // state to take back.
  run("POLYLINE 0,0 10,0 A 15,5");
  runtime.undoStep(true);
  EXPECT_FALSE(runtime.arcMidPoint.has_value());
  EXPECT_EQ(runtime.points.size(), 2u);
  // undoStep(true) also adds U to the recorded command line, as if it had been typed.
  EXPECT_EQ(runtime.currentLine, "POLYLINE 0,0 10,0 A 15,5 U");
  run("W");
  run("U");
  // A pending width prompt is taken back before any vertex, so this U leaves both points in place.
  EXPECT_FALSE(runtime.widthPending);
  run("U");
  EXPECT_EQ(runtime.points.size(), 1u);
  // points and polylineVertices run in parallel and must shrink together.
  EXPECT_EQ(runtime.polylineVertices.size(), 1u);
  EXPECT_EQ(runtime.lastPoint, (Vec2{0, 0}));
  run("U");
  EXPECT_EQ(run("U"), CommandReply::failure("No polyline vertex to undo."));
}

TEST_F(DrawingSteps, CurveEnterWithOnePointCancels) {
  run("CURVE 0,0");
  const CommandReply reply = enter();
  // One point makes no curve, so Enter ends the command as a cancel and stores nothing.
  EXPECT_EQ(reply.message, "*Cancel*");
  EXPECT_EQ(runtime.commandActive, 0);
  EXPECT_TRUE(document.store.entityIds().empty());
}

TEST_F(DrawingSteps, CurveTakesCButNotCloseAsItsCloseWord) {
  run("CURVE 0,0 10,0 10,10");
  // CURVE knows only C as its close word; CLOSE falls through to point parsing and fails there
  // without ending the draft.
  EXPECT_EQ(
      run("CLOSE"),
      CommandReply::failure("Invalid point. Use x,y, @x,y, @distance<angle, or direct distance."));
  EXPECT_EQ(run("C").message, "CURVE closed #1");
  const std::optional<PathRecord> path = document.store.findPath(1);
  ASSERT_TRUE(path.has_value());
  EXPECT_EQ(path->kind, EntityKind::kCurve);
  EXPECT_EQ(path->closed, 1);
  EXPECT_EQ(document.selectedEntities, (std::vector<std::uint64_t>{1}));
}

TEST_F(DrawingSteps, CurveFollowsThePolarGridRingBetweenNodes) {
  document.drafting.gridSnap = 1;
  document.drafting.polar = 1;
  document.drafting.polarIncrement = 10.0;
  // Builds the snap result for a node on ring 1, at radius 100 and the given angle. Both nodes in
  // this test share the ring and differ only in angle, which lets the curve follow the ring
  // between them.
  const auto node = [](double angle) {
    GridSnapResult snap;
    snap.gridKind = kGridKindPolar;
    snap.firstIndex = 1;
    snap.firstValue = 100.0;
    snap.secondValue = angle;
    snap.point = {100.0 * std::cos(angle), 100.0 * std::sin(angle)};
    return snap;
  };
  run("CURVE");
  // The snap has to be in place before its point is typed, because the ring and angle come from it
  // and not from the coordinates.
  runtime.currentGridSnap = node(0.0);
  run("100,0");
  runtime.currentGridSnap = node(std::numbers::pi / 2);
  run("0,100");
  // A quarter ring at 5-degree steps: the start, then 18 points ending on the second node.
  ASSERT_EQ(runtime.points.size(), 19u);
  for (const Vec2 point : runtime.points)
    EXPECT_NEAR(length(point), 100.0, 1e-5);
  EXPECT_NEAR(runtime.points.back().x, 0.0, 1e-6);
}

TEST_F(DrawingSteps, RectangleWidthTakesTheCursorSide) {
  // The cursor is left of the first corner, so a bare width of 10 is taken as -10.
  runtime.setCursorPoint({-50, 5});
  run("RECTANGLE 0,0 10");
  EXPECT_EQ(runtime.stepLength, -10.0);
  const CommandReply reply = run("5");
  EXPECT_EQ(reply.message, "RECTANGLE created #1 | W=10.00 mm H=5.00 mm");
  const std::vector<Vec2> corners = document.store.copyPathPoints(1);
  ASSERT_EQ(corners.size(), 4u);
  EXPECT_EQ(corners[1], (Vec2{-10, 0}));
  EXPECT_EQ(corners[2], (Vec2{-10, 5}));
  // The remembered width is the typed 10, without the sign taken from the cursor.
  EXPECT_EQ(runtime.numericMemory.at("RECTANGLE.width"), 10.0);
}

TEST_F(DrawingSteps, RectangleRefusesZeroSides) {
  run("RECTANGLE 0,0");
  EXPECT_EQ(run("0"), CommandReply::failure("RECTANGLE horizontal length must be non-zero."));
  // The width is remembered even though the command refused it.
  EXPECT_EQ(runtime.numericMemory.at("RECTANGLE.width"), 0.0);
  // A point typed at the width step gives only its x distance: the width becomes 20 and the 7 is
  // ignored. That is why @0,3 later gives a height of 3, not 10.
  run("20,7");
  EXPECT_EQ(run("20,0"), CommandReply::failure("RECTANGLE vertical length must be non-zero."));
  EXPECT_EQ(run("@0,3").message, "RECTANGLE created #1 | W=20.00 mm H=3.00 mm");
}

TEST_F(DrawingSteps, CircleRefusesRadiusZeroAndKeepsTheCentre) {
  run("CIRCLE 5,5");
  EXPECT_EQ(run("0"), CommandReply::failure("CIRCLE radius must be positive."));
  // Only the radius is refused. The centre and step stay, so the next token is again read as a
  // radius.
  EXPECT_EQ(runtime.points, (std::vector<Vec2>{{5, 5}}));
  EXPECT_EQ(runtime.step, 1);
  // A point at the radius step counts by its distance from the centre: (8,5) is 3 away from (5,5).
  EXPECT_EQ(run("8,5").message, "CIRCLE created #1");
  const std::optional<CurveFrame> frame = readCurveFrame(document.store.cadSource(1).get());
  ASSERT_TRUE(frame.has_value());
  EXPECT_EQ(frame->center, (Vec2{5, 5}));
  // The radius is held as the length of the frame's x axis, here along x.
  EXPECT_NEAR(frame->axisX.x, 3.0, 1e-12);
  EXPECT_NEAR(frame->sweep, 2 * std::numbers::pi, 1e-12);
  EXPECT_EQ(document.store.copyPathPoints(1).size(), 128u);
}

TEST_F(DrawingSteps, ArcOnCollinearPointsAsksForTheEndPointAgain) {
  run("ARC 0,0 5,0");
  EXPECT_EQ(run("10,0"),
            CommandReply::failure("ARC requires three distinct non-collinear points."));
  // The failed end point is dropped, leaving the first two points and the step that asks for the
  // third.
  EXPECT_EQ(runtime.points.size(), 2u);
  EXPECT_EQ(runtime.lastPoint, (Vec2{5, 0}));
  EXPECT_EQ(runtime.step, 2);
  EXPECT_EQ(runtime.prompt, "Specify end point:");
  EXPECT_EQ(run("Q"), CommandReply::failure("Specify end point:"));
  // U does not take back a point here. The next token still completes the arc, which needs (0,0)
  // and (5,0) to be in place.
  run("U");
  EXPECT_EQ(run("10,5").message, "ARC created #1");
  EXPECT_TRUE(readCurveFrame(document.store.cadSource(1).get()).has_value());
}

TEST_F(DrawingSteps, RevcloudNominalArcFollowsTheGridSpacing) {
  struct Case {
    double spacing;
    const char* arc;
  };
  // A spacing of 100 gives an arc of 1000, ten times as much. The same ratio would give 10 for a
  // spacing of 1, yet 50 is reported, so small spacings do not scale down that far.
  for (const Case c : {Case{100.0, "1000.00 mm"}, Case{1.0, "50.00 mm"}}) {
    SCOPED_TRACE(c.spacing);
    // Each case has its own document and runtime, so both clouds get id 1.
    Document drawing;
    drawing.drafting.gridSnapSpacing = c.spacing;
    CommandRuntime commands(drawing);
    EXPECT_EQ(commands.execute("REVCLOUD Z"),
              CommandReply::failure("Specify first revision-cloud corner:"));
    const CommandReply reply = commands.execute("0,0 3000,2000");
    EXPECT_EQ(reply.message,
              std::string("REVCLOUD created #1 | review snapshot queued | nominal arc ") + c.arc);
    EXPECT_EQ(reply.kind, 19);
    // The payload carries the id of the new cloud as text.
    EXPECT_EQ(reply.payload, "1");
    EXPECT_EQ(drawing.store.findPath(1)->closed, 1);
  }
}

TEST_F(DrawingSteps, RevcloudRefusesAnOutlineOfTooManyArcsBeforeMakingIt) {
  run("REVCLOUD 0,0");
  document.drafting.gridSnapSpacing = 1.0;
  // At the 50 mm arc seen above for spacing 1, a perimeter of 4,000,000,000 would take about
  // 80,000,000 arcs. The count has to be checked before the outline is built.
  EXPECT_EQ(run("1000000000,1000000000"),
            CommandReply::failure("REVCLOUD outline has too many arcs."));
  // The first corner is (0,0), so this rectangle has no width. The command was still waiting for
  // its second corner after the refusal above.
  EXPECT_EQ(run("0,5"), CommandReply::failure("REVCLOUD requires a non-zero rectangular area."));
  EXPECT_TRUE(document.store.entityIds().empty());
}

// An instance of an empty-looking definition placed at (100,0) and turned a quarter turn, or
// stretched twice along x, opened with BLOCKEDIT.
class BlockEditDrawing : public StepTest {
 protected:
  // Makes a definition holding one line from (0,0) to (1,0), places one instance of it and pushes
  // that instance on the edit stack, which is what sends later drawing into the definition. On a
  // fresh document the seed line takes id 1, so the first entity a test draws is 2.
  void editInstance(const AffineFunction2D& placement) {
    Vec2 a{0, 0};
    Vec2 b{1, 0};
    const std::uint64_t seed = document.store.addLine(a, b, document.defaultEntityStyle());
    definition = document.blocks.createDefinitionWithMembers("D", {seed});
    instance = document.blocks.addInstance(definition, placement, 0, 0, {});
    document.blocks.refreshDefinitionBounds(definition, document);
    document.blockEditStack.push_back(instance);
  }

  // Ids set by editInstance; they mean nothing before it has run.
  std::uint32_t definition = 0;
  std::uint64_t instance = 0;
};

TEST_F(BlockEditDrawing, LineIsStoredInDefinitionCoordinatesAsAComponent) {
  // This placement sends (x,y) to (100-y, x). Going back, (100,0) becomes (0,0) and (100,10)
  // becomes (10,0), the ends expected below.
  editInstance(AffineFunction2D{100.0, 0.0, 0.0, 1.0, -1.0, 0.0});
  const CommandReply reply = run("LINE 100,0 100,10");
  ASSERT_TRUE(reply.ok) << reply.message;
  const std::optional<LineRecord> line = document.store.findLine(2);
  ASSERT_TRUE(line.has_value());
  EXPECT_NEAR(line->a.x, 0.0, 1e-9);
  EXPECT_NEAR(line->a.y, 0.0, 1e-9);
  EXPECT_NEAR(line->b.x, 10.0, 1e-9);
  EXPECT_NEAR(line->b.y, 0.0, 1e-9);
  EXPECT_NE(document.store.entityStyleOrDefault(2).flags & kStyleNotShownAlone, 0);
  const BlockDefinition* edited = document.blocks.findDefinition(definition);
  // The definition now lists the seed line and the new one. Without the link the line would be in
  // the store but not part of the block.
  ASSERT_EQ(edited->components.size(), 2u);
  EXPECT_EQ(edited->components.back().entityId, 2u);
  // The seed line ended at x = 1, so a value of 10 shows that the bounds were refreshed for the
  // new line.
  EXPECT_EQ(edited->bounds[2], 10.0f);
  // The last point stays in drawing coordinates, though the stored line uses those of the
  // definition.
  EXPECT_EQ(document.lastLinePoint, (Vec2{100, 10}));

  // Undo unlinks the component before the segment goes.
  run("U");
  EXPECT_FALSE(document.store.containsEntity(2));
  EXPECT_EQ(document.blocks.findDefinition(definition)->components.size(), 1u);
}

TEST_F(BlockEditDrawing, BulgedPolylineUnderANonUniformInstanceIsRefusedAndKept) {
  // The x axis is doubled and y is not. A circular arc seen through this placement would be an
  // ellipse in the definition, which a bulge cannot describe.
  editInstance(AffineFunction2D{0.0, 0.0, 2.0, 0.0, 0.0, 1.0});
  run("POLYLINE 0,0 A 5,5 10,0");
  EXPECT_EQ(enter(), CommandReply::failure(
                         "BLOCKEDIT: Arc/Width requires a uniform-scale instance; draft kept "
                         "active."));
  EXPECT_EQ(runtime.points.size(), 2u);
  EXPECT_EQ(runtime.commandActive, 1);
  // Straight segments map point by point.
  run("U L 20,0");
  ASSERT_EQ(enter().message, "POLYLINE created #2");
  const std::optional<PathRecord> path = document.store.findPath(2);
  ASSERT_TRUE(path.has_value());
  // The drawing's x of 20 is halved by the inverse placement, giving 10.
  EXPECT_EQ(path->vertices.back().point, (Vec2{10, 0}));
  EXPECT_NE(path->style.flags & kStyleNotShownAlone, 0);
}

TEST_F(BlockEditDrawing, LineFailsWhenTheEditedInstanceIsGone) {
  editInstance(AffineFunction2D{});
  run("LINE 0,0");
  // The instance goes away between two points, so there is no placement left to map the segment
  // through. The second point is not kept.
  document.blocks.removeInstance(instance);
  EXPECT_EQ(run("5,5"), CommandReply::failure("BLOCKEDIT: invalid instance transform."));
  EXPECT_EQ(runtime.points.size(), 1u);
}

}  // namespace
}  // namespace kv
