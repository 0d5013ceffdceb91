// TRIM and EXTEND driven by typed lines and window picks.
#include "tests/commands/runtime/steps/step_fixture.h"

namespace kv {
namespace {

// Cuts or lengthens lines against one boundary and checks the replies and the geometry left in the
// store. The boundary is chosen first; each target then needs a point as well, to tell which part
// goes or which end moves. That point comes with the id when a test uses pick, or as the next
// typed token. As a changed target gets a new id, results are read through the newest line, which
// works only while nothing else has been added since.
class TrimExtendSteps : public StepTest {
 protected:
  std::uint64_t addPolyline(std::vector<PolylineVertex> vertices, bool closed) {
    return document.store.addPolyline(vertices, closed, document.defaultEntityStyle());
  }
  // A pick in the window: the point travels with the id.
  CommandReply pick(std::uint64_t id, Vec2 at) {
    // The point has to be in place before the id is handled, because the target is worked on while
    // that token is taken.
    runtime.pickPoint = at;
    return runtime.handleToken(std::to_string(id));
  }
  static std::string id(std::uint64_t value) { return std::to_string(value); }
  // The kernels put a changed target back under a new id.
  LineRecord newestLine() { return *document.store.findLine(document.store.entityIds().back()); }
};

// One boundary serves several targets, and the number in the replies counts all targets changed
// since the command started.
TEST_F(TrimExtendSteps, TrimCutsPickedTargetsUntilEnter) {
  const std::uint64_t boundary = addLine({5, -5}, {5, 5});
  const std::uint64_t first = addLine({0, 0}, {10, 0});
  const std::uint64_t second = addLine({0, 1}, {10, 1});
  EXPECT_EQ(run("TRIM"), promptReply("Select finite boundary LINE or native ARC:"));
  EXPECT_EQ(enter(), CommandReply::failure("Select a finite boundary LINE or native ARC first:"));
  EXPECT_EQ(run(id(boundary)),
            promptReply("Select next target LINE or PLINE [Enter/Space to finish]:"));
  EXPECT_EQ(run(id(boundary)), CommandReply::failure("TRIM: target cannot be its own boundary."));
  ASSERT_TRUE(pick(first, {8, 0}).ok);
  EXPECT_FALSE(document.store.containsEntity(first));
  // The pick at x = 8 lies beyond the boundary at x = 5, so the piece from 5 to 10 goes and the
  // piece from 0 to 5 stays.
  EXPECT_EQ(newestLine().b, (Vec2{5, 0}));
  const CommandReply reply = pick(second, {8, 1});
  EXPECT_EQ(reply.message,
            "TRIM updated 2 target(s). Select next target LINE or PLINE [Enter/Space to finish]:");
  EXPECT_TRUE(reply.changed);
  EXPECT_EQ(newestLine().a, (Vec2{0, 1}));
  EXPECT_EQ(newestLine().b, (Vec2{5, 1}));
  const CommandReply done = enter();
  EXPECT_EQ(done.message, "TRIM complete: 2 target(s) updated");
  // The finishing reply is marked as changed although Enter itself cuts nothing, because targets
  // were updated before it.
  EXPECT_TRUE(done.changed);
}

// A typed id brings no point along, so the command asks for one before it extends anything.
TEST_F(TrimExtendSteps, ExtendWaitsForThePointOfATypedTarget) {
  const std::uint64_t boundary = addLine({5, -5}, {5, 5});
  const std::uint64_t target = addLine({0, 0}, {4, 0});
  run("EXTEND " + id(boundary) + " " + id(target));
  EXPECT_EQ(runtime.prompt, "Pick endpoint to extend [Next]:");
  EXPECT_EQ(run("here"), CommandReply::failure("Pick endpoint to extend [Next]:"));
  EXPECT_EQ(run("next"), promptReply("Select next target LINE or PLINE [Enter/Space to finish]:"));
  // The word "next" drops the waiting target but keeps the boundary, so another target can be
  // named at once.
  EXPECT_EQ(runtime.selectedEntityIds, (std::vector<std::uint64_t>{boundary}));
  run(id(target));
  // (3,0) is 1 away from the end at (4,0) and 3 away from the start, so the end is the one that
  // moves, out to x = 5.
  EXPECT_EQ(run("3,0").message,
            "EXTEND updated 1 target(s). Select next target LINE or PLINE [Enter/Space to "
            "finish]:");
  EXPECT_EQ(newestLine().a, (Vec2{0, 0}));
  EXPECT_EQ(newestLine().b, (Vec2{5, 0}));
  EXPECT_EQ(run("done").message, "EXTEND complete: 1 target(s) updated");
}

// The boundary is looked up again when a target arrives, so its removal in the meantime is noticed
// before anything is cut.
TEST_F(TrimExtendSteps, ABoundaryErasedMeanwhileStopsTheWork) {
  const std::uint64_t boundary = addLine({5, -5}, {5, 5});
  const std::uint64_t target = addLine({0, 0}, {10, 0});
  run("TRIM " + id(boundary));
  document.store.eraseEntity(boundary);
  EXPECT_EQ(pick(target, {8, 0}),
            CommandReply::failure("TRIM: boundary no longer exists; cancel and restart."));
  EXPECT_EQ(document.store.findLine(target)->b, (Vec2{10, 0}));
}

TEST_F(TrimExtendSteps, OnlyFiniteLinesAndSingleArcsBound) {
  const std::uint64_t ray = addRay({0, 0}, {1, 0});
  // A bulge of 1 is a half circle, so these two segments form a full circle and not a single arc.
  const std::uint64_t closed = addPolyline({{{0, 0}, 1.0}, {{2, 0}, 1.0}}, true);
  // A bulge of 0 makes the segment straight, and a straight polyline does not pass as a LINE.
  const std::uint64_t straight = addPolyline({{{0, 0}, 0.0}, {{2, 0}, 0.0}}, false);
  // One open segment with a bulge of 1: a half circle from (10,-5) to (10,5), the only one of
  // these that may bound.
  const std::uint64_t arc = addPolyline({{{10, -5}, 1.0}, {{10, 5}, 0.0}}, false);
  Vec2 a{0, 0};
  Vec2 b{1, 1};
  const std::uint64_t curve = document.store.addPath(
      std::vector<Vec2>{a, b}, false, EntityKind::kCurve, document.defaultEntityStyle());
  run("TRIM");
  EXPECT_EQ(run("x"), CommandReply::failure("Select finite boundary LINE or native ARC id:"));
  for (const std::uint64_t refused : {ray, closed, straight, curve}) {
    EXPECT_EQ(run(id(refused)),
              CommandReply::failure("Boundary requires finite LINE or native ARC:"))
        << refused;
  }
  ASSERT_TRUE(run(id(arc)).ok);
  // The curve is refused as a target too, with a message of its own.
  EXPECT_EQ(run(id(curve)),
            CommandReply::failure("Select target LINE or PLINE [Enter to finish]:"));
}

// A locked target is turned down as soon as its id is typed, before a point is asked for.
TEST_F(TrimExtendSteps, ALockedTargetIsRefusedAndAFailedCutKeepsTheStep) {
  const std::uint64_t boundary = addLine({5, -5}, {5, 5});
  const std::uint64_t apart = addLine({20, 0}, {30, 0});
  const std::uint64_t locked = addLine({0, 0}, {10, 0}, lockedLayer());
  run("TRIM " + id(boundary));
  EXPECT_EQ(run(id(locked)), CommandReply::failure("Target object or layer is locked/off/frozen."));
  run(id(apart));
  // The target runs from x = 20 to 30 and never meets the boundary at x = 5, so there is no
  // crossing to cut at.
  EXPECT_EQ(run("25,0"),
            CommandReply::failure("TRIM rejected: requires one unambiguous transverse crossing; "
                                  "LINE and single ARC boundaries supported; originals "
                                  "unchanged."));
  // The failed cut leaves the command at the same step, from which Enter can still end it.
  EXPECT_EQ(runtime.step, 2);
  EXPECT_EQ(enter().message, "TRIM complete: 0 target(s) updated");
}

}  // namespace
}  // namespace kv
