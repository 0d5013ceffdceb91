// The snap engine per cursor move: apertures, reuse of the candidate grid, the sticky hit,
// ties, motion, the background intersection task and its staleness, and the two scans.
#include "commands/selection/snap/snap_coordinator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <future>
#include <limits>
#include <random>
#include <vector>

#include "document/document.h"

namespace kv {
namespace {

using Candidates = SnapCoordinator::Candidates;

// The test clock counts in nanoseconds, so a millisecond is 1,000,000 ticks.
constexpr std::int64_t kMillisecond = 1000000;
constexpr std::int64_t kSecond = 1000 * kMillisecond;
constexpr std::uint8_t kEndpoint = static_cast<std::uint8_t>(ObjectSnapKind::Endpoint);
constexpr std::uint8_t kMidpoint = static_cast<std::uint8_t>(ObjectSnapKind::Midpoint);
constexpr std::uint8_t kIntersection = static_cast<std::uint8_t>(ObjectSnapKind::Intersection);

// Background tasks are held until the test releases them, or run at once when launched.
struct HeldTasks {
  // The returned launcher keeps a pointer to this object, so a HeldTasks must outlive each
  // coordinator it was given to and must not be moved in the meantime.
  SnapCoordinator::TaskLauncher launcher() {
    return [this](std::function<Candidates()> body) {
      std::packaged_task<Candidates()> task(std::move(body));
      // The future has to be taken before the task is moved into the queue. Both share one state,
      // so the future stays valid wherever the task goes.
      std::future<Candidates> future = task.get_future();
      if (runAtLaunch) {
        task();
      } else {
        tasks.push_back(std::move(task));
      }
      return future;
    };
  }
  // Runs the held tasks on the test's own thread in launch order. Their futures are ready
  // afterwards, but the coordinator only learns of it at its next poll or snap. The queue is
  // cleared because a packaged task can run only once; a second call would throw.
  void release() {
    for (std::packaged_task<Candidates()>& task : tasks)
      task();
    tasks.clear();
  }

  std::vector<std::packaged_task<Candidates()>> tasks;
  bool runAtLaunch = false;
};

// Fixture with a drawing, a hand-driven clock and a hand-driven task launcher. Nothing depends on
// real time or threads, so speeds and the arrival of background answers are chosen by each test.
class SnapCoordinatorTest : public ::testing::Test {
 protected:
  // Both hooks go in before the first query, so no snap sees the real clock or starts a real task.
  SnapCoordinatorTest() {
    coordinator.setClock([this] { return now; });
    coordinator.setTaskLauncher(held.launcher());
  }

  std::uint64_t line(Vec2 a, Vec2 b) { return doc.store.addLine(a, b, doc.defaultEntityStyle()); }
  std::uint64_t point(Vec2 at) { return doc.store.addPoint(at, doc.defaultEntityStyle()); }
  // A slow move: the cursor stays settled.
  std::optional<ObjectSnapHit> snapAt(Vec2 cursor, double scale = 1.0) {
    // A whole second between moves keeps the speed low: a 25-pixel jump counts as just 25 pixels
    // per second.
    now += kSecond;
    return coordinator.snap(cursor, std::nullopt, {scale, paneWidth, paneHeight, {}});
  }

  // Declaration order matters. The coordinator points at doc and calls into held, and members are
  // destroyed in reverse order, so it must stay the last of the three.
  Document doc;
  HeldTasks held;
  std::int64_t now = 0;
  double paneWidth = 1500;
  double paneHeight = 920;
  SnapCoordinator coordinator{&doc};
};

TEST_F(SnapCoordinatorTest, AperturesFollowThePane) {
  point({0, 0});
  // The expected apertures fit 1.6% of the pane height held between 12 and 24 pixels: 300 gives
  // 4.8, raised to 12; 1600 gives 25.6, cut to 24; 920 gives 14.72. The outer aperture is 1.5
  // times as large, so 14.72 becomes 22.08.
  const struct {
    double width, height, aperture, outer;
  } cases[] = {{400, 300, 12, 18}, {2000, 1600, 24, 36}, {1500, 920, 14.72, 22.08}};
  for (const auto& c : cases) {
    paneWidth = c.width;
    paneHeight = c.height;
    // Cursor and scale are the same in each case, so the candidates are dropped to keep a case
    // from starting on the grid of the pane before.
    coordinator.invalidate();
    snapAt({1, 1});
    EXPECT_DOUBLE_EQ(coordinator.aperture(), c.aperture);
    EXPECT_DOUBLE_EQ(coordinator.outerAperture(), c.outer);
  }
}

TEST_F(SnapCoordinatorTest, GridIsReusedWhileTheCursorStaysWithinFourPixels) {
  line({0, 0}, {100, 0});
  snapAt({50, 5});
  EXPECT_EQ(coordinator.counters().builds, 1u);
  snapAt({53.9, 5});
  EXPECT_EQ(coordinator.counters().builds, 1u);
  // Distance is measured from the cursor of the last build, not from the last move. 53.9 was 3.9
  // pixels from 50 and reused the grid; 54 is only 0.1 further on but exactly 4 from 50, which
  // already rebuilds.
  snapAt({54, 5});
  EXPECT_EQ(coordinator.counters().builds, 2u);
  // The same with the view: a scale one part in 10^10 off is the same view, 10^8 is not.
  snapAt({54, 5}, 1.0 + 1e-10);
  EXPECT_EQ(coordinator.counters().builds, 2u);
  snapAt({54, 5}, 1.0 + 1e-8);
  EXPECT_EQ(coordinator.counters().builds, 3u);
  // An edit of the drawing or of the snap modes rebuilds too.
  line({0, 50}, {100, 50});
  // No invalidate() is called here: the coordinator has to notice the changed drawing by itself,
  // with cursor and view unchanged.
  snapAt({54, 5}, 1.0 + 1e-8);
  EXPECT_EQ(coordinator.counters().builds, 4u);
  doc.drafting.objectSnapModes = 1;
  snapAt({54, 5}, 1.0 + 1e-8);
  EXPECT_EQ(coordinator.counters().builds, 5u);
}

TEST_F(SnapCoordinatorTest, StickyHitHoldsWithinTheOuterAperture) {
  // A 937.5-pixel pane: aperture 15, outer aperture 22.5.
  paneWidth = 1000;
  paneHeight = 937.5;
  const std::uint64_t id = point({0, 0});
  EXPECT_FALSE(snapAt({30, 0}).has_value());  // 30 pixels: beyond the aperture
  coordinator.invalidate();
  const std::optional<ObjectSnapHit> first = snapAt({5, 0});
  ASSERT_TRUE(first.has_value());
  // Hit distances are squared quarter pixels: 5 pixels are 20 quarters, and 20 squared is 400.
  EXPECT_EQ(*first, (ObjectSnapHit{id, {0, 0}, 400, kEndpoint}));
  // The kept hit comes back unchanged, its distance included: still the 400 of the first snap, not
  // the 6400 that 20 pixels would give.
  EXPECT_EQ(snapAt({20, 0}), first);  // 20 pixels, kept under the outer 22.5
  EXPECT_FALSE(snapAt({30, 0}).has_value());
}

TEST_F(SnapCoordinatorTest, ObjectSnapOffAnswersNothingAndDropsTheStickyHit) {
  paneWidth = 1000;
  paneHeight = 937.5;
  point({0, 0});
  // This first snap is what sets the sticky hit that switching object snap off must clear.
  ASSERT_TRUE(snapAt({5, 0}).has_value());
  doc.drafting.objectSnap = 0;
  EXPECT_FALSE(snapAt({5, 0}).has_value());
  doc.drafting.objectSnap = 1;
  // Without the sticky hit, 20 pixels is beyond the aperture.
  EXPECT_FALSE(snapAt({20, 0}).has_value());
  doc.drafting.snapMaster = 0;
  // The cursor is exactly on the point, so only the master switch can be the reason for no answer.
  EXPECT_FALSE(snapAt({0, 0}).has_value());
}

TEST_F(SnapCoordinatorTest, EqualDistancesGoToTheEndpointThenTheLowerId) {
  line({-10, 0}, {10, 0});  // its midpoint at (0, 0)
  const std::uint64_t first = point({0, 0});
  const std::uint64_t second = point({0, 0});
  // Three candidates lie at the same place: the midpoint and both points. The line was added first
  // and has the lowest id, so its losing shows that the kind is compared before the id.
  std::optional<ObjectSnapHit> hit = snapAt({1, 1});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->entityId, first);
  EXPECT_EQ(hit->kind, kEndpoint);
  doc.store.eraseEntity(first);
  coordinator.invalidate();
  hit = snapAt({1, 1});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->entityId, second);
}

TEST_F(SnapCoordinatorTest, PrecisionIntersectionBeatsAMidpointButNotAnEndpoint) {
  // The task finishes inside the launch, so the intersection is available to the very snap that
  // started it. With held tasks the first answer could not contain it.
  held.runAtLaunch = true;
  line({-10, 0}, {10, 0});
  line({0, -10}, {0, 10});
  std::optional<ObjectSnapHit> hit = snapAt({1, 1});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->kind, kIntersection);
  EXPECT_EQ(hit->point, (Vec2{0, 0}));
  // One pixel each way is 4 quarter pixels each way, and 16 + 16 = 32.
  EXPECT_EQ(hit->distance, 32u);  // (4 x sqrt 2)^2
  EXPECT_EQ(coordinator.counters().launches, 1u);
  EXPECT_EQ(coordinator.counters().intersectionHits, 1u);
  EXPECT_EQ(coordinator.counters().lastSegmentCount, 2u);

  // The new point shares the place of the crossing and both midpoints, so the tie is decided by
  // kind alone.
  const std::uint64_t end = point({0, 0});
  coordinator.invalidate();
  hit = snapAt({1, 1});
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->entityId, end);
  EXPECT_EQ(hit->kind, kEndpoint);
}

TEST_F(SnapCoordinatorTest, FastMotionBuildsOnlyEndpointsAndCentres) {
  line({0, 0}, {1000, 0});
  // 100 pixels every 10 ms: 10,000 pixels per second.
  std::optional<ObjectSnapHit> hit;
  for (double x = 100; x <= 500; x += 100) {
    now += 10 * kMillisecond;
    // Calls snap() directly because snapAt() would add a second per move and make the motion slow.
    hit = coordinator.snap({x, 1}, std::nullopt, {1.0, 1500, 920, {}});
  }
  EXPECT_EQ(coordinator.motionMode(), SnapMotionMode::Fast);
  EXPECT_GE(coordinator.speedAverage(), 1200.0);
  EXPECT_FALSE(hit.has_value());  // the midpoint at (500, 0) is not built
  // A pause with hardly any movement settles the cursor at once.
  now += 50 * kMillisecond;
  // 0.1 pixel in 50 ms is 2 pixels per second. The cursor is still within four pixels of the last
  // build, yet the midpoint must appear, so a grid built in fast motion may not be reused once the
  // cursor settles.
  hit = coordinator.snap({500.1, 1}, std::nullopt, {1.0, 1500, 920, {}});
  EXPECT_EQ(coordinator.motionMode(), SnapMotionMode::Settled);
  ASSERT_TRUE(hit.has_value());
  EXPECT_EQ(hit->kind, kMidpoint);
  EXPECT_EQ(hit->point, (Vec2{500, 0}));
}

// Starts each test with one build and one launched task, both made at cursor (3, 3). The tests
// then change something before or after the task is released and check whether its answer is still
// taken.
class StalePrecisionTest : public SnapCoordinatorTest {
 protected:
  // Two lines crossing at the origin; the task launched for them is held.
  void SetUp() override {
    line({-10, 0}, {10, 0});
    line({0, -10}, {0, 10});
    snapAt({3, 3});
    ASSERT_EQ(coordinator.counters().launches, 1u);
    ASSERT_TRUE(coordinator.precisionPending());
  }
};

TEST_F(StalePrecisionTest, AdoptedWhileFreshAndNear) {
  // Releasing only makes the answer ready; pollPrecision() decides whether to adopt it.
  held.release();
  coordinator.pollPrecision({23, 3});  // 20 pixels: within the outer aperture plus 6
  EXPECT_EQ(coordinator.precisionResults().size(), 1u);
  EXPECT_TRUE(coordinator.candidatesValid());
  EXPECT_FALSE(coordinator.precisionPending());
}

TEST_F(StalePrecisionTest, DroppedWhenTheCursorMovedBeyondTheSlack) {
  held.release();
  coordinator.pollPrecision({3 + 29, 3});  // beyond 22.08 + 6 pixels
  EXPECT_TRUE(coordinator.precisionResults().empty());
  // Dropping the answer also invalidates the candidates. That is why the next snap rebuilds
  // although it returns to (3, 3), where the grid was built.
  EXPECT_FALSE(coordinator.candidatesValid());
  snapAt({3, 3});
  EXPECT_EQ(coordinator.counters().builds, 2u);
}

TEST_F(StalePrecisionTest, DroppedAfterAnEditOrAnInvalidateAndRebuilt) {
  // The second pass relies on the first: the rebuild there launches a new task, which is held
  // again and becomes the stale one for the invalidate case.
  for (const bool edit : {true, false}) {
    SCOPED_TRACE(edit ? "edit" : "invalidate");
    // The counters run on through both passes, so each pass compares against its own starting
    // values.
    const std::uint64_t builds = coordinator.counters().builds;
    const std::uint64_t launches = coordinator.counters().launches;
    if (edit) {
      point({500, 500});
    } else {
      coordinator.invalidate();
    }
    // The release comes after the change, so the answer is ready when snapAt() runs and can be
    // refused only for being stale.
    held.release();
    const std::optional<ObjectSnapHit> hit = snapAt({3, 3});
    // The stale answer was not used: the fresh build found no intersection yet.
    EXPECT_TRUE(!hit || hit->kind != kIntersection);
    EXPECT_TRUE(coordinator.precisionResults().empty());
    EXPECT_EQ(coordinator.counters().builds, builds + 1);
    EXPECT_EQ(coordinator.counters().launches, launches + 1);
  }
}

TEST_F(SnapCoordinatorTest, UnusableScaleOrCursorAnswersNothingWithoutWork) {
  line({-10, 0}, {10, 0});
  line({0, -10}, {0, 10});
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_FALSE(snapAt({1, 1}, 0.0).has_value());
  EXPECT_FALSE(snapAt({1, 1}, nan).has_value());
  EXPECT_FALSE(snapAt({1, 1}, -2.0).has_value());
  EXPECT_FALSE(snapAt({nan, 1}).has_value());
  EXPECT_FALSE(snapAt({1, std::numeric_limits<double>::infinity()}).has_value());
  // Zero builds and launches show that bad input is turned away before any candidate is collected.
  EXPECT_EQ(coordinator.counters().builds, 0u);
  EXPECT_EQ(coordinator.counters().launches, 0u);
  EXPECT_TRUE(held.tasks.empty());
}

TEST_F(SnapCoordinatorTest, GridFrameIsCopiedFromTheDrawing) {
  doc.drafting.gridSnapSpacing = 25.0;
  doc.drafting.polarIncrement = 30.0;
  doc.gridOrigin = {3, 4};
  doc.gridAngle = 0.5;
  coordinator.refreshGridFrame();
  EXPECT_EQ(coordinator.gridSpacing(), 25.0);
  EXPECT_EQ(coordinator.polarIncrement(), 30.0);
  EXPECT_EQ(coordinator.gridOrigin(), (Vec2{3, 4}));
  // The entries run cos, sin, -sin, cos, a rotation matrix stored column by column. Swapping
  // entries 1 and 2 would turn the grid the other way.
  EXPECT_EQ(coordinator.gridRotation()[1], std::sin(0.5));
  EXPECT_EQ(coordinator.gridRotation()[2], -std::sin(0.5));
  doc.drafting.gridSnapSpacing = 0.0;  // floored
  coordinator.refreshGridFrame();
  EXPECT_EQ(coordinator.gridSpacing(), 1e-12);
}

TEST_F(SnapCoordinatorTest, WrappedOffsetsAndNonFiniteCursorsFallBackToExactDistances) {
  const std::uint64_t id = point({0, 0});
  // Fills the candidate grid without choosing a hit, so nearestCandidate() can be called on it
  // with cursors far from where it was built.
  coordinator.beginQuery({0, 0}, std::nullopt, {1.0, 1500, 920, {}}, 1);
  ASSERT_EQ(coordinator.candidateCount(), 1u);
  // 3 and 4 pixels are 12 and 16 quarter pixels: 144 + 256 = 400.
  EXPECT_EQ(coordinator.nearestCandidate({3, 4}, 15.0),
            (ObjectSnapHit{id, {0, 0}, 400, kEndpoint}));
  // 16384 pixels are 65536 quarter pixels: the 16-bit offsets wrap onto the candidate.
  EXPECT_FALSE(coordinator.nearestCandidate({16384, 0}, 15.0).has_value());
  // Offsets beyond 64 bits are clamped before they wrap.
  EXPECT_FALSE(coordinator.nearestCandidate({1e300, -1e300}, 15.0).has_value());
  EXPECT_FALSE(coordinator.nearestCandidate({std::numeric_limits<double>::quiet_NaN(), 0}, 15.0)
                   .has_value());
  EXPECT_FALSE(coordinator.nearestCandidate({3, 4}, 0.0).has_value());
}

TEST(SnapCoordinatorScan, ScalarAndVectorScansAgree) {
  Document doc;
  // A fixed seed gives the same points and cursors on each run, so a disagreement can be repeated.
  std::mt19937_64 random(0xC0FFEEull);
  std::uniform_real_distribution<double> near(-30.0, 30.0);
  for (int i = 0; i < 600; ++i) {
    Vec2 at{near(random), near(random)};
    doc.store.addPoint(at, doc.defaultEntityStyle());
  }
  SnapCoordinator scalar(&doc);
  SnapCoordinator vector(&doc);
  scalar.setScanSimdLevel(0);
  vector.setScanSimdLevel(1);
  const SnapViewFrame frame{1.0, 1500, 920, {}};
  scalar.beginQuery({0, 0}, std::nullopt, frame, 1);
  vector.beginQuery({0, 0}, std::nullopt, frame, 1);
  // The 600 points are more than enough to fill the grid, so both scans run over all slots.
  ASSERT_EQ(scalar.candidateCount(), kSnapGridSlots);
  // Cursors range further out than the points, so queries from outside the cloud are covered too.
  std::uniform_real_distribution<double> cursor(-40.0, 40.0);
  std::size_t hits = 0;
  for (int i = 0; i < 2000; ++i) {
    const Vec2 at{cursor(random), cursor(random)};
    for (const double radius : {2.0, 14.72, 40.0}) {
      const std::optional<ObjectSnapHit> a = scalar.nearestCandidate(at, radius);
      // Compares whole hits, including id and kind, so both scans must also settle ties the same
      // way.
      ASSERT_EQ(a, vector.nearestCandidate(at, radius));
      if (a) ++hits;
    }
  }
  // Two scans that found nothing would agree as well. Of the 6000 queries more than 1000 must hit
  // for the comparison to mean something.
  EXPECT_GT(hits, 1000u);
}

}  // namespace
}  // namespace kv
