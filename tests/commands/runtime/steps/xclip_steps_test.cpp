// XCLIP's steps on a reference attached in code: the target, the options and each kind of
// boundary.
#include <cmath>
#include <vector>

#include "core/clip/xclip_boundary.h"
#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

// Clips one reference instance through XCLIP's typed steps and checks the boundary stored on that
// instance. SetUp builds the reference in code, 40 by 20 in size and placed at (100,50). Points
// are typed in drawing coordinates and stored in those of the instance, so the expected bounds are
// the typed ones less (100,50). A completed option ends the command, and therefore tests that use
// several options go back through startOnReference each time. Refused input keeps both the step
// and the points given so far.
class XclipSteps : public StepTest {
 protected:
  void SetUp() override {
    const std::uint32_t definition = document.blocks.addDefinition("R", "", {});
    // This is what makes the definition count as an external reference; XCLIP accepts no other
    // kind as its target.
    document.blocks.setDefinitionXrefPath(definition, true, false, "r.dwg");
    BlockDefinition& record = *document.blocks.findDefinition(definition);
    // The definition has no members to measure, so its extents are written by hand and marked
    // valid for RESET to use.
    record.bounds = {0, 0, 40, 20};
    record.boundsValid = 1;
    reference = document.blocks.addInstance(definition, AffineFunction2D::translation({100, 50}), 0,
                                            0, "2F");
  }
  // XCLIP running with the reference as its target, at the option step.
  void startOnReference() {
    // With nothing selected, XCLIP asks for its target, and the id below answers that question
    // instead of reaching the option step.
    document.clearSelection();
    run("XCLIP");
    ASSERT_TRUE(run(std::to_string(reference)).ok);
  }
  // Looks the clip up on each call, so it shows what the last command stored. Tests also call it
  // before any boundary is set and expect an inactive one.
  const XclipBoundary& clip() { return *document.blocks.instanceClip(reference); }
  CommandReply finished(std::string message) { return CommandReply{true, true, message, 0, ""}; }

  std::uint64_t reference = 0;
};

// An ordinary block is refused, and so is an option word typed before a target is chosen.
TEST_F(XclipSteps, TheTargetMustBeAnExternalReference) {
  const std::uint32_t plain =
      document.blocks.createDefinitionWithMembers("P", {addLine({0, 0}, {1, 0})});
  const std::uint64_t block = document.blocks.addInstance(plain, AffineFunction2D{}, 0, 0, {});
  EXPECT_EQ(run("XCLIP"), promptReply("Select XREF to clip (click or instance ID):"));
  const CommandReply refused =
      CommandReply::failure("XCLIP: select one XREF block by click or enter its instance ID:");
  EXPECT_EQ(run(std::to_string(block)), refused);
  EXPECT_EQ(run("ON"), refused);
  const CommandReply taken = run(std::to_string(reference));
  EXPECT_EQ(
      taken,
      (CommandReply{true, true, "Enter clipping option [ON/OFF/Delete/New/Invert] <New>:", 0, ""}));
  // The chosen reference must appear both in the runtime's own list and in the document's
  // selection.
  EXPECT_EQ(runtime.selectedBlockIds, (std::vector<std::uint64_t>{reference}));
  EXPECT_EQ(document.selectedInstances, (std::vector<std::uint64_t>{reference}));
}

TEST_F(XclipSteps, RectangleIsStoredInTheInstanceCoordinates) {
  startOnReference();
  EXPECT_EQ(run("r"), promptReply("Specify first rectangular corner:"));
  EXPECT_EQ(run("x"), CommandReply::failure("XCLIP: specify first rectangular corner:"));
  EXPECT_EQ(run("100,50"), promptReply("Specify opposite rectangular corner:"));
  // The corner has the same x as the first one, so the width is 0. The first corner is kept, and
  // the next point can still complete the rectangle.
  EXPECT_EQ(run("100,60"),
            CommandReply::failure("XCLIP: rectangle needs positive width and height."));
  EXPECT_EQ(runtime.step, 3);
  EXPECT_FALSE(clip().isActive());
  EXPECT_EQ(run("110,60"), finished("XCLIP rectangular boundary updated"));
  EXPECT_EQ(clip().state, kXclipEnabled);
  EXPECT_EQ(clip().inverted, 0);
  // (100,50) becomes (0,0) and (110,60) becomes (10,10).
  EXPECT_EQ(clip().bounds, (Aabb2{0, 0, 10, 10}));
}

// Enter takes the default at each step: New first, then Rectangular. A word that is no option
// keeps the command where it is.
TEST_F(XclipSteps, EnterTwiceOrAPointLeadsToTheRectangle) {
  startOnReference();
  EXPECT_EQ(enter(), promptReply("Specify clipping boundary [Select polyline/Polygonal/"
                                 "Rectangular/Invert] <Rectangular>:"));
  EXPECT_EQ(run("what"), CommandReply::failure("XCLIP: choose New/ON/OFF/Delete/Invert, or "
                                               "Rectangular/Polygonal/Select polyline:"));
  EXPECT_EQ(enter(), promptReply("Specify first rectangular corner:"));
  runtime.cancel();
  startOnReference();
  // A point at the option step is the first corner.
  EXPECT_EQ(run("90,40"), promptReply("Specify opposite rectangular corner:"));
  EXPECT_EQ(runtime.step, 5);
  EXPECT_EQ(run("120,45").message, "XCLIP rectangular boundary updated");
  // Corners to the left of and below the insertion point give negative values: (90,40) becomes
  // (-10,-10) and (120,45) becomes (20,-5).
  EXPECT_EQ(clip().bounds, (Aabb2{-10, -10, 20, -5}));
}

TEST_F(XclipSteps, PolygonNeedsThreeVerticesAndCloses) {
  startOnReference();
  // The options and the first two vertices come on one line, which leaves the polygon one vertex
  // short of closing.
  run("N P 100,50 110,50");
  EXPECT_EQ(run("c"), CommandReply::failure("XCLIP polygon needs at least three vertices."));
  EXPECT_EQ(run("?"), CommandReply::failure("XCLIP: specify polygon vertex or [Close]:"));
  EXPECT_EQ(run("100,60"), promptReply("Specify next polygon vertex or [Close] <Close>:"));
  EXPECT_EQ(enter(), finished("XCLIP polygonal boundary updated"));
  // Closing does not store the first vertex a second time.
  EXPECT_EQ(clip().polygon.size(), 3u);
  EXPECT_EQ(clip().bounds, (Aabb2{0, 0, 10, 10}));
}

TEST_F(XclipSteps, RelativePointsAreMeasuredFromTheLastCornerOrVertex) {
  startOnReference();
  run("r 100,50");
  // Measured from the corner (100,50), this is the point (110,60).
  EXPECT_EQ(run("@10,10").message, "XCLIP rectangular boundary updated");
  EXPECT_EQ(clip().bounds, (Aabb2{0, 0, 10, 10}));
  runtime.cancel();
  startOnReference();
  run("P 100,50 @10,0 @0,10");
  EXPECT_EQ(enter().message, "XCLIP polygonal boundary updated");
  EXPECT_EQ(clip().bounds, (Aabb2{0, 0, 10, 10}));
}

// Three vertices are enough in number, but all have y = 0 and enclose no area. This is found only
// on closing, and nothing is stored.
TEST_F(XclipSteps, PolygonOfCollinearPointsIsRefused) {
  startOnReference();
  run("P 0,0 1,0 2,0");
  EXPECT_EQ(run("CLOSE"),
            CommandReply::failure("XCLIP: boundary requires at least three non-collinear points."));
  EXPECT_EQ(runtime.step, 4);
  EXPECT_FALSE(clip().isActive());
}

TEST_F(XclipSteps, PolygonStopsAtTheVertexLimit) {
  startOnReference();
  run("P");
  for (std::size_t i = 0; i < kMaxXclipVertices; ++i) {
    // Steps of 0.001 radians on a unit circle about (100,50) keep neighbouring vertices distinct
    // even with the six decimals of to_string.
    const double angle = static_cast<double>(i) * 0.001;
    ASSERT_TRUE(runtime
                    .handleToken(std::to_string(100 + std::cos(angle)) + "," +
                                 std::to_string(50 + std::sin(angle)))
                    .ok)
        << i;
  }
  // The vertex beyond the limit is refused, and those already given are kept.
  EXPECT_EQ(run("0,0"), CommandReply::failure("XCLIP polygon vertex limit reached."));
  EXPECT_EQ(runtime.points.size(), kMaxXclipVertices);
}

// OFF and the inverse setting are independent: switching the clip off keeps its inversion, and ON
// brings the boundary back. Deleting removes the boundary, so ON then has nothing to switch on.
TEST_F(XclipSteps, OptionsSwitchInvertDeleteAndReset) {
  startOnReference();
  EXPECT_EQ(run("OFF"), CommandReply::failure("XCLIP has no stored boundary."));
  EXPECT_EQ(run("I"), CommandReply::failure("XCLIP has no stored boundary."));
  EXPECT_EQ(run("RESET"), finished("XCLIP extents boundary updated"));
  // RESET takes the definition's extents as they are; they are already in instance coordinates and
  // need no shift by (100,50).
  EXPECT_EQ(clip().bounds, (Aabb2{0, 0, 40, 20}));

  startOnReference();
  EXPECT_EQ(run("I"), finished("XCLIP inverse ON"));
  EXPECT_EQ(clip().inverted, 1);
  startOnReference();
  EXPECT_EQ(run("OFF"), finished("XCLIP OFF"));
  EXPECT_EQ(clip().state, kXclipDisabled);
  EXPECT_EQ(clip().inverted, 1);
  startOnReference();
  EXPECT_EQ(run("on"), finished("XCLIP ON"));
  EXPECT_TRUE(clip().isActive());
  startOnReference();
  // The same option switches both ways: the first use turned the inversion on, this one turns it
  // off.
  EXPECT_EQ(run("invert"), finished("XCLIP inverse OFF"));
  startOnReference();
  EXPECT_EQ(run("D"), finished("XCLIP boundary deleted"));
  EXPECT_FALSE(clip().isActive());
  EXPECT_TRUE(clip().polygon.empty());
  startOnReference();
  EXPECT_EQ(run("ON"), CommandReply::failure("XCLIP has no stored boundary."));
}

// Only the flag is cleared and the numbers stay in place, so it is the flag that decides whether
// the extents may be used.
TEST_F(XclipSteps, ExtentsUnavailableWithoutDefinitionBounds) {
  document.blocks.findDefinition(document.blocks.findInstance(reference)->definitionId)
      ->boundsValid = 0;
  startOnReference();
  EXPECT_EQ(run("RESET"), CommandReply::failure("XCLIP: XREF extents unavailable."));
}

TEST_F(XclipSteps, BoundaryFromAClosedPolylineOnly) {
  const std::vector<Vec2> points = {{100, 50}, {120, 50}, {120, 70}, {100, 70}};
  // Both polylines have the same four points and differ only in being closed, so that alone
  // decides which one is accepted.
  const std::uint64_t open =
      document.store.addPath(points, false, EntityKind::kPolyline, document.defaultEntityStyle());
  const std::uint64_t closed =
      document.store.addPath(points, true, EntityKind::kPolyline, document.defaultEntityStyle());
  startOnReference();
  EXPECT_EQ(run("S"), promptReply("Select a closed polyline boundary:"));
  EXPECT_EQ(run("999"), CommandReply::failure("XCLIP: select a closed polyline by click or ID:"));
  EXPECT_EQ(run(std::to_string(open)),
            CommandReply::failure("XCLIP: boundary object must be a closed polyline."));
  EXPECT_EQ(run(std::to_string(closed)), finished("XCLIP selected polyline boundary updated"));
  // The square from (100,50) to (120,70), less the insertion point.
  EXPECT_EQ(clip().bounds, (Aabb2{0, 0, 20, 20}));
}

// Calls the last step directly, with no command running and no reference selected, so the target
// check has to be made there as well.
TEST_F(XclipSteps, ApplyingWithoutATargetIsRefused) {
  const std::vector<Vec2> square = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  EXPECT_EQ(
      runtime.applyXclipBoundary(square, "rectangular"),
      CommandReply::failure("XCLIP: select one XREF block by click or enter its instance ID:"));
  EXPECT_FALSE(clip().isActive());
}

// The reference goes away between choosing it and choosing an option, so the option step has to
// look it up again.
TEST_F(XclipSteps, ARemovedTargetIsReported) {
  startOnReference();
  ASSERT_TRUE(document.blocks.removeInstance(reference));
  EXPECT_EQ(run("ON"), CommandReply::failure("XCLIP target no longer exists."));
}

}  // namespace
}  // namespace kv
