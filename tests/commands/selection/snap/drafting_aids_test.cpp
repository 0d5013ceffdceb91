// The drafting switches and setters on the drawing's settings, and the order in which object
// snap, the grid, ortho and polar decide the resolved point.
#include "commands/selection/snap/drafting_aids.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <numbers>

#include "core/geometry/quantize.h"
#include "document/document.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using kv::test::kInf;
using kv::test::kNaN;
// Drives DraftingAids on an in-memory drawing. Toggles and setters write to the drawing's
// settings, and resolvePoint reads them to choose the point: object snap first, then the grid,
// then ortho or polar from a base point, else the quantised cursor. The result is kept as the
// cursor resolution until it is invalidated, cleared or another drawing is bound. The fixture
// replaces the snap coordinator's clock and task launcher, so timing and background work are
// fixed. This frame shows one pixel per unit.
const SnapViewFrame kFrame{1.0, 1500, 920, {}};

class DraftingAidsTest : public ::testing::Test {
 protected:
  DraftingAidsTest() {
    // Moves are a second apart (settled), and the background task never runs.
    aids.snapCoordinator().setClock([this] { return now += 1000000000; });
    aids.snapCoordinator().setTaskLauncher(
        [this](std::function<SnapCoordinator::Candidates()> body) {
          // Storing the task keeps its future pending. A packaged_task destroyed without running
          // would make the future ready with a broken_promise error.
          held.emplace_back(std::move(body));
          return held.back().get_future();
        });
  }

  Document doc;
  std::int64_t now = 0;
  std::vector<std::packaged_task<SnapCoordinator::Candidates()>> held;
  // Declared last so that it is destroyed first: it points at doc, and its clock and launcher use
  // now and held.
  DraftingAids aids{&doc};
};

TEST_F(DraftingAidsTest, GridAndObjectSnapSwitchTheMasterOn) {
  doc.drafting.snapMaster = 0;
  doc.drafting.gridSnap = 0;
  EXPECT_TRUE(aids.toggleGridSnap());
  EXPECT_EQ(doc.drafting.gridSnap, 1);
  EXPECT_EQ(doc.drafting.snapMaster, 1);
  EXPECT_FALSE(aids.toggleGridSnap());
  EXPECT_EQ(doc.drafting.snapMaster, 1);  // turning grid snap off keeps the master

  doc.drafting.snapMaster = 0;
  doc.drafting.objectSnap = 0;
  EXPECT_TRUE(aids.toggleObjectSnap());
  EXPECT_EQ(doc.drafting.snapMaster, 1);
  EXPECT_FALSE(aids.toggleSnapMaster());
  // Object snap was switched on two steps earlier and must survive the master going off.
  EXPECT_EQ(doc.drafting.objectSnap, 1);  // the master leaves the others as they are
  aids.setSnapMaster(true);
  EXPECT_EQ(doc.drafting.snapMaster, 1);
}

TEST_F(DraftingAidsTest, OrthoAndPolarTurnEachOtherOff) {
  doc.drafting.ortho = 1;
  EXPECT_TRUE(aids.togglePolar());
  EXPECT_EQ(doc.drafting.ortho, 0);
  EXPECT_TRUE(aids.toggleOrtho());
  EXPECT_EQ(doc.drafting.polar, 0);
  EXPECT_FALSE(aids.toggleOrtho());
  // Turning ortho off does not bring back the polar mode it replaced.
  EXPECT_EQ(doc.drafting.polar, 0);
}

TEST_F(DraftingAidsTest, WithoutADrawingTogglesAnswerFalseAndSettersDoNothing) {
  DraftingAids unbound(nullptr);
  EXPECT_FALSE(unbound.toggleSnapMaster());
  EXPECT_FALSE(unbound.toggleGridSnap());
  EXPECT_FALSE(unbound.toggleObjectSnap());
  EXPECT_FALSE(unbound.toggleOrtho());
  EXPECT_FALSE(unbound.togglePolar());
  unbound.setGridSnapSpacing(5.0);
  unbound.setGridFrame(1, 2, 3);
  // The cursor comes back as it is, not even quantised.
  const ResolvedPoint resolved = unbound.resolvePoint({1.00000049, 2}, Vec2{0, 0}, kFrame);
  EXPECT_EQ(resolved.point, (Vec2{1.00000049, 2}));
  // A resolution is recorded even with no drawing bound.
  EXPECT_TRUE(unbound.hasCursorResolution());
}

TEST_F(DraftingAidsTest, GridSnapSpacingIsKeptWithinItsLimits) {
  const struct {
    const char* name;
    bool fine;
    double in;
    double stored;
  } cases[] = {{"below 1", false, 0.5, 1.0},
               {"fine grid in BLOCKEDIT", true, 0.5, 0.5},
               {"below the fine minimum", true, 0.00001, 0.0001},
               {"above 1e9", false, 5e9, 1e9},
               {"in range", false, 250.0, 250.0},
               {"NaN", false, kNaN, 100.0},
               {"infinite", false, kInf, 100.0},
               {"zero", false, 0.0, 100.0},
               {"negative", false, -1.0, 100.0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Starting each case from 100 tells the two outcomes apart: out-of-range values are moved to a
    // limit, while NaN, infinite, zero and negative ones are refused and leave 100 in place.
    doc.drafting.gridSnapSpacing = 100.0;
    doc.blockEditPrecision = c.fine ? 1 : 0;
    // The id 7 names no instance in this drawing; a stack that is not empty is enough to count as
    // an open BLOCKEDIT.
    doc.blockEditStack = c.fine ? std::vector<std::uint64_t>{7} : std::vector<std::uint64_t>{};
    aids.setGridSnapSpacing(c.in);
    EXPECT_EQ(doc.drafting.gridSnapSpacing, c.stored);
  }
  // Fine precision needs an open BLOCKEDIT.
  doc.blockEditStack.clear();
  aids.setGridSnapSpacing(0.5);
  EXPECT_EQ(doc.drafting.gridSnapSpacing, 1.0);
}

TEST_F(DraftingAidsTest, PolarIncrementMustBePositiveAndFinite) {
  aids.setPolarIncrement(-15);
  aids.setPolarIncrement(kNaN);
  aids.setPolarIncrement(0);
  // All three calls were refused, so the default of 15 degrees remains.
  EXPECT_EQ(doc.drafting.polarIncrement, 15.0);
  aids.setPolarIncrement(400);
  // A value above a full turn is stored as given, neither wrapped nor capped.
  EXPECT_EQ(doc.drafting.polarIncrement, 400.0);
  aids.setGridFrame(3, 4, 0.25);
  EXPECT_EQ(doc.gridOrigin, (Vec2{3, 4}));
  EXPECT_EQ(doc.gridAngle, 0.25);
}

TEST_F(DraftingAidsTest, ObjectSnapDecidesFirst) {
  Vec2 a{10, 0};
  Vec2 b{20, 0};
  const std::uint64_t id = doc.store.addLine(a, b, doc.defaultEntityStyle());
  // The line's end (10, 0) is about 0.71 pixels from the cursor. Grid snap is on by default, as
  // the tests below rely on, so an empty gridSnap shows that the object snap was decided first.
  const ResolvedPoint resolved = aids.resolvePoint({10.5, 0.5}, std::nullopt, kFrame);
  ASSERT_TRUE(resolved.objectSnap.has_value());
  EXPECT_EQ(resolved.objectSnap->entityId, id);
  EXPECT_EQ(resolved.point, (Vec2{10, 0}));
  EXPECT_FALSE(resolved.gridSnap.has_value());
  EXPECT_EQ(resolved.cursor, (Vec2{10.5, 0.5}));
  EXPECT_EQ(aids.cursorResolution(), resolved);
  EXPECT_EQ(aids.resolvedCursorPoint(), (Vec2{10, 0}));
}

TEST_F(DraftingAidsTest, GridWinsOverOrthoWhileItIsOn) {
  doc.drafting.ortho = 1;
  doc.drafting.gridSnapSpacing = 10.0;
  // At 2 pixels per unit the grid of 10 is shown as it is.
  const ResolvedPoint resolved = aids.resolvePoint({14, 26}, Vec2{0, 0}, {2.0, 1500, 920, {}});
  ASSERT_TRUE(resolved.gridSnap.has_value());
  // 14 goes to 10 and 26 to 30. Ortho from (0, 0) would have given (0, 26), so the point shows
  // which of the two acted.
  EXPECT_EQ(resolved.point, (Vec2{10, 30}));
  EXPECT_EQ(resolved.constrained, 0);
  EXPECT_FALSE(resolved.objectSnap.has_value());
}

TEST_F(DraftingAidsTest, GridStepFollowsTheZoomAndThePolarGrid) {
  doc.drafting.gridSnapSpacing = 1.0;
  // At 0.1 pixels per unit a step of 1 would be 0.1 pixels apart; 200 (20 pixels) is shown.
  ResolvedPoint resolved = aids.resolvePoint({130, 80}, std::nullopt, {0.1, 1500, 920, {}});
  ASSERT_TRUE(resolved.gridSnap.has_value());
  EXPECT_EQ(resolved.gridSnap->step, 200.0);
  // 130 / 200 = 0.65 rounds up to one step, 80 / 200 = 0.4 rounds down to none.
  EXPECT_EQ(resolved.point, (Vec2{200, 0}));

  doc.drafting.polar = 1;
  aids.invalidate();
  resolved = aids.resolvePoint({0, 9}, std::nullopt, kFrame);
  ASSERT_TRUE(resolved.gridSnap.has_value());
  EXPECT_EQ(resolved.gridSnap->gridKind, kGridKindPolar);
  EXPECT_EQ(resolved.gridSnap->step, 20.0);  // the 1-2-5 step whose rings are 12 pixels apart
  // A step of 10 would put the rings 10 pixels apart, under the 12 needed, so 20 is taken. The
  // cursor's radius of 9 is less than half of that and falls to the centre.
  EXPECT_EQ(resolved.point, (Vec2{0, 0}));
}

TEST_F(DraftingAidsTest, OrthoAndPolarConstrainFromTheBasePoint) {
  doc.drafting.gridSnap = 0;
  doc.drafting.ortho = 1;
  ResolvedPoint resolved = aids.resolvePoint({3, -3}, Vec2{0, 0}, kFrame);
  EXPECT_EQ(resolved.point, (Vec2{3, 0}));  // a tie keeps the x axis
  EXPECT_EQ(resolved.constrained, 1);
  resolved = aids.resolvePoint({1, -5}, Vec2{100, 100}, kFrame);
  // The offset from the base is (-99, -105). The y part is larger, so x stays at the base's 100
  // and y follows the cursor.
  EXPECT_EQ(resolved.point, (Vec2{100, -5}));

  // Along a grid turned 90 degrees the axes swap.
  doc.gridAngle = std::numbers::pi / 2;
  resolved = aids.resolvePoint({103, 101}, Vec2{100, 100}, kFrame);
  // The offset (3, 1) is 1 along the turned grid's x axis and 3 across it, so the larger part
  // again wins and the point moves along world x.
  EXPECT_EQ(resolved.point, (Vec2{103, 100}));
  doc.gridAngle = 0;

  doc.drafting.ortho = 0;
  doc.drafting.polar = 1;
  resolved = aids.resolvePoint({10, 1}, Vec2{0, 0}, kFrame);
  // The cursor is at 5.7 degrees, which rounds to 0 with the increment of 15. Its full distance
  // sqrt(101) from the base is kept, not the 10 that a projection onto the ray would give.
  EXPECT_EQ(resolved.point, quantizePoint({std::sqrt(101.0), 0}));  // 10.049876
  EXPECT_EQ(resolved.constrained, 1);

  // Without a base point neither acts.
  resolved = aids.resolvePoint({10, 1}, std::nullopt, kFrame);
  EXPECT_EQ(resolved.point, (Vec2{10, 1}));
  EXPECT_EQ(resolved.constrained, 0);
}

TEST_F(DraftingAidsTest, ThePointIsQuantisedWhenNothingSnaps) {
  doc.drafting.gridSnap = 0;
  const ResolvedPoint resolved = aids.resolvePoint({1.00000049, 2}, std::nullopt, kFrame);
  // 1.00000049 is less than half a millionth above 1 and goes down to 1; the cursor field keeps
  // the raw value.
  EXPECT_EQ(resolved.point, (Vec2{1.0, 2.0}));
  EXPECT_EQ(resolved.cursor, (Vec2{1.00000049, 2}));
  EXPECT_FALSE(resolved.objectSnap.has_value());
  EXPECT_FALSE(resolved.gridSnap.has_value());
}

TEST_F(DraftingAidsTest, InvalidateResetsTheResolutionAndBindingForgetsIt) {
  doc.drafting.gridSnap = 0;
  aids.resolvePoint({5, 5}, std::nullopt, kFrame);
  ASSERT_EQ(aids.resolvedCursorPoint(), (Vec2{5, 5}));
  aids.invalidate();
  EXPECT_EQ(aids.cursorResolution(), ResolvedPoint{});
  // After invalidate a blank resolution is still present, while clearCursorResolution below leaves
  // none.
  EXPECT_TRUE(aids.hasCursorResolution());
  aids.resolvePoint({5, 5}, std::nullopt, kFrame);
  aids.clearCursorResolution();
  EXPECT_EQ(aids.cursorResolution(), ResolvedPoint{});
  EXPECT_FALSE(aids.hasCursorResolution());

  Document other;
  // Resolves again because the clear above left nothing, so the false that follows must come from
  // bindDocument.
  aids.resolvePoint({5, 5}, std::nullopt, kFrame);
  aids.bindDocument(&other);
  EXPECT_FALSE(aids.hasCursorResolution());
  EXPECT_EQ(aids.document(), &other);
  EXPECT_EQ(aids.snapCoordinator().document(), &other);
  EXPECT_TRUE(aids.toggleOrtho());
  EXPECT_EQ(other.drafting.ortho, 1);
  EXPECT_EQ(doc.drafting.ortho, 0);
}

TEST_F(DraftingAidsTest, TelemetryReportsTheEngineAndResetZeroesItsCounters) {
  Vec2 a{-10, 0};
  Vec2 b{10, 0};
  doc.store.addLine(a, b, doc.defaultEntityStyle());
  Vec2 c{0, -10};
  Vec2 d{0, 10};
  doc.store.addLine(c, d, doc.defaultEntityStyle());
  aids.resolvePoint({1, 1}, std::nullopt, kFrame);
  SnapTelemetry telemetry = aids.snapTelemetry();
  EXPECT_EQ(telemetry.rebuilds, 1u);
  EXPECT_EQ(telemetry.hotCandidates, 6u);  // four ends, two midpoints
  // The job is counted when it is launched; the fixture's launcher never runs it.
  EXPECT_EQ(telemetry.intersectionJobs, 1u);
  EXPECT_EQ(telemetry.segmentCount, 2u);
  // The held task never finishes, so the worker counts as running to the end of the test, even
  // after the reset.
  EXPECT_TRUE(telemetry.workerRunning);
  EXPECT_FALSE(telemetry.candidateCapReached);

  aids.resetSnapTelemetry();
  telemetry = aids.snapTelemetry();
  EXPECT_EQ(telemetry.rebuilds, 0u);
  EXPECT_EQ(telemetry.intersectionJobs, 0u);
  EXPECT_EQ(telemetry.segmentCount, 0u);
  EXPECT_EQ(telemetry.hotCandidates, 6u);  // not a counter
  EXPECT_TRUE(telemetry.workerRunning);
}

}  // namespace
}  // namespace kv
