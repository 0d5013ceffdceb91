// Adding under stored ids: the same store, the same refusals and the same errors as an adder
// followed by a remap of the added id.
#include "core/store/stored_id_load.h"

#include <gtest/gtest.h>

#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/store/geometry_store.h"

namespace kv {
namespace {

// The largest 64-bit value. It stands at the far end of the id range, where both ways of adding
// must give the same refusal or error.
constexpr std::uint64_t kLastId = std::numeric_limits<std::uint64_t>::max();

// One entity in a form both ways of adding can read. The points must fit the kind: a line needs
// two and a point one, since addThenRemap and addStored index them unchecked. The path kinds may
// have none, because the whole vector is passed on.
struct Entity {
  EntityKind kind = EntityKind::kLine;
  std::uint64_t storedId = 0;
  std::vector<Vec2> points;  // a line's two ends, a point's position or a path's points
};

// The style depends on the stored id, so a record paired with another entity's style fails the
// comparison. Id 5 gives colour 35 and layer 2; for ids near the end of the range the product
// wraps and the cast keeps its low 32 bits.
EntityStyle styleOf(std::uint64_t storedId) {
  EntityStyle style;
  style.color = static_cast<std::uint32_t>(storedId * 7);
  style.layerId = static_cast<std::int32_t>(storedId % 3);
  return style;
}

// What an entity yields either way: "added", "refused" or the error's message.
using Outcome = std::string;

// The reference way: the store's own adder picks an id, then the remap swaps it for the stored
// one. An error from either step ends as its message, so it can be compared with what addStored
// returns.
Outcome addThenRemap(GeometryStore& store, const Entity& entity) {
  try {
    // The same entity goes to addStored afterwards, so the adders work on a copy of its points.
    std::vector<Vec2> points = entity.points;
    std::uint64_t added = 0;
    switch (entity.kind) {
      case EntityKind::kLine:
        added = store.addLine(points[0], points[1], styleOf(entity.storedId));
        break;
      case EntityKind::kPoint:
        added = store.addPoint(points[0], styleOf(entity.storedId));
        break;
      default:
        added = store.addPath(points, true, entity.kind, styleOf(entity.storedId));
    }
    return store.remapEntityId(added, entity.storedId) ? "added" : "refused";
  } catch (const std::exception& error) {
    return error.what();
  }
}

// The way under test, with the same choice by kind as addThenRemap, but the stored id goes in with
// the add and no remap follows.
Outcome addStored(StoredIdLoad& load, const Entity& entity) {
  try {
    bool added = false;
    switch (entity.kind) {
      case EntityKind::kLine:
        added = load.addLine(entity.storedId, entity.points[0], entity.points[1],
                             styleOf(entity.storedId));
        break;
      case EntityKind::kPoint:
        added = load.addPoint(entity.storedId, entity.points[0], styleOf(entity.storedId));
        break;
      default:
        added = load.addPath(entity.storedId, entity.points, true, entity.kind,
                             styleOf(entity.storedId));
    }
    return added ? "added" : "refused";
  } catch (const std::exception& error) {
    return error.what();
  }
}

// Every member that the adds and the remap write, except the revision stamp.
void expectSameStore(const GeometryStore& a, const GeometryStore& b) {
  EXPECT_EQ(a.nextEntityId, b.nextEntityId);
  EXPECT_EQ(a.entityIndex, b.entityIndex);
  EXPECT_EQ(a.idsDirty, b.idsDirty);
  EXPECT_EQ(a.idsRemapped, b.idsRemapped);
  EXPECT_EQ(a.spatialStale, b.spatialStale);
  EXPECT_EQ(a.changedIds, b.changedIds);
  EXPECT_EQ(a.changeCount, b.changeCount);
  EXPECT_EQ(a.pointArena, b.pointArena);
  // The sizes are asserted, not just expected, because the loop below indexes both lists by the
  // length of the first.
  ASSERT_EQ(a.lines.size(), b.lines.size());
  for (std::size_t i = 0; i < a.lines.size(); ++i) {
    EXPECT_EQ(a.lines[i].id, b.lines[i].id);
    EXPECT_EQ(a.lines[i].a, b.lines[i].a);
    EXPECT_EQ(a.lines[i].b, b.lines[i].b);
    EXPECT_EQ(a.lines[i].style, b.lines[i].style);
    EXPECT_EQ(a.lines[i].alive, b.lines[i].alive);
    EXPECT_EQ(a.lines[i].isRay, b.lines[i].isRay);
  }
  ASSERT_EQ(a.pointRecords.size(), b.pointRecords.size());
  for (std::size_t i = 0; i < a.pointRecords.size(); ++i) {
    EXPECT_EQ(a.pointRecords[i].id, b.pointRecords[i].id);
    EXPECT_EQ(a.pointRecords[i].position, b.pointRecords[i].position);
    EXPECT_EQ(a.pointRecords[i].style, b.pointRecords[i].style);
    EXPECT_EQ(a.pointRecords[i].alive, b.pointRecords[i].alive);
  }
  ASSERT_EQ(a.paths.size(), b.paths.size());
  for (std::size_t i = 0; i < a.paths.size(); ++i) {
    EXPECT_EQ(a.paths[i].id, b.paths[i].id);
    EXPECT_EQ(a.paths[i].kind, b.paths[i].kind);
    EXPECT_EQ(a.paths[i].pointOffset, b.paths[i].pointOffset);
    EXPECT_EQ(a.paths[i].pointCount, b.paths[i].pointCount);
    EXPECT_EQ(a.paths[i].style, b.paths[i].style);
    EXPECT_EQ(a.paths[i].closed, b.paths[i].closed);
    EXPECT_EQ(a.paths[i].alive, b.paths[i].alive);
    // These two are checked in the second store alone, which expectSameLoad fills through
    // StoredIdLoad: a path added from plain points has neither vertex records nor a spline.
    EXPECT_TRUE(b.paths[i].vertices.empty());
    EXPECT_FALSE(b.paths[i].spline.has_value());
  }
}

// Lines, points, polylines and curves whose coordinates need quantising.
std::vector<Entity> mixedDrawing(const std::vector<std::uint64_t>& storedIds) {
  std::vector<Entity> entities;
  for (std::size_t i = 0; i < storedIds.size(); ++i) {
    const double x = 0.1 * static_cast<double>(i) + 1e-13;
    // The kind follows the position in the list, not the id: eight ids give each of the four kinds
    // twice, while a list of two gives a line and a point.
    switch (i % 4) {
      case 0:
        entities.push_back({EntityKind::kLine, storedIds[i], {{x, 1.0 / 3}, {x + 2, -x}}});
        break;
      case 1:
        entities.push_back({EntityKind::kPoint, storedIds[i], {{-x, x / 7}}});
        break;
      case 2:
        entities.push_back({EntityKind::kPolyline, storedIds[i], {{x, 0}, {x, 1}, {0, x}}});
        break;
      default:
        entities.push_back({EntityKind::kCurve, storedIds[i], {{x / 3, 2}, {1, x}}});
    }
  }
  return entities;
}

// Adds the entities both ways until the first that does not add, and compares.
void expectSameLoad(const std::vector<Entity>& entities, const GeometryStore& start = {}) {
  GeometryStore expected = start;
  GeometryStore actual = start;
  {
    // The inner scope destroys the load before the stores are compared, so anything its destructor
    // does to the store is already done by then.
    StoredIdLoad load(actual);
    for (std::size_t i = 0; i < entities.size(); ++i) {
      SCOPED_TRACE("entity " + std::to_string(i));
      const Outcome outcome = addThenRemap(expected, entities[i]);
      ASSERT_EQ(outcome, addStored(load, entities[i]));
      // After a refusal or an error the stores are not compared: addThenRemap has called the adder
      // before the remap refuses, while addStored makes a single call. Only the outcomes up to and
      // including this entity have to agree.
      if (outcome != "added") return;
    }
  }
  expectSameStore(expected, actual);
  // expectSameStore leaves the stamp out because the two stores take their own; here it must have
  // moved on from the start, or caches would take the loaded store for the old one.
  EXPECT_NE(actual.revision, start.revision);
}

TEST(StoredIdLoad, GivesTheStoreOfAddingThenRemapping) {
  const struct {
    const char* name;
    std::vector<std::uint64_t> ids;
  } cases[] = {
      {"ids in order", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"gaps after erasing", {2, 3, 9, 10, 11, 40, 41, 42}},
      {"descending", {8, 7, 6, 5, 4, 3, 2, 1}},
      {"ids the adder hands out later", {5, 1, 6, 2, 7, 3, 9, 4}},
      {"near the end of the id space", {kLastId - 3, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameLoad(mixedDrawing(c.ids));
  }
}

// The last id in a row is the one meant to fail. In {1, 2, 3, 2} the fourth entity, a curve, asks
// for id 2, which the point at the second place already has.
TEST(StoredIdLoad, RefusesAndFailsAsTheRemapDoes) {
  const struct {
    const char* name;
    std::vector<std::uint64_t> ids;
  } cases[] = {
      {"id taken earlier", {1, 2, 3, 2}},
      {"id taken by a renamed entity", {4, 1, 4}},
      {"id zero", {1, 0}},
      {"the id that is never handed out", {1, kLastId}},
      {"id space exhausted after the last id", {kLastId - 1, 3}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    expectSameLoad(mixedDrawing(c.ids));
  }
}

// A polyline without points and a text kind passed as a path both take the default branch of the
// switches, so the outcome, message included, must be the same from the load as from addPath.
TEST(StoredIdLoad, PathChecksAreTheAddersOwn) {
  expectSameLoad({{EntityKind::kPolyline, 1, {}}});
  expectSameLoad({{EntityKind::kText, 1, {{0, 0}}}});
}

TEST(StoredIdLoad, NotesChangesForABuiltSpatialIndex) {
  GeometryStore start;
  Vec2 a{0, 0}, b{5, 5};
  start.addLine(a, b, {});
  // The query brings the spatial index up to date, as the next line asserts. Both copies made in
  // expectSameLoad then start from a built index, so the comparison of changedIds and spatialStale
  // covers adding to one.
  start.entitiesInBounds(Aabb2{-1, -1, 10, 10});
  ASSERT_EQ(start.spatialStale, 0);
  // The ids begin at 2 because the start store already holds a line. The second list jumps to 9
  // and then comes back to 4.
  for (const auto& ids : {std::vector<std::uint64_t>{2, 3, 4}, {2, 9, 4}}) {
    expectSameLoad(mixedDrawing(ids), start);
  }
}

}  // namespace
}  // namespace kv
