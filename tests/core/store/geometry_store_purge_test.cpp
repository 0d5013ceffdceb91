// Purge of erased records and unused points, reservation for imports, and clearing.
#include "core/store/geometry_store.h"

#include <gtest/gtest.h>

namespace kv {
namespace {

// Erases, damages or adds entities, calls purge, rebuildIdMap, reserveForImport or clear, and then
// looks at what is left. After a purge entities are looked up by id, since ids must survive while
// records and points move to new array positions. Some tests reset a flag or alter a range by hand
// before the call, so that the result can only come from the call itself. The last tests run a
// query first, because the spatial index is built on demand and clear has nothing to release
// before that.
std::uint64_t addUnstyledLine(GeometryStore& store, Vec2 a, Vec2 b) {
  return store.addLine(a, b, {});
}

std::vector<std::uint64_t> ids(GeometryStore& store) {
  // Copies the ids, so the list taken before a purge can still be compared after the store has
  // changed its own.
  const auto span = store.entityIds();
  return {span.begin(), span.end()};
}

std::vector<std::vector<Vec2>> squareBoundary(double size, Vec2 at = {}) {
  // Four corners from `at`, without repeating the first one, which is why a square adds exactly 4
  // points to the arena.
  return {{at, at + Vec2{size, 0}, at + Vec2{size, size}, at + Vec2{0, size}}};
}

TEST(GeometryStorePurge, CompactsRecordsAndArenasKeepingIds) {
  GeometryStore store;
  // Erased and live entities alternate on purpose. The live path has to move from index 1 to 0 and
  // its points from offset 2 to 0, and the live surface moves in the same way.
  const std::uint64_t line = addUnstyledLine(store, {0, 0}, {1, 0});
  const std::uint64_t deadPath =
      store.addPath(std::vector<Vec2>{{9, 9}, {8, 8}}, false, EntityKind::kPolyline, {});
  const std::uint64_t path =
      store.addPath(std::vector<Vec2>{{1, 1}, {2, 2}, {3, 3}}, false, EntityKind::kCurve, {});
  const std::uint64_t deadSurface = store.addSurface(squareBoundary(5, {50, 50}), {}, {});
  const std::uint64_t surface = store.addSurface(squareBoundary(1), {}, {});
  Vec2 at{4, 4};
  const std::uint64_t deadPoint = store.addPoint(at, {});
  Vec2 position;
  const std::uint64_t text = store.addText(position, "t", 1, 0, {}, "", 0, 0, 1);
  for (const std::uint64_t id : {deadPath, deadSurface, deadPoint})
    ASSERT_TRUE(store.eraseEntity(id));
  const std::vector<std::uint64_t> live = ids(store);
  const std::uint64_t stamp = store.revision;

  EXPECT_EQ(store.purge(), 3u);
  EXPECT_NE(store.revision, stamp);
  EXPECT_EQ(ids(store), live);
  EXPECT_EQ(store.paths.size(), 1u);
  EXPECT_EQ(store.surfaces.size(), 1u);
  EXPECT_TRUE(store.pointRecords.empty());
  // The surviving path's points come first, then the surviving loop's.
  EXPECT_EQ(store.pointArena.size(), 3u + 4u);
  EXPECT_EQ(store.copyPathPoints(path), (std::vector<Vec2>{{1, 1}, {2, 2}, {3, 3}}));
  EXPECT_EQ(store.surfaceLoops(surface), squareBoundary(1));
  // 3 is the number of kCurve, the kind the path was added with.
  EXPECT_EQ(store.entityKind(path), 3);
  EXPECT_TRUE(store.findLine(line));
  EXPECT_TRUE(store.findText(text));
  EXPECT_EQ(store.spatialStale, 1);
}

TEST(GeometryStorePurge, NothingErasedStillDropsUnusedPoints) {
  GeometryStore store;
  const std::uint64_t path =
      store.addPath(std::vector<Vec2>{{1, 1}, {2, 2}}, false, EntityKind::kPolyline, {});
  // Points nobody refers to, as a stretched path leaves behind.
  store.pointArena.push_back({7, 7});
  // Cleared by hand so that the purge must set it again, even though it removes no record.
  store.spatialStale = 0;
  // The result counts records, so the dropped point does not show in it.
  EXPECT_EQ(store.purge(), 0u);
  EXPECT_EQ(store.pointArena.size(), 2u);
  EXPECT_EQ(ids(store), (std::vector<std::uint64_t>{path}));
  EXPECT_EQ(store.spatialStale, 1);
}

TEST(GeometryStorePurge, BrokenRangesDropTheirRecords) {
  GeometryStore store;
  const std::uint64_t path =
      store.addPath(std::vector<Vec2>{{1, 1}, {2, 2}}, false, EntityKind::kPolyline, {});
  std::vector<std::vector<Vec2>> loops = squareBoundary(2);
  // The second loop is the one damaged below. Its first loop stays intact, yet the whole surface
  // has to go, since a surface missing a loop would have a different shape.
  loops.push_back(squareBoundary(1)[0]);
  const std::uint64_t surface = store.addSurface(loops, {}, {});
  const std::uint64_t good = store.addSurface(squareBoundary(3), {}, {});
  // The arena holds 2 + 4 + 4 + 4 = 14 points, so a count of 100 and an offset of 1000 both reach
  // past its end.
  store.paths[0].pointCount = 100;
  store.loopArena[1].pointOffset = 1000;
  // Neither record was erased; broken ones are counted in the result like erased ones.
  EXPECT_EQ(store.purge(), 2u);
  EXPECT_FALSE(store.containsEntity(path));
  EXPECT_FALSE(store.containsEntity(surface));
  EXPECT_EQ(store.surfaceLoops(good), squareBoundary(3));
  EXPECT_EQ(store.loopArena.size(), 1u);
  EXPECT_EQ(store.pointArena.size(), 4u);
}

// Erased ids are never handed out again: block components, selections and overlays may still
// name them.
TEST(GeometryStorePurge, NeverLowersTheNextId) {
  GeometryStore store;
  addUnstyledLine(store, {}, {1, 0});
  const std::uint64_t last = addUnstyledLine(store, {}, {2, 0});
  ASSERT_TRUE(store.eraseEntity(last));
  EXPECT_EQ(store.purge(), 1u);
  EXPECT_GT(addUnstyledLine(store, {}, {3, 0}), last);

  GeometryStore emptied;
  const std::uint64_t a = addUnstyledLine(emptied, {}, {1, 0});
  const std::uint64_t b = addUnstyledLine(emptied, {}, {1, 1});
  ASSERT_TRUE(emptied.eraseEntity(a));
  ASSERT_TRUE(emptied.eraseEntity(b));
  EXPECT_EQ(emptied.purge(), 2u);
  EXPECT_TRUE(emptied.lines.empty());
  EXPECT_TRUE(emptied.pointArena.empty());
  // With no live entity left, the largest live id plus one would be 1. Taking that as the next id
  // would hand out `a` and `b` again.
  EXPECT_GT(addUnstyledLine(emptied, {}, {1, 0}), b);
}

TEST(GeometryStorePurge, RebuildIdMapReportsTheLargestLiveIdPlusOne) {
  GeometryStore store;
  addUnstyledLine(store, {}, {1, 0});
  const std::uint64_t b = addUnstyledLine(store, {}, {1, 1});
  ASSERT_TRUE(store.remapEntityId(b, 40));
  // The result comes from the largest id and not from the number of entities: two lines with ids 1
  // and 40 give 41.
  EXPECT_EQ(store.rebuildIdMap(), 41u);
  EXPECT_EQ(store.entityKind(40), 1);
  GeometryStore none;
  EXPECT_EQ(none.rebuildIdMap(), 1u);
}

TEST(GeometryStoreReserve, RaisesCapacitiesOnly) {
  GeometryStore store;
  addUnstyledLine(store, {}, {1, 0});
  GeometryStore::ImportCounts counts;
  counts.entityCapacity = 100;
  counts.lineCapacity = 50;
  counts.pathPointCapacity = 1000;
  counts.surfaceLoopCapacity = 7;
  store.reserveForImport(counts);
  EXPECT_GE(store.lines.capacity(), 50u);
  EXPECT_GE(store.pointArena.capacity(), 1000u);
  EXPECT_GE(store.loopArena.capacity(), 7u);
  EXPECT_GE(store.sortedIds.capacity(), 100u);
  EXPECT_EQ(store.lines.size(), 1u);
  const std::size_t lineCapacity = store.lines.capacity();
  // Counts left at their defaults ask for nothing, and the capacity already gained must not
  // shrink.
  store.reserveForImport(GeometryStore::ImportCounts{});
  EXPECT_EQ(store.lines.capacity(), lineCapacity);
  EXPECT_EQ(store.lines.size(), 1u);
}

TEST(GeometryStoreClear, EmptiesEverythingAndStartsIdsAtOne) {
  GeometryStore store;
  const std::uint64_t line = addUnstyledLine(store, {}, {1, 0});
  store.addSurface(squareBoundary(1), {}, {});
  store.setEntityHandle(line, 0x2A);
  // Raises the next id to 10 and sets idsRemapped, so clear has both to reset.
  ASSERT_TRUE(store.remapEntityId(line, 9));
  const std::uint64_t stamp = store.revision;
  // Asks for the bounds before clearing, so that an answer kept from this query would show up when
  // id 9 is asked for again.
  store.entityBounds(9);
  store.clear();
  EXPECT_NE(store.revision, stamp);
  EXPECT_TRUE(store.entityIds().empty());
  EXPECT_TRUE(store.handles.empty());
  EXPECT_TRUE(store.pointArena.empty());
  EXPECT_TRUE(store.loopArena.empty());
  EXPECT_EQ(store.idsRemapped, 0);
  EXPECT_EQ(store.spatialStale, 1);
  EXPECT_FALSE(store.entityBounds(9).isValid());
  EXPECT_EQ(addUnstyledLine(store, {}, {1, 0}), 1u);
}

// A cleared store holds no index memory until its next query rebuilds the index.
TEST(GeometryStoreClear, ReleasesTheSpatialIndex) {
  GeometryStore store;
  for (int i = 0; i < 100; ++i)
    addUnstyledLine(store, {i * 1.0, 0}, {i * 1.0 + 0.5, 1});
  addUnstyledLine(store, {-1e6, -1e6}, {1e6, 1e6});  // large enough to be tested on every query
  ASSERT_EQ(store.entitiesInBounds({0, 0, 10, 10}).size(), 12u);
  // Without entries at this point, the checks for emptiness after clear would prove nothing.
  ASSERT_FALSE(store.canvasEntries.empty());

  store.clear();
  EXPECT_TRUE(store.canvasEntries.empty());
  EXPECT_TRUE(store.largeEntries.empty());
  EXPECT_EQ(store.spatialBatch, nullptr);
  EXPECT_EQ(store.gridDim, 0u);
  EXPECT_EQ(store.rowCount, 0u);
  EXPECT_FALSE(store.canvasExtent.isValid());

  const std::uint64_t id = addUnstyledLine(store, {2, 2}, {3, 3});
  // The new line is found although clear released the index, so the query has to notice the stale
  // state and build it again.
  EXPECT_EQ(store.entitiesInBounds({0, 0, 10, 10}), std::vector<std::uint64_t>{id});
}

}  // namespace
}  // namespace kv
