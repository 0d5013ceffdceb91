// Spatial index queries on random drawings against a plain scan, before and after edits, and
// the limit of 511 noted changes before a rebuild.
#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>

#include "core/cad_source/cad_entity_source.h"
#include "core/geometry/affine_function.h"
#include "core/store/box_candidates.h"
#include "core/store/geometry_store.h"
#include "core/store/spatial_index_batch.h"
#include "core/store/surface_material.h"
#include "tests/core/cad_source/payload_builder.h"
#include "tests/core/spatial/spatial_test_drawing.h"

namespace kv {
namespace {

// The crossing candidates split the meeting entities in two ascending lists, and only lines
// and paths of two or more points whose bounds lie inside the box are settled.
void expectCrossingCandidatesMatchScan(GeometryStore& store,
                                       const std::vector<test::ScannedEntity>& all,
                                       const Aabb2& box) {
  std::vector<std::uint64_t> settled = {7};
  std::vector<std::uint64_t> unsettled = {7};
  queryCrossingCandidates(store, box, nullptr, settled, unsettled);
  ASSERT_TRUE(std::is_sorted(settled.begin(), settled.end()));
  ASSERT_TRUE(std::is_sorted(unsettled.begin(), unsettled.end()));
  std::vector<std::uint64_t> both;
  std::merge(settled.begin(), settled.end(), unsettled.begin(), unsettled.end(),
             std::back_inserter(both));
  ASSERT_EQ(both, test::scan(all, box));
  for (const std::uint64_t id : settled) {
    ASSERT_TRUE(store.entityBounds(id).liesWithin(box)) << id;
    const auto kind = static_cast<EntityKind>(store.entityKind(id));
    if (kind == EntityKind::kLine) {
      ASSERT_EQ(store.findLine(id)->isRay, 0) << id;
    } else {
      ASSERT_TRUE(kind == EntityKind::kPolyline || kind == EntityKind::kCurve) << id;
      ASSERT_GE(store.pathPoints(id).size(), 2u) << id;
    }
  }
}

void expectQueriesMatchScan(GeometryStore& store, std::uint64_t seed, double side) {
  const std::vector<test::ScannedEntity> all = test::snapshotBounds(store);
  for (const Aabb2& box : test::randomBoxes(seed, side, 21)) {
    SCOPED_TRACE(testing::Message()
                 << box.minX << " " << box.minY << " " << box.maxX << " " << box.maxY);
    ASSERT_EQ(store.entitiesInBounds(box), test::scan(all, box));
    ASSERT_EQ(test::entitiesWithinBounds(store, box), test::scanWithin(all, box));
    expectCrossingCandidatesMatchScan(store, all, box);
  }
}

// Moves, erases and adds (some far outside the drawing) touching `distinct` distinct ids.
void editDistinct(GeometryStore& store, std::mt19937_64& random, std::size_t distinct,
                  const test::DrawingShape& shape) {
  const std::span<const std::uint64_t> live = store.entityIds();
  std::vector<std::uint64_t> ids(live.begin(), live.end());
  std::shuffle(ids.begin(), ids.end(), random);
  std::uniform_real_distribution<double> shift(-shape.side * 0.1, shape.side * 0.1);
  for (std::size_t i = 0; i < distinct; ++i) {
    switch (i % 4) {
      case 0:
      case 1:
        ASSERT_TRUE(
            store.transformEntity(ids[i], Matrix3::translation({shift(random), shift(random)})));
        break;
      case 2:
        ASSERT_TRUE(store.eraseEntity(ids[i]));
        break;
      default: {
        Vec2 a{shape.side * 1.5 + shift(random), shift(random)};
        Vec2 b{a.x + 10, a.y + 10};
        store.addLine(a, b, {});
      }
    }
  }
}

TEST(SpatialIndexQuery, RandomDrawingMatchesScanBeforeAndAfterEdits) {
  const test::DrawingShape shape{.entities = 100000};
  GeometryStore store;
  test::fillDrawing(store, 1, shape);
  expectQueriesMatchScan(store, 2, shape.side);
  ASSERT_TRUE(store.spatialBatch);
  EXPECT_LT(store.rowCount, 262144u);  // this drawing stays on the processor path
  EXPECT_NE(store.spatialBatch->tableDim, 0u);
  const auto batch = store.spatialBatch;

  std::mt19937_64 random(3);
  editDistinct(store, random, 500, shape);
  expectQueriesMatchScan(store, 4, shape.side);
  EXPECT_EQ(store.spatialBatch, batch);
  EXPECT_EQ(store.changedIds.size(), 500u);

  editDistinct(store, random, 300, shape);
  expectQueriesMatchScan(store, 5, shape.side);
  EXPECT_NE(store.spatialBatch, batch);
}

// The grid answers where the batch has no packed tree (as for a batch made by hand).
GeometryStore::SpatialIndexBatch16& batchWithoutTree(GeometryStore& store) {
  store.buildSpatialIndex();
  // Copies share the batch; this one is changed for the tests' sake.
  auto& batch = const_cast<GeometryStore::SpatialIndexBatch16&>(*store.spatialBatch);
  batch.tree = internal::PackedEntryTree{};
  return batch;
}

// Without a cell table the rows of a cell are found by binary search, with the same answers.
TEST(SpatialIndexQuery, BinarySearchAnswersLikeTheCellTable) {
  const test::DrawingShape shape{.entities = 20000, .side = 5000.0, .maxReach = 60.0};
  GeometryStore store;
  test::fillDrawing(store, 6, shape);
  const std::vector<test::ScannedEntity> all = test::snapshotBounds(store);
  const std::vector<Aabb2> boxes = test::randomBoxes(7, shape.side, 60);
  auto& batch = batchWithoutTree(store);
  std::vector<std::vector<std::uint64_t>> withTable;
  for (const Aabb2& box : boxes)
    withTable.push_back(store.entitiesInBounds(box));
  ASSERT_NE(store.spatialBatch->tableDim, 0u);
  batch.tableDim = 0;
  batch.cellTable.clear();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(i);
    const std::vector<std::uint64_t> ids = store.entitiesInBounds(boxes[i]);
    EXPECT_EQ(ids, withTable[i]);
    EXPECT_EQ(ids, test::scan(all, boxes[i]));
    EXPECT_EQ(test::entitiesWithinBounds(store, boxes[i]), test::scanWithin(all, boxes[i]));
  }
}

// The boxes beside the rows are each row's entry's quantised columns; without them (as for a
// batch made by hand) the query tests every row's entry and answers the same, as does the tree.
TEST(SpatialIndexQuery, RowBoxesOnlyNarrowTheCandidates) {
  const test::DrawingShape shape{.entities = 20000, .side = 5000.0, .maxReach = 60.0};
  GeometryStore store;
  test::fillDrawing(store, 10, shape);
  const std::vector<test::ScannedEntity> all = test::snapshotBounds(store);
  const std::vector<Aabb2> boxes = test::randomBoxes(11, shape.side, 60);
  std::vector<std::vector<std::uint64_t>> fromTree;
  for (const Aabb2& box : boxes)
    fromTree.push_back(store.entitiesInBounds(box));
  auto& batch = batchWithoutTree(store);
  std::vector<std::vector<std::uint64_t>> withBoxes;
  for (const Aabb2& box : boxes)
    withBoxes.push_back(store.entitiesInBounds(box));
  EXPECT_EQ(withBoxes, fromTree);
  const GeometryStore::QuantizedBoundsColumns& columns = store.boundsColumns;
  ASSERT_EQ(batch.rowBoxes.size(), batch.rows.size());
  for (std::size_t r = 0; r < batch.rows.size(); ++r) {
    const std::uint32_t i = batch.rows[r].entry;
    const auto& b = batch.rowBoxes[r];
    ASSERT_EQ(b.minX, columns.qMinX[i]);
    ASSERT_EQ(b.minY, columns.qMinY[i]);
    ASSERT_EQ(b.maxX, columns.qMaxX[i]);
    ASSERT_EQ(b.maxY, columns.qMaxY[i]);
  }
  ASSERT_FALSE(store.largeEntries.empty());
  ASSERT_EQ(batch.largeBoxes.size(), store.largeEntries.size());
  for (std::size_t k = 0; k < store.largeEntries.size(); ++k)
    ASSERT_EQ(batch.largeBoxes[k].maxX, columns.qMaxX[store.largeEntries[k]]);

  batch.rowBoxes.clear();
  batch.largeBoxes.clear();
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(withBoxes[i], test::scan(all, boxes[i]));
    EXPECT_EQ(store.entitiesInBounds(boxes[i]), withBoxes[i]);
    EXPECT_EQ(test::entitiesWithinBounds(store, boxes[i]), test::scanWithin(all, boxes[i]));
  }
}

// The quantised bounds decide most entries of a window; exact bounds on the border still count
// as inside and a hair beyond as outside, on either side of the drawing.
TEST(SpatialIndexQuery, WindowKeepsClosedBordersExactly) {
  GeometryStore store;
  test::fillDrawing(store, 12, {.entities = 20000, .side = 5000.0, .maxReach = 60.0});
  const double hair = 1e-6;
  const Aabb2 box{1000, 1000, 2000, 1500};
  struct Line {
    Vec2 a, b;
    bool inside;
  };
  const Line lines[] = {
      {{1000, 1200}, {1300, 1200}, true},          // on the left border
      {{1700, 1000}, {2000, 1500}, true},          // corner to corner of the right half
      {{1000, 1000}, {2000, 1500}, true},          // the box's diagonal
      {{1000 - hair, 1200}, {1300, 1200}, false},  // a hair left of it
      {{1700, 1200}, {2000 + hair, 1200}, false},  // a hair right of it
      {{1200, 1500 + hair}, {1300, 1400}, false},  // a hair above it
      {{0, 0}, {5000, 5000}, false},               // across the drawing
  };
  store.buildSpatialIndex();
  // Added after the build, the lines are answered from the changed list first.
  std::vector<std::uint64_t> ids;
  for (const Line& line : lines) {
    Vec2 a = line.a;
    Vec2 b = line.b;
    ids.push_back(store.addLine(a, b, {}));
  }
  const std::vector<test::ScannedEntity> all = test::snapshotBounds(store);
  const std::vector<std::uint64_t> within = test::entitiesWithinBounds(store, box);
  EXPECT_EQ(within, test::scanWithin(all, box));
  for (std::size_t i = 0; i < std::size(lines); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(std::binary_search(within.begin(), within.end(), ids[i]), lines[i].inside);
  }
  // Then from a fresh index, whose entries hold them.
  store.buildSpatialIndex();
  EXPECT_EQ(test::entitiesWithinBounds(store, box), within);
}

TEST(SpatialIndexQuery, The512thDistinctEditRebuilds) {
  GeometryStore store;
  test::fillDrawing(store, 8, {.entities = 2000, .side = 1000.0, .maxReach = 10.0});
  store.entitiesInBounds({0, 0, 1, 1});
  const auto batch = store.spatialBatch;
  ASSERT_TRUE(batch);
  const std::span<const std::uint64_t> live = store.entityIds();
  const std::vector<std::uint64_t> ids(live.begin(), live.end());
  const Matrix3 step = Matrix3::translation({0.5, 0});
  for (std::size_t i = 0; i < 511; ++i) {
    ASSERT_TRUE(store.transformEntity(ids[i], step));
    // Editing an id again adds nothing to the list.
    ASSERT_TRUE(store.transformEntity(ids[i], step));
  }
  EXPECT_EQ(store.changedIds.size(), 511u);
  EXPECT_EQ(store.spatialStale, 0);
  const std::vector<test::ScannedEntity> all = test::snapshotBounds(store);
  const Aabb2 box{100, 100, 400, 400};
  EXPECT_EQ(store.entitiesInBounds(box), test::scan(all, box));
  EXPECT_EQ(test::entitiesWithinBounds(store, box), test::scanWithin(all, box));
  EXPECT_EQ(store.spatialBatch, batch);  // 511 edits are answered without a rebuild

  ASSERT_TRUE(store.transformEntity(ids[511], step));
  EXPECT_EQ(store.spatialStale, 1);
  EXPECT_TRUE(store.changedIds.empty());
  const std::vector<test::ScannedEntity> after = test::snapshotBounds(store);
  EXPECT_EQ(store.entitiesInBounds(box), test::scan(after, box));
  EXPECT_NE(store.spatialBatch, batch);
  EXPECT_EQ(store.spatialStale, 0);
}

// A crossing settles only outlines that must meet a box holding their bounds: a point, a path
// of one point, a ray, an entry reaching past the box and an entity changed since the build are
// left to the geometry test.
TEST(SpatialIndexQuery, CrossingSettlesOnlyOutlinesThatFillTheirBounds) {
  GeometryStore store;
  test::fillDrawing(store, 13, {.entities = 3000, .side = 1000.0, .maxReach = 20.0});
  const auto line = [&](Vec2 a, Vec2 b) { return store.addLine(a, b, {}); };
  const std::vector<Vec2> twoPoints = {{2000, 2000}, {2010, 2005}};
  const std::vector<Vec2> onePoint = {{2020, 2020}};
  Vec2 spot{2030, 2030};
  const std::uint64_t inside = line({2001, 2001}, {2040, 2002});
  const std::uint64_t path = store.addPath(twoPoints, false, EntityKind::kPolyline, {});
  const std::uint64_t lonePoint = store.addPath(onePoint, false, EntityKind::kPolyline, {});
  const std::uint64_t point = store.addPoint(spot, {});
  const std::uint64_t across = line({2040, 2040}, {2200, 2040});
  store.buildSpatialIndex();
  const std::uint64_t late = line({2060, 2060}, {2070, 2070});

  std::vector<std::uint64_t> settled;
  std::vector<std::uint64_t> unsettled;
  queryCrossingCandidates(store, {1999, 1999, 2100, 2100}, nullptr, settled, unsettled);
  EXPECT_EQ(settled, (std::vector<std::uint64_t>{inside, path}));
  EXPECT_EQ(unsettled, (std::vector<std::uint64_t>{lonePoint, point, across, late}));

  // A ray's bounds stand for the whole plane; around them it is still left to the test.
  const std::uint64_t ray = line({0, 0}, {1, 1});
  store.setCadSource(ray, test::rayPayload(5, 5, 1, 0).source(CadSourceKind::kRay));
  store.buildSpatialIndex();
  queryCrossingCandidates(store, {-2e15, -2e15, 2e15, 2e15}, nullptr, settled, unsettled);
  EXPECT_TRUE(std::binary_search(unsettled.begin(), unsettled.end(), ray));
  EXPECT_EQ(settled.size() + unsettled.size(), store.entityIds().size());
}

// Filtered queries keep what the filter keeps of the plain scan, also once styles have changed
// after the index was built.
// Both lists of a filtered crossing query in one ascending list.
std::vector<std::uint64_t> filteredCrossingCandidates(GeometryStore& store, const Aabb2& box,
                                                      const EntityTraitFilter& filter) {
  std::vector<std::uint64_t> settled;
  std::vector<std::uint64_t> unsettled;
  queryCrossingCandidates(store, box, &filter, settled, unsettled);
  std::vector<std::uint64_t> both;
  std::merge(settled.begin(), settled.end(), unsettled.begin(), unsettled.end(),
             std::back_inserter(both));
  return both;
}

TEST(SpatialIndexQuery, FilteredQueriesKeepWhatTheFilterKeeps) {
  const test::DrawingShape shape{.entities = 20000, .side = 5000.0, .maxReach = 60.0};
  GeometryStore store;
  test::fillDrawing(store, 41, shape);
  std::mt19937_64 random(42);
  const auto restyle = [&](std::uint64_t id) {
    EntityStyle style = store.entityStyleOrDefault(id);
    style.layerId = static_cast<std::int32_t>(random() % 5) - 1;  // -1 and 3 are beyond it
    style.flags = random() % 8 == 0 ? kStyleNotShownAlone : 0;
    ASSERT_TRUE(store.setEntityStyle(id, style));
  };
  for (const std::uint64_t id : store.entityIds())
    restyle(id);
  const EntityTraitFilter filter{.keptLayers = {1, 0, 1}, .refusedStyleFlags = kStyleNotShownAlone};

  const auto expectFiltered = [&](std::uint64_t seed) {
    const std::vector<test::ScannedEntity> all = test::snapshotBounds(store);
    const auto keptOf = [&](std::vector<std::uint64_t> ids) {
      std::erase_if(ids, [&](std::uint64_t id) { return !filter.keeps(store.entityTraits(id)); });
      return ids;
    };
    for (const Aabb2& box : test::randomBoxes(seed, shape.side, 21)) {
      SCOPED_TRACE(testing::Message()
                   << box.minX << " " << box.minY << " " << box.maxX << " " << box.maxY);
      std::vector<std::uint64_t> within;
      queryKeptEntitiesWithinBounds(store, box, filter, within);
      ASSERT_EQ(within, keptOf(test::scanWithin(all, box)));
      ASSERT_EQ(filteredCrossingCandidates(store, box, filter), keptOf(test::scan(all, box)));
    }
  };
  expectFiltered(43);
  const auto batch = store.spatialBatch;

  // Restyled, moved and added after the build: the same batch answers from fresh traits.
  const std::span<const std::uint64_t> live = store.entityIds();
  std::vector<std::uint64_t> ids(live.begin(), live.end());
  std::shuffle(ids.begin(), ids.end(), random);
  for (std::size_t i = 0; i < 2000; ++i)
    restyle(ids[i]);
  std::mt19937_64 edits(44);
  editDistinct(store, edits, 100, shape);
  expectFiltered(45);
  EXPECT_EQ(store.spatialBatch, batch);
}

std::uint64_t restyle(GeometryStore& store, std::uint64_t id, std::int32_t layer,
                      std::uint16_t flags) {
  EntityStyle style = store.entityStyleOrDefault(id);
  style.layerId = layer;
  style.flags = flags;
  EXPECT_TRUE(store.setEntityStyle(id, style));
  return id;
}

// A filter that keeps every entity's traits lets the query skip reading them; one entity that it
// refuses, by layer, style flag or as a hidden wipeout, must still be left out, also when it was
// changed after the index was built.
TEST(SpatialIndexQuery, FilterKeepingAlmostEveryEntityStillDropsTheRefusedOne) {
  struct Case {
    const char* name;
    std::vector<std::uint8_t> keptLayers;
    // Makes one entity in the box that the filter must refuse (0 for none) out of a kept one.
    std::uint64_t (*refuse)(GeometryStore&, std::uint64_t keptId);
  };
  const Case cases[] = {
      {"nothing refused", {1, 1}, [](GeometryStore&, std::uint64_t) -> std::uint64_t { return 0; }},
      {"a layer beyond the table",
       {1, 1},
       [](GeometryStore& store, std::uint64_t id) { return restyle(store, id, 2, 0); }},
      {"a negative layer",
       {1, 1},
       [](GeometryStore& store, std::uint64_t id) { return restyle(store, id, -1, 0); }},
      {"a layer turned off",
       {1, 0},
       [](GeometryStore& store, std::uint64_t id) { return restyle(store, id, 1, 0); }},
      {"a refused style flag",
       {1, 1},
       [](GeometryStore& store, std::uint64_t id) {
         return restyle(store, id, 0, kStyleNotShownAlone);
       }},
      {"a hidden wipeout",
       {1, 1},
       [](GeometryStore& store, std::uint64_t) {
         SurfaceMaterial wipeout;
         wipeout.kind = kMaterialHiddenWipeout;
         return store.addSurface({{{2400, 2400}, {2410, 2400}, {2410, 2410}}}, {}, wipeout);
       }},
  };
  const Aabb2 box{1000, 1000, 4000, 4000};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GeometryStore store;
    test::fillDrawing(store, 51, {.entities = 5000, .side = 5000.0, .maxReach = 60.0});
    const EntityTraitFilter filter{.keptLayers = c.keptLayers,
                                   .refusedStyleFlags = kStyleNotShownAlone};
    std::vector<std::uint64_t> within;
    queryKeptEntitiesWithinBounds(store, box, filter, within);
    ASSERT_EQ(within, test::scanWithin(test::snapshotBounds(store), box));
    ASSERT_FALSE(within.empty());

    const std::uint64_t refused = c.refuse(store, within[within.size() / 2]);
    const std::vector<test::ScannedEntity> all = test::snapshotBounds(store);
    std::vector<std::uint64_t> expectedWithin = test::scanWithin(all, box);
    std::vector<std::uint64_t> expectedMeeting = test::scan(all, box);
    std::erase(expectedWithin, refused);
    std::erase(expectedMeeting, refused);
    // First from the index built before the change, then from one built after it.
    for (const bool rebuilt : {false, true}) {
      SCOPED_TRACE(rebuilt ? "rebuilt" : "changed after the build");
      if (rebuilt) store.buildSpatialIndex();
      queryKeptEntitiesWithinBounds(store, box, filter, within);
      EXPECT_EQ(within, expectedWithin);
      EXPECT_EQ(filteredCrossingCandidates(store, box, filter), expectedMeeting);
    }
  }
}

TEST(SpatialIndexQuery, CopiesShareTheBatchAndAnswerAlike) {
  GeometryStore store;
  test::fillDrawing(store, 9, {.entities = 5000, .side = 2000.0, .maxReach = 30.0});
  const Aabb2 box{500, 500, 900, 700};
  const std::vector<std::uint64_t> ids = store.entitiesInBounds(box);
  GeometryStore copy = store;
  EXPECT_EQ(copy.spatialBatch, store.spatialBatch);
  EXPECT_EQ(copy.entitiesInBounds(box), ids);
  GeometryStore moved = std::move(copy);
  EXPECT_EQ(moved.spatialBatch, store.spatialBatch);
  EXPECT_EQ(moved.entitiesInBounds(box), ids);
  EXPECT_TRUE(copy.entitiesInBounds(box).empty());
}

}  // namespace
}  // namespace kv
