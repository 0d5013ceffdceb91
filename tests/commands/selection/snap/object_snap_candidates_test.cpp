// The object-snap candidates of native entities, block content and imported DWG leaves: kinds
// and modes, the query box, the nearest-candidates limit, deferral, in-place edits, clips and
// promoted sources.
#include "commands/selection/snap/object_snap_candidates.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <optional>
#include <vector>

#include "commands/selection/snap/internal/snap_sources.h"
#include "document/document.h"
#include "tests/dwg/support/semantic_store_factory.h"
#include "tests/dwg/support/staging_document_builder.h"

namespace kv {
namespace {

// Each constant is a mask with one kind's bit, so the tests can join them with | to ask for
// several kinds at once.
constexpr std::uint32_t kEnd = objectSnapModeBit(ObjectSnapKind::Endpoint);
constexpr std::uint32_t kMid = objectSnapModeBit(ObjectSnapKind::Midpoint);
constexpr std::uint32_t kInt = objectSnapModeBit(ObjectSnapKind::Intersection);
constexpr std::uint32_t kCen = objectSnapModeBit(ObjectSnapKind::Centre);
constexpr std::uint32_t kPerp = objectSnapModeBit(ObjectSnapKind::Perpendicular);
constexpr std::uint32_t kTan = objectSnapModeBit(ObjectSnapKind::Tangent);

ObjectSnapCandidate candidate(std::uint64_t id, Vec2 point, ObjectSnapKind kind) {
  return {id, point, static_cast<std::uint8_t>(kind)};
}

// Keeps the candidates' order, so tests may index the result to check which one came first.
std::vector<Vec2> pointsOfKind(const std::vector<ObjectSnapCandidate>& candidates,
                               ObjectSnapKind kind) {
  std::vector<Vec2> points;
  for (const ObjectSnapCandidate& c : candidates)
    if (c.kind == static_cast<std::uint8_t>(kind)) points.push_back(c.point);
  return points;
}

void expectNear(Vec2 actual, Vec2 expected, double tolerance = 1e-9) {
  EXPECT_NEAR(actual.x, expected.x, tolerance);
  EXPECT_NEAR(actual.y, expected.y, tolerance);
}

// Each test gets its own document and parameters, but within a test the parameters persist from
// one build to the next. A base point, limit or deferral stays in force until the test changes it.
class SnapCandidatesTest : public ::testing::Test {
 protected:
  std::uint64_t line(Vec2 a, Vec2 b) { return doc.store.addLine(a, b, doc.defaultEntityStyle()); }
  std::uint64_t path(const std::vector<Vec2>& points, bool closed) {
    return doc.store.addPath(points, closed, EntityKind::kPolyline, doc.defaultEntityStyle());
  }
  // Makes a line that gives no candidates by itself, only through a block that has it as a member.
  std::uint64_t contentLine(Vec2 a, Vec2 b) {
    EntityStyle style = doc.defaultEntityStyle();
    style.flags |= kStyleNotShownAlone;
    return doc.store.addLine(a, b, style);
  }
  // Overwrites only the modes, the box and the radius. The empty default box means no box at all
  // for native entities, so they are searched wherever they lie.
  std::vector<ObjectSnapCandidate> build(std::uint32_t modes, Aabb2 box = Aabb2::empty(),
                                         double radius = 1.0) {
    params.modes = modes;
    params.queryBox = box;
    params.radius = radius;
    return buildObjectSnapCandidates(doc, params);
  }

  Document doc;
  ObjectSnapBuildParams params;
};

TEST_F(SnapCandidatesTest, EndpointsOnlyGiveTheTwoEndsOfALine) {
  const std::uint64_t id = line({0, 0}, {10, 0});
  // Whole-vector equality checks the ids, the order from start to end, and that nothing else was
  // found.
  EXPECT_EQ(build(kEnd),
            (std::vector<ObjectSnapCandidate>{candidate(id, {0, 0}, ObjectSnapKind::Endpoint),
                                              candidate(id, {10, 0}, ObjectSnapKind::Endpoint)}));
}

TEST_F(SnapCandidatesTest, WithoutALimitKindsComeInPriorityOrder) {
  const std::uint64_t id = line({0, 0}, {10, 0});
  params.basePoint = {5, 5};
  params.basePresent = 1;
  // The foot of (5, 5) on the line is (5, 0), the same place as the midpoint. Both are kept, since
  // candidates of different kinds at one point are not merged.
  EXPECT_EQ(build(kAllObjectSnapModes), (std::vector<ObjectSnapCandidate>{
                                            candidate(id, {0, 0}, ObjectSnapKind::Endpoint),
                                            candidate(id, {10, 0}, ObjectSnapKind::Endpoint),
                                            candidate(id, {5, 0}, ObjectSnapKind::Midpoint),
                                            candidate(id, {5, 0}, ObjectSnapKind::Perpendicular)}));
  // A foot beyond the segment's ends is none.
  params.basePoint = {15, 5};
  // The foot would be at (15, 0), past the end at 10. The base point is still marked present, so
  // its position is what rules the foot out.
  EXPECT_TRUE(pointsOfKind(build(kPerp), ObjectSnapKind::Perpendicular).empty());
}

TEST_F(SnapCandidatesTest, ClosedPathsHaveACentreAtTheirBoxMiddle) {
  const std::vector<Vec2> square{{0, 0}, {4, 0}, {4, 4}, {0, 4}};
  const std::uint64_t closed = path(square, true);
  // The same square left open has no centre, so exactly one candidate is expected below.
  path({{10, 0}, {14, 0}, {14, 4}, {10, 4}}, false);
  EXPECT_EQ(build(kCen),
            (std::vector<ObjectSnapCandidate>{candidate(closed, {2, 2}, ObjectSnapKind::Centre)}));
  // The closing segment has its chord midpoint too.
  const std::vector<Vec2> mids = pointsOfKind(build(kMid), ObjectSnapKind::Midpoint);
  EXPECT_EQ(mids.size(), 4u + 3u);
  // The fourth midpoint belongs to the closing segment from (0, 4) back to (0, 0), which comes
  // after the three drawn ones.
  EXPECT_EQ(mids[3], (Vec2{0, 2}));
}

TEST_F(SnapCandidatesTest, BulgedSegmentsHaveTheirMidpointOnTheArc) {
  // A bulge is the tangent of a quarter of the arc's angle, so 1 means a half circle. Running
  // counter-clockwise from (0, 0) to (2, 0) about (1, 0), it passes through (1, -1).
  const std::vector<PolylineVertex> vertices{{{0, 0}, 1.0, 0, 0}, {{2, 0}, 0.0, 0, 0}};
  doc.store.addPolyline(vertices, false, doc.defaultEntityStyle());
  const std::vector<ObjectSnapCandidate> found = build(kEnd | kMid);
  // The vertices are the endpoints, not the points the arc was expanded into.
  EXPECT_EQ(pointsOfKind(found, ObjectSnapKind::Endpoint), (std::vector<Vec2>{{0, 0}, {2, 0}}));
  const std::vector<Vec2> mids = pointsOfKind(found, ObjectSnapKind::Midpoint);
  ASSERT_EQ(mids.size(), 1u);
  expectNear(mids[0], {1, -1});
}

TEST_F(SnapCandidatesTest, CrossingLinesGiveOneIntersection) {
  const std::uint64_t first = line({0, 0}, {10, 10});
  line({0, 10}, {10, 0});
  const std::vector<ObjectSnapCandidate> found = build(kInt, {4, 4, 6, 6});
  ASSERT_EQ(found.size(), 1u);
  // Two lines make the crossing, but there is one candidate, and it carries the id of the line
  // added first.
  EXPECT_EQ(found[0].entityId, first);
  expectNear(found[0].point, {5, 5});
}

TEST_F(SnapCandidatesTest, NeighbouringSegmentsOfOnePathDoNotCross) {
  // The segments touch at their common vertex (5, 5), inside the box. That is a corner of the path
  // and must not be reported as a crossing.
  const std::uint64_t open = path({{0, 0}, {5, 5}, {10, 0}}, false);
  EXPECT_TRUE(build(kInt, {-5, -5, 15, 10}, 50.0).empty());
  // The open path is removed first, as it would otherwise lie on top of the closed one and be a
  // second entity to cross.
  doc.store.eraseEntity(open);
  path({{0, 0}, {5, 5}, {10, 0}}, true);  // the closing segment meets both others
  EXPECT_TRUE(build(kInt, {-5, -5, 15, 10}, 50.0).empty());
}

TEST_F(SnapCandidatesTest, SupportingLinesCrossingInsideTheBoxIntersect) {
  // The segments stop short of each other; their lines cross at (5, 5).
  line({0, 0}, {4, 4});
  // This line follows y = 10 - x and the first y = x, so their extensions meet at (5, 5), in the
  // gap between the ends (4, 4) and (6, 4).
  line({10, 0}, {6, 4});
  const std::vector<ObjectSnapCandidate> found = build(kInt, {4, 4, 6, 6}, 10.0);
  ASSERT_EQ(found.size(), 1u);
  expectNear(found[0].point, {5, 5});
}

TEST_F(SnapCandidatesTest, TangentsFromTheBasePointToARoundRing) {
  // Gives corner points on a circle of radius 10 about the origin, evenly spaced and
  // counter-clockwise.
  const auto ring = [](int count) {
    std::vector<Vec2> points;
    for (int i = 0; i < count; ++i) {
      const double a = 2.0 * std::numbers::pi * i / count;
      points.push_back({10.0 * std::cos(a), 10.0 * std::sin(a)});
    }
    return points;
  };
  const std::uint64_t eight = path(ring(8), true);
  params.basePoint = {20, 0};
  params.basePresent = 1;
  // From distance 20 to a circle of radius 10, the tangent points have x = 100 / 20 = 5 and y =
  // 8.66 up and down. They lie on the circle through the corners, not on the chords between them.
  std::vector<ObjectSnapCandidate> found = build(kTan, {0, -10, 10, 10});
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].entityId, eight);
  // The ring's stored points are quantised to 1e-6.
  expectNear(found[0].point, {5, 10 * std::sqrt(3.0) / 2}, 1e-6);
  expectNear(found[1].point, {5, -10 * std::sqrt(3.0) / 2}, 1e-6);
  // Without a base point there are none.
  params.basePresent = 0;
  EXPECT_TRUE(build(kTan, {0, -10, 10, 10}).empty());

  // Seven points are too few for a ring.
  doc.store.eraseEntity(eight);
  path(ring(7), true);
  // The base point is switched on again, so that the empty result comes from the number of
  // corners.
  params.basePresent = 1;
  EXPECT_TRUE(build(kTan, {0, -10, 10, 10}).empty());
}

TEST_F(SnapCandidatesTest, NothingOutsideTheQueryBox) {
  const std::uint64_t id = line({0, 0}, {100, 0});
  // The line crosses the whole box, but its ends at 0 and 100 lie outside. A candidate is judged
  // by its own point, not by its entity's bounds.
  EXPECT_EQ(build(kAllObjectSnapModes, {40, -1, 60, 1}),
            (std::vector<ObjectSnapCandidate>{candidate(id, {50, 0}, ObjectSnapKind::Midpoint)}));
  // The box is grown by a quarter of the radius: 8 units reach the end at 100.
  EXPECT_EQ(pointsOfKind(build(kEnd, {40, -1, 92, 1}, 32.0), ObjectSnapKind::Endpoint),
            (std::vector<Vec2>{{100, 0}}));
}

TEST_F(SnapCandidatesTest, ALimitKeepsTheNearestAndReportsTruncation) {
  // The cursor stays at its default, the origin, so the point at x = i has distance i and the
  // nearest 384 are those from 1 to 384.
  for (int i = 1; i <= 500; ++i) {
    Vec2 at{static_cast<double>(i), 0.0};
    // A point entity has no segment and offers its position as an endpoint, one candidate for each
    // of the 500.
    doc.store.addPoint(at, doc.defaultEntityStyle());
  }
  ObjectSnapBuildStats stats;
  params.limit = 384;
  // The parameters only hold a pointer to these statistics, so they must outlive the builds that
  // use them.
  params.statistics = &stats;
  const std::vector<ObjectSnapCandidate> found = build(kEnd);
  ASSERT_EQ(found.size(), 384u);
  for (std::size_t i = 0; i < found.size(); ++i)
    EXPECT_EQ(found[i].point, (Vec2{static_cast<double>(i + 1), 0.0}));
  EXPECT_EQ(stats.truncated, 1);
  // The emitted count is taken before the cut, the final count after it.
  EXPECT_EQ(stats.emitted, 500u);
  EXPECT_EQ(stats.finalCount, 384u);

  // Equal distances rank by kind priority, then by entity id: the endpoints of the later
  // points come before the earlier line's midpoint at the same distance.
  Document tied;
  const EntityStyle style = tied.defaultEntityStyle();
  Vec2 a{-3, 1};
  Vec2 b{3, 1};
  // The midpoint is (0, 1), at distance 1 like the two points below, while the line's own ends are
  // sqrt(10) = 3.16 away.
  const std::uint64_t lineId = tied.store.addLine(a, b, style);
  Vec2 p{1, 0};
  const std::uint64_t first = tied.store.addPoint(p, style);
  Vec2 q{0, -1};
  const std::uint64_t second = tied.store.addPoint(q, style);
  // Five candidates compete for three places, and the line's two far ends drop out.
  params.limit = 3;
  params.modes = kEnd | kMid;
  params.queryBox = Aabb2::empty();
  EXPECT_EQ(
      buildObjectSnapCandidates(tied, params),
      (std::vector<ObjectSnapCandidate>{candidate(first, {1, 0}, ObjectSnapKind::Endpoint),
                                        candidate(second, {0, -1}, ObjectSnapKind::Endpoint),
                                        candidate(lineId, {0, 1}, ObjectSnapKind::Midpoint)}));
}

TEST_F(SnapCandidatesTest, DeferredIntersectionsHandTheNearestSegmentsOver) {
  line({0, 0}, {10, 10});
  line({0, 10}, {10, 0});
  ObjectSnapDeferredWork work;
  ObjectSnapBuildStats stats;
  // With deferral on, the build does not look for crossings itself. It writes the segments, the
  // box and the cell size into the work object for a later call.
  params.defer = 1;
  params.deferredWork = &work;
  params.statistics = &stats;
  EXPECT_TRUE(build(kInt, {4, 4, 6, 6}, 2.0).empty());
  EXPECT_EQ(work.segments.size(), 2u);
  // The box handed over is already grown by a quarter of the radius: 2 / 4 = 0.5 on each side. The
  // later call takes it as it stands.
  EXPECT_EQ(work.queryBox, (Aabb2{3.5, 3.5, 6.5, 6.5}));
  EXPECT_EQ(work.cellSize, 2.0);
  EXPECT_EQ(work.segmentsTruncated, 0);
  EXPECT_EQ(stats.segmentCount, 2u);
  // The second step needs only the copied segments and settings, not the document, and finds the
  // crossing that the first step left out.
  const std::vector<ObjectSnapCandidate> later =
      finalizeObjectSnapCandidates(work.segments, work.queryBox, work.cellSize, {5, 5}, 96);
  ASSERT_EQ(later.size(), 1u);
  expectNear(later[0].point, {5, 5});
}

TEST_F(SnapCandidatesTest, DeferredSegmentsAreTheNearestFiveHundredAndTwelve) {
  // 600 horizontal segments, segment k at height k: the list keeps heights 0..511, worst first.
  for (int k = 0; k < 600; ++k)
    line({-1, static_cast<double>(k)}, {1, static_cast<double>(k)});
  ObjectSnapDeferredWork work;
  ObjectSnapBuildStats stats;
  params.defer = 1;
  params.deferredWork = &work;
  params.statistics = &stats;
  build(kInt);
  ASSERT_EQ(work.segments.size(), kMaxDeferredSnapSegments);
  // The farthest kept segment is at the front, where a nearer newcomer can replace it. Heights 512
  // to 599 are the 88 dropped.
  EXPECT_EQ(work.segments.front().start.y, 511.0);
  EXPECT_EQ(work.segments.back().start.y, 0.0);
  EXPECT_EQ(work.segmentsTruncated, 1);
  EXPECT_EQ(stats.segmentsTruncated, 1);
  // The considered count includes the dropped segments, so it shows how much was cut.
  EXPECT_EQ(stats.segmentsConsidered, 600u);
}

TEST_F(SnapCandidatesTest, HiddenAndWipeoutEntitiesAndTheSnapRegion) {
  const std::uint64_t shown = line({0, 0}, {1, 0});
  const std::uint64_t wipeout = line({0, 5}, {1, 5});
  EntityStyle style = doc.defaultEntityStyle();
  // One flag on the style is enough to take an entity out of object snapping, though it stays in
  // the drawing.
  style.flags |= kStyleNoObjectSnap;
  doc.store.setEntityStyle(wipeout, style);
  const std::uint32_t off = *doc.layers.ensureLayer("OFF");
  // The layer is turned off before the line is put on it. The line's own style has no flag against
  // snapping.
  doc.layers.setLayerOn(off, false);
  style = doc.defaultEntityStyle();
  style.layerId = static_cast<std::int32_t>(off);
  Vec2 a{0, 9};
  Vec2 b{1, 9};
  doc.store.addLine(a, b, style);
  contentLine({0, 7}, {1, 7});  // shown only through a block
  for (const ObjectSnapCandidate& c : build(kEnd))
    EXPECT_EQ(c.entityId, shown);

  // The snap candidate region keeps entities whose bounds meet it.
  const std::uint64_t far = line({50, 50}, {60, 50});
  // The region contains the new line and not the one at the origin, so the answer turns from the
  // first to the second. It works besides the query box, which is empty here.
  doc.snapRegion = {40, 40, 70, 70};
  doc.snapRegionEnabled = 1;
  for (const ObjectSnapCandidate& c : build(kEnd))
    EXPECT_EQ(c.entityId, far);
}

TEST_F(SnapCandidatesTest, BlockContentIsPlacedAndClipped) {
  const std::uint64_t member = contentLine({0, 0}, {10, 0});
  const std::uint32_t block = doc.blocks.createDefinitionWithMembers("B", {member});
  // The placement shifts the member from 0..10 to 100..110. Candidates come out in drawing
  // coordinates, while the stored line stays at 0..10.
  const std::uint64_t instance =
      doc.blocks.addInstance(block, AffineFunction2D::translation({100, 0}), 0, 0, "");
  EXPECT_EQ(pointsOfKind(build(kEnd | kMid), ObjectSnapKind::Endpoint),
            (std::vector<Vec2>{{100, 0}, {110, 0}}));
  // A clip keeping (99..104, -1..1) leaves the start alone; the middle at 105 is cut off too.
  const std::vector<Vec2> keep{{-1, -1}, {4, -1}, {4, 1}, {-1, 1}};
  // The polygon is given in the block's own coordinates, so x from -1 to 4 becomes 99 to 104 after
  // the shift by 100.
  ASSERT_TRUE(doc.blocks.setInstanceClip(instance, true, false, keep));
  const std::vector<ObjectSnapCandidate> clipped = build(kEnd | kMid);
  ASSERT_EQ(clipped.size(), 1u);
  // The id is that of the member line and not of the block instance, and the cut at 104 does not
  // become an endpoint.
  EXPECT_EQ(clipped[0], candidate(member, {100, 0}, ObjectSnapKind::Endpoint));
  // Only the visible piece of a clipped segment is a segment: no foot at 108 from above.
  params.basePoint = {108, 5};
  params.basePresent = 1;
  EXPECT_TRUE(build(kPerp).empty());
  // The foot at 102 lies on the visible piece from 100 to 104, so the same setup now gives a
  // candidate.
  params.basePoint = {102, 5};
  EXPECT_EQ(build(kPerp), (std::vector<ObjectSnapCandidate>{
                              candidate(member, {102, 0}, ObjectSnapKind::Perpendicular)}));
}

// Nothing marked invisible gives a candidate: an entity, a block component, a nested insert or
// a whole instance; the visible line of the block still does.
TEST_F(SnapCandidatesTest, InvisibleContentGivesNoCandidates) {
  const std::uint64_t hidden = line({0, 5}, {10, 5});
  EntityStyle style = doc.defaultEntityStyle();
  style.flags |= kStyleInvisible;
  doc.store.setEntityStyle(hidden, style);
  const std::uint64_t hiddenMember = contentLine({2, 0}, {2, 10});
  // Starting from the member's stored style keeps the flag that hides it outside blocks. The
  // default style would drop that flag.
  style = doc.store.entityStyleOrDefault(hiddenMember);
  style.flags |= kStyleInvisible;
  doc.store.setEntityStyle(hiddenMember, style);
  const std::uint32_t tick =
      doc.blocks.createDefinitionWithMembers("T", {contentLine({4, 0}, {4, 10})});
  const std::uint32_t block =
      doc.blocks.createDefinitionWithMembers("B", {contentLine({0, 0}, {0, 10}), hiddenMember});
  const std::uint64_t nested = doc.blocks.addNestedInsert(block, tick, AffineFunction2D{}, "");
  // The insert is marked and not the line inside it, so invisibility has to pass down to the
  // content.
  doc.blocks.findComponent(nested)->insertStyle.flags |= kStyleInvisible;
  doc.blocks.addInstance(block, AffineFunction2D::translation({100, 0}), 0, 0, "");
  const std::uint64_t hiddenInstance =
      doc.blocks.addInstance(block, AffineFunction2D::translation({200, 0}), 0, 0, "");
  // The instance at 200 is hidden as a whole, so even the line that is visible at 100 gives
  // nothing there.
  doc.blocks.findInstance(hiddenInstance)->insertStyle.flags |= kStyleInvisible;
  EXPECT_EQ(pointsOfKind(build(kEnd), ObjectSnapKind::Endpoint),
            (std::vector<Vec2>{{100, 0}, {100, 10}}));
}

TEST_F(SnapCandidatesTest, InPlaceEditOffersOnlyTheEditedContentAndNoIntersections) {
  // The two diagonals cross at (5, 5), so the lack of an intersection below is due to the edit and
  // not to the geometry.
  const std::uint64_t a = contentLine({0, 0}, {10, 10});
  const std::uint64_t b = contentLine({0, 10}, {10, 0});
  const std::uint32_t edited = doc.blocks.createDefinitionWithMembers("E", {a, b});
  const std::uint64_t other = contentLine({0, 20}, {10, 20});
  const std::uint32_t otherBlock = doc.blocks.createDefinitionWithMembers("O", {other});
  const std::uint64_t root = doc.blocks.addInstance(edited, {}, 0, 0, "");
  doc.blocks.addInstance(otherBlock, {}, 0, 0, "");
  line({0, 5}, {10, 5});  // top level
  // The scope is set to the instance being edited, not to its definition. The other block at y =
  // 20 and the top-level line at y = 5 lie in the query box but outside this scope.
  doc.editScopeRoot = root;
  const std::vector<ObjectSnapCandidate> found = build(kAllObjectSnapModes, {-1, -1, 11, 21}, 50);
  // An empty result would let the loop below pass without checking anything.
  ASSERT_FALSE(found.empty());
  for (const ObjectSnapCandidate& c : found) {
    EXPECT_TRUE(c.entityId == a || c.entityId == b) << c.entityId;
    EXPECT_NE(c.kind, static_cast<std::uint8_t>(ObjectSnapKind::Intersection));
  }
}

TEST_F(SnapCandidatesTest, PromotedDwgSourceSnapsOnlyThroughItsNativeEntity) {
  DwgStagingDocument staged = test::stagingDocument();
  staged.entities.push_back(test::stagedLine({0, 0}, {10, 0}));
  staged.entities.push_back(test::stagedLine({0, 3}, {10, 3}));
  // The staged document is moved into the store and must not be used afterwards.
  doc.semanticStore = test::makeSemanticStore(std::move(staged));
  ASSERT_NE(doc.semanticStore, nullptr);
  const Aabb2 box{-1, -1, 11, 4};
  std::vector<ObjectSnapCandidate> found = build(kEnd, box);
  // Two imported lines with two ends each give four candidates, while the document has no native
  // entity yet.
  ASSERT_EQ(found.size(), 4u);
  EXPECT_EQ(found[0].entityId >> 63, 1u);  // source references carry bit 63

  const std::uint64_t native = line({0, 0}, {10, 0});
  // The overlay entry ties the first imported line to its native copy. Without it, both would
  // answer at the same points and the count would be six.
  doc.dwgEditOverlay[dwgSourceId(0)] = native;
  found = build(kEnd, box);
  ASSERT_EQ(found.size(), 4u);
  std::size_t fromNative = 0;
  for (const ObjectSnapCandidate& c : found) {
    EXPECT_NE(c.entityId, dwgSourceId(0));
    if (c.entityId == native) ++fromNative;
  }
  // The four are now two ends from the native line and two from the second imported line, which
  // was not promoted.
  EXPECT_EQ(fromNative, 2u);
  // Imported leaves need a query box.
  EXPECT_EQ(build(kEnd).size(), 2u);
}

TEST_F(SnapCandidatesTest, DwgCircleHasItsCentreStartAndSampledRing) {
  DwgStagingDocument staged = test::stagingDocument();
  DwgStagedEntity circle;
  circle.type = static_cast<std::uint8_t>(DwgStagedType::Circle);
  circle.firstPoint = {0, 0};
  circle.radius = 10;
  staged.entities.push_back(circle);
  doc.semanticStore = test::makeSemanticStore(std::move(staged));
  ASSERT_NE(doc.semanticStore, nullptr);
  // The box leaves a margin of one unit around the circle of radius 10, so none of its candidates
  // is lost at the edge.
  const std::vector<ObjectSnapCandidate> found = build(kCen | kEnd, {-11, -11, 11, 11});
  const std::vector<Vec2> centres = pointsOfKind(found, ObjectSnapKind::Centre);
  // The two centres coincide but are not merged, even though they are of the same kind and come
  // from one entity.
  ASSERT_EQ(centres.size(), 2u);  // the arc's centre and the sampled ring's box middle
  expectNear(centres[0], {0, 0});
  expectNear(centres[1], {0, 0});
  // 48 chords of pi / 24: 49 sampled points, the first being the start point as well.
  EXPECT_EQ(pointsOfKind(found, ObjectSnapKind::Endpoint).size(), 1u + 49u);
}

TEST(ArcChordCount, ClampsBeforeConverting) {
  using snap_internal::arcChordCount;
  // A full turn divided by pi / 24 gives exactly 48 chords. Results are held between 8 and 96.
  EXPECT_EQ(arcChordCount(2 * std::numbers::pi), 48u);
  EXPECT_EQ(arcChordCount(0.0), 8u);
  EXPECT_EQ(arcChordCount(-0.1), 8u);
  // Converting a double that does not fit an integer type is undefined in C++, so the upper bound
  // must be applied while the count is still a double.
  EXPECT_EQ(arcChordCount(1e300), 96u);
  EXPECT_EQ(arcChordCount(std::numeric_limits<double>::infinity()), 96u);
  // NaN compares false with everything, so a plain range test would let it through. It has to end
  // at the lower bound of 8.
  EXPECT_EQ(arcChordCount(std::numeric_limits<double>::quiet_NaN()), 8u);
}

}  // namespace
}  // namespace kv
