// The entity a one-entity command takes from a click: its rules, and the spatial query's answer
// against a scan of every entity.
#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <random>
#include <vector>

#include "commands/selection/entity_pick.h"
#include "core/geometry/segment_distance.h"
#include "document/document.h"
#include "tests/commands/selection/layered_line.h"
#include "tests/commands/selection/ray_entity.h"

namespace kv {
namespace {

// Checks which single entity a click yields, first by hand-placed lines and then by comparison
// with a brute-force scan. The scan functions restate the distance rule for each entity kind
// without using the spatial index, so an entity that the index leaves out shows up as a
// difference. The random scene is filled, indexed and then extended, so that answers come from
// both the index and the list of later changes. An id of 0 stands for no hit throughout.
class NearestPickableEntityTest : public ::testing::Test {
 protected:
  std::uint64_t line(Vec2 a, Vec2 b, std::uint32_t layer = 0, std::uint16_t extraFlags = 0) {
    return test::addLayeredLine(doc, a, b, layer, extraFlags);
  }

  std::uint32_t layer(const char* name) { return *doc.layers.ensureLayer(name); }

  Document doc;
};

TEST_F(NearestPickableEntityTest, LayerFlagAndWorkingSetRules) {
  const std::uint32_t off = layer("OFF");
  const std::uint32_t frozen = layer("FROZEN");
  const std::uint32_t locked = layer("LOCKED");
  doc.layers.setLayerOn(off, false);
  doc.layers.setLayerFrozen(frozen, true);
  doc.layers.setLayerLocked(locked, true);
  // Stacked at y = 0, 1, 2, 3, 4: the nearest one wins unless it is skipped.
  const std::uint64_t content = line({0, 0}, {10, 0}, 0, kStyleNotShownAlone);
  line({0, 1}, {10, 1}, off);
  const std::uint64_t onFrozen = line({0, 2}, {10, 2}, frozen);
  const std::uint64_t onLocked = line({0, 3}, {10, 3}, locked);
  const std::uint64_t plain = line({0, 4}, {10, 4});
  EXPECT_NE(content, 0u);
  // The distances are 0.5, 1.5, 2.5, 3.5 and 4.5, all within 5. The first two lines are skipped,
  // so the one at 2.5 wins. A frozen layer does not exclude an entity here, whereas pickNearest in
  // the pick tests returns nothing for one.
  EXPECT_EQ(nearestPickableEntity(doc, {5, -0.5}, 5), onFrozen);
  EXPECT_EQ(nearestPickableEntity(doc, {5, 3.2}, 5), onLocked);
  // The list takes effect only while this flag is set. It still holds the plain line after the
  // flag is cleared, and the last check then finds a line outside it.
  doc.isolationActive = 1;
  doc.isolatedEntities = {plain};
  EXPECT_EQ(nearestPickableEntity(doc, {5, -0.5}, 5), plain);
  doc.isolationActive = 0;
  // A missing layer is skipped like an off one.
  doc.store.entityStyle(onFrozen)->layerId = 99;
  EXPECT_EQ(nearestPickableEntity(doc, {5, -0.5}, 5), onLocked);
}

TEST_F(NearestPickableEntityTest, TiesGoToTheLowerIdAndTheToleranceIsExclusive) {
  const std::uint64_t below = line({0, -1}, {10, -1});
  const std::uint64_t above = line({0, 1}, {10, 1});
  EXPECT_LT(below, above);
  // Both lines are exactly 1 away, so only the id decides.
  EXPECT_EQ(nearestPickableEntity(doc, {5, 0}, 2), below);
  EXPECT_EQ(nearestPickableEntity(doc, {5, 0}, 1), 0u);  // exactly the tolerance away
  // The smallest double above 1 is already enough, which shows that the comparison is a strict
  // less-than without any added slack.
  EXPECT_EQ(nearestPickableEntity(doc, {5, 0}, std::nextafter(1.0, 2.0)), below);
  // The later id comes first in the changed list after an edit; the lower id still wins.
  doc.store.buildSpatialIndex();
  Vec2 a{0, 1};
  Vec2 b{10, 1};
  // Has the same coordinates as the line above and is added after the index was built, so the two
  // tie at every click.
  const std::uint64_t same = line(a, b);
  doc.store.noteEntityChanged(above);
  EXPECT_EQ(nearestPickableEntity(doc, {5, 2}, 2), above);
  EXPECT_NE(same, above);
  EXPECT_EQ(nearestPickableEntity(doc, {50, 50}, 2), 0u);
}

// The rule applied to every entity, as the reference for the spatial query.
double scanDistance(Document& doc, std::uint64_t id, Vec2 p) {
  constexpr double kNone = std::numeric_limits<double>::infinity();
  GeometryStore& store = doc.store;
  // Gives the smallest distance to the segments of a point list, or infinity for fewer than two
  // points. The closing segment needs more than two points, since with two it would only repeat
  // the first one.
  const auto chain = [&](std::span<const Vec2> points, bool closed) {
    double best = kNone;
    for (std::size_t i = 1; i < points.size(); ++i)
      best = std::min(best, pointSegmentDistance(p, points[i - 1], points[i]));
    if (closed && points.size() > 2)
      best = std::min(best, pointSegmentDistance(p, points.back(), points.front()));
    return best;
  };
  switch (static_cast<EntityKind>(store.entityKind(id))) {
    case EntityKind::kLine: {
      const LineRecord line = *store.findLine(id);
      if (line.isRay == 0) return pointSegmentDistance(p, line.a, line.b);
      // For a ray, b is a direction and not an end point. With a at (0, 0), b (0, 2) and p (3, 5),
      // t is 10 / 4 = 2.5, the foot is (0, 5) and the distance 3. Clamping t at 0 makes points
      // behind the start measure to the start itself.
      const double t = std::max(0.0, dot(p - line.a, line.b) / lengthSquared(line.b));
      return distance(p, line.a + line.b * t);
    }
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
      return chain(store.pathPoints(id), store.pathRecord(id)->closed);
    // Only the loop edges count, so a click deep inside a surface is as far away as its nearest
    // edge and may miss.
    case EntityKind::kSurface: {
      double best = kNone;
      for (std::uint32_t loop = 0; loop < store.surfaceLoopCount(id); ++loop)
        best = std::min(best, chain(store.surfaceLoopPoints(id, loop), true));
      return best;
    }
    case EntityKind::kPoint:
      return distance(p, store.findPoint(id)->position);
    case EntityKind::kDimension: {
      const DimensionRecord& d = store.dimensions[store.entityIndex.at(id).index];
      return pointSegmentDistance(p, d.p1, d.p2);
    }
    // Measured to the bounding box: clamping leaves a point inside the box unchanged, which gives
    // distance 0.
    case EntityKind::kText: {
      const Aabb2 box = store.entityBounds(id);
      return distance(p,
                      {std::clamp(p.x, box.minX, box.maxX), std::clamp(p.y, box.minY, box.maxY)});
    }
    default:
      return kNone;
  }
}

std::uint64_t scanNearest(Document& doc, Vec2 p, double tolerance) {
  // Starting from the tolerance with a strict comparison makes the limit exclusive, and on a tie
  // the id met first stays.
  double best = tolerance;
  std::uint64_t result = 0;
  for (const std::uint64_t id : doc.store.entityIds()) {
    if (!doc.isEntityVisible(id)) continue;
    const double d = scanDistance(doc, id, p);
    if (d < best) {
      best = d;
      result = id;
    }
  }
  return result;
}

TEST_F(NearestPickableEntityTest, SpatialQueryAnswersLikeAScanOfEveryEntity) {
  // A fixed seed repeats the same scene on each run with a given standard library, so a failure
  // can be reproduced.
  std::mt19937_64 random(71);
  std::uniform_real_distribution<double> coordinate(0, 200);
  std::uniform_real_distribution<double> reach(-8, 8);
  const auto near = [&](Vec2 at) { return Vec2{at.x + reach(random), at.y + reach(random)}; };
  const std::uint32_t off = layer("OFF");
  doc.layers.setLayerOn(off, false);
  for (int i = 0; i < 600; ++i) {
    const Vec2 at{coordinate(random), coordinate(random)};
    switch (i % 8) {
      case 0: {
        Vec2 b = near(at);
        Vec2 a = at;
        // Every second line of this case goes on the layer that is off, so the query also has to
        // pass over entities that may be the nearest.
        line(a, b, i % 16 == 0 ? off : 0);
        break;
      }
      case 1:
        // Adding 9 keeps the y part of the direction between 1 and 17, so it is never the zero
        // vector that the scan would divide by.
        test::addRayEntity(doc, at, {reach(random), reach(random) + 9});
        break;
      case 2:
      case 3: {
        const std::vector<Vec2> points{at, near(at), near(at), near(at)};
        doc.store.addPath(points, i % 3 == 0,
                          i % 8 == 2 ? EntityKind::kPolyline : EntityKind::kCurve,
                          doc.defaultEntityStyle());
        break;
      }
      case 4:
        doc.store.addSurface({{at, near(at), near(at)}}, doc.defaultEntityStyle(), {});
        break;
      case 5: {
        Vec2 p = at;
        doc.store.addPoint(p, doc.defaultEntityStyle());
        break;
      }
      case 6: {
        // The dimension line sits away from the measured points, so its bounds need not hold
        // the segment the pick measures to.
        Vec2 p1 = at;
        Vec2 p2 = near(at);
        Vec2 p3{at.x, at.y + 30};
        doc.store.addDimension(p1, p2, p3, doc.defaultEntityStyle(), 1, 0.0, "Standard", "", {});
        break;
      }
      default: {
        Vec2 p = at;
        doc.store.addText(p, "label", 3.0, 0.3, doc.defaultEntityStyle(), "", 0, 0, 1.0);
        break;
      }
    }
  }
  // Entities added after the index was built are answered from the changed list.
  doc.store.buildSpatialIndex();
  for (int i = 0; i < 20; ++i) {
    Vec2 a{coordinate(random), coordinate(random)};
    Vec2 b = near(a);
    line(a, b);
  }
  int hits = 0;
  for (int i = 0; i < 3000; ++i) {
    const Vec2 p{coordinate(random), coordinate(random)};
    // Alternates a tight and a wide reach, so that both misses and clicks with several candidates
    // occur.
    const double tolerance = i % 2 == 0 ? 0.5 : 4.0;
    const std::uint64_t expected = scanNearest(doc, p, tolerance);
    // Compares ids and not distances, so tie-breaking has to agree as well. The point is printed
    // because the loop index alone would not show where it failed.
    ASSERT_EQ(nearestPickableEntity(doc, p, tolerance), expected) << p.x << " " << p.y;
    hits += expected != 0 ? 1 : 0;
  }
  // The comparison means something only when both kinds of answer occur often.
  EXPECT_GT(hits, 300);
  EXPECT_LT(hits, 2700);
}

}  // namespace
}  // namespace kv
