// The spatial index build: quantised columns, grid size, rows and partitions, large entries,
// the cell table, and the query edge cases that depend on how the grid was laid out.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <set>

#include "core/cad_source/cad_entity_source.h"
#include "core/geometry/affine_function.h"
#include "core/store/geometry_store.h"
#include "core/store/spatial_index_batch.h"
#include "tests/core/cad_source/payload_builder.h"
#include "tests/core/spatial/spatial_test_drawing.h"
#include "tests/support/math_constants.h"

namespace kv {
namespace {

using Columns = GeometryStore::QuantizedBoundsColumns;
// The top of the quantised range: a coordinate at or beyond the far end of the span maps here, and
// a box from 0 to this value on both axes excludes nothing.
constexpr std::uint32_t kMax = 0xFFFFFFFFu;
using kv::test::kInf;
using kv::test::kNaN;

// Takes the points by value, so tests can write them as braced literals while the store is handed
// named variables. Returns the new entity's id.
std::uint64_t addLine(GeometryStore& store, Vec2 a, Vec2 b) {
  return store.addLine(a, b, {});
}

// Low bounds are rounded down and high bounds up with extra margin, so rounding can only widen a
// box and never lose an entity that really overlaps. With t = 0.5 the scaled value is 0.5 *
// 4294967295 = 2147483647.5; low is two below its floor, 2147483645, and high two above its
// ceiling, 2147483650. Near the ends the margin is clamped to 0 and kMax instead of wrapping
// around.
TEST(SpatialIndexColumns, QuantiseOneCoordinateWithMargin) {
  struct Case {
    const char* name;
    double value;
    std::uint32_t low;
    std::uint32_t high;
  };
  // Origin 0, span 1: t equals the value.
  const Case cases[] = {
      {"below the origin", -0.5, 0, 0},
      {"at the origin", 0.0, 0, 0},
      {"NaN", kNaN, 0, 0},
      {"just inside", 1e-12, 0, 3},
      {"middle", 0.5, 2147483645, 2147483650},
      {"just below the end", 1.0 - 1e-12, 4294967292, kMax},
      {"at the end", 1.0, kMax, kMax},
      {"beyond", 7.0, kMax, kMax},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Columns::quantizeLow(c.value, 0.0, 1.0), c.low);
    EXPECT_EQ(Columns::quantizeHigh(c.value, 0.0, 1.0), c.high);
  }
  // The origin is subtracted before dividing by the span: (15 - 10) / 10 = 0.5, so the result
  // equals that of the middle case.
  EXPECT_EQ(Columns::quantizeLow(15.0, 10.0, 10.0), 2147483645u);
}

// When columns or box cannot be quantised, the answer is the full range. That keeps every entry as
// a candidate for the exact test, whereas an empty or partial range would silently drop results.
TEST(SpatialIndexColumns, BoxFormOverlapsEverythingUnlessUsable) {
  Columns columns;
  columns.extent = {0, 0, 10, 20};
  columns.width = 10;
  columns.height = 20;
  const Columns::Box all{0, 0, kMax, kMax};
  const Aabb2 box{5, 5, 5, 10};
  const auto expectBox = [](Columns::Box got, Columns::Box want) {
    EXPECT_EQ(got.minX, want.minX);
    EXPECT_EQ(got.minY, want.minY);
    EXPECT_EQ(got.maxX, want.maxX);
    EXPECT_EQ(got.maxY, want.maxY);
  };
  expectBox(columns.quantize(box), all);  // not valid yet
  columns.valid = 1;
  // Each axis uses its own span. X is 5 / 10 = 0.5 for both sides; minY is 5 / 20 = 0.25, which
  // scales to 1073741823.75 and gives 1073741821 after the margin; maxY is 10 / 20 = 0.5.
  expectBox(columns.quantize(box), {2147483645, 1073741821, 2147483650, 2147483650});
  // An inverted box, a NaN and an infinity each fall back to the full range, even though the
  // single-coordinate functions would accept a NaN and return 0.
  expectBox(columns.quantize({5, 5, 4, 10}), all);
  expectBox(columns.quantize({kNaN, 5, 5, 10}), all);
  expectBox(columns.quantize({-kInf, 5, 5, 10}), all);
  columns.reset();
  EXPECT_EQ(columns.valid, 0);
  EXPECT_EQ(columns.extent, Aabb2::empty());
  EXPECT_EQ(columns.width, 0.0);
  expectBox(columns.quantize(box), all);
}

// Every row sits in its cell's partition, every small entry has exactly the rows of its cell
// rectangle, wide entries have none and are listed as large, and the cell table points at the
// rows of its cell.
TEST(SpatialIndexBuild, RowsPartitionsAndTableFollowTheEntries) {
  GeometryStore store;
  test::fillDrawing(store, 11,
                    {.entities = 3000, .side = 1000.0, .maxReach = 40.0, .longShare = 0.02});
  // Made for its side effect: the index is built lazily by the first query after a change, so the
  // box and its result do not matter.
  store.entitiesInBounds({0, 0, 1, 1});
  ASSERT_TRUE(store.spatialBatch);
  const auto& batch = *store.spatialBatch;
  EXPECT_EQ(store.gridDim, 12u);  // ceil(sqrt(3000 / 24))
  EXPECT_EQ(store.canvasEntries.size(), 3000u);
  EXPECT_EQ(store.boundsColumns.qMinX.size(), 3000u);
  EXPECT_EQ(batch.tableDim, store.gridDim);
  EXPECT_EQ(store.rowCount, batch.rows.size());
  EXPECT_TRUE(std::is_sorted(store.largeEntries.begin(), store.largeEntries.end()));
  EXPECT_FALSE(store.largeEntries.empty());

  // Collects the distinct cells of each entry from the rows, to be compared below with the cells
  // computed from its bounds.
  std::map<std::uint32_t, std::set<std::pair<std::uint32_t, std::uint32_t>>> rowsOfEntry;
  std::size_t seen = 0;
  // The partitions are consecutive slices of the one row array. The running count gives where the
  // next non-empty slice must start, and at the end it must equal the total, so no row is left
  // outside a partition.
  for (std::uint32_t p = 0; p < kCanvasPartitionCount; ++p) {
    const auto rows = batch.partitions[p];
    if (!rows.empty()) {
      EXPECT_EQ(rows.data(), batch.rows.data() + seen);
    }
    seen += rows.size();
    for (std::size_t r = 0; r < rows.size(); ++r) {
      const auto& row = rows[r];
      ASSERT_EQ(GeometryStore::canvasPartition(row.cellX, row.cellY), p);
      rowsOfEntry[row.entry].insert({row.cellX, row.cellY});
      // The table is indexed by cellX * side + cellY. A word holds the cell's row range within its
      // partition, not within the whole array: the first row in the low 32 bits and the row after
      // the last in the high 32 bits. Row r must therefore satisfy start <= r < end.
      const std::uint64_t word = batch.cellTable[row.cellX * batch.tableDim + row.cellY];
      EXPECT_LE(word & 0xFFFFFFFFu, r);
      EXPECT_GT(word >> 32, r);
    }
  }
  EXPECT_EQ(seen, batch.rows.size());

  const std::set<std::uint64_t> large(store.largeEntries.begin(), store.largeEntries.end());
  // Clamping happens on the double, before the cast, because a negative or too large double has no
  // defined unsigned value. It also handles the far border: with 12 cells, a maxX on the extent's
  // right edge gives 12 and must land in cell 11.
  const auto cellOf = [&](double v, double origin, double size) {
    const double f = std::floor((v - origin) / size);
    return static_cast<std::uint32_t>(std::clamp(f, 0.0, store.gridDim - 1.0));
  };
  for (std::uint32_t i = 0; i < store.canvasEntries.size(); ++i) {
    const Aabb2& b = store.canvasEntries[i].bounds;
    const std::uint32_t x0 = cellOf(b.minX, store.canvasExtent.minX, store.cellWidth);
    const std::uint32_t x1 = cellOf(b.maxX, store.canvasExtent.minX, store.cellWidth);
    const std::uint32_t y0 = cellOf(b.minY, store.canvasExtent.minY, store.cellHeight);
    const std::uint32_t y1 = cellOf(b.maxY, store.canvasExtent.minY, store.cellHeight);
    const std::uint64_t cells = std::uint64_t{x1 - x0 + 1} * (y1 - y0 + 1);
    // Up to 64 cells, such as 8 by 8, an entry gets one row per cell. Above that it is listed once
    // as large, and a query has to look at that list separately. An entry in both places or in
    // neither would be a build error.
    if (cells > 64) {
      ASSERT_TRUE(large.contains(i)) << i;
      ASSERT_FALSE(rowsOfEntry.contains(i)) << i;
      continue;
    }
    ASSERT_FALSE(large.contains(i)) << i;
    ASSERT_EQ(rowsOfEntry[i].size(), cells) << i;
    // Pairs sort by x and then y, so the first and last cells of the set are the opposite corners
    // of the entry's rectangle.
    EXPECT_EQ(*rowsOfEntry[i].begin(), std::make_pair(x0, y0));
    EXPECT_EQ(*rowsOfEntry[i].rbegin(), std::make_pair(x1, y1));
  }

  // A second build of the same geometry gives the same grid.
  GeometryStore copy = store;
  // The copy starts out sharing the batch, so it is marked stale by hand to force a build of its
  // own; the differing pointers prove that one took place.
  copy.spatialStale = 1;
  copy.entitiesInBounds({0, 0, 1, 1});
  ASSERT_NE(copy.spatialBatch, store.spatialBatch);
  EXPECT_EQ(copy.spatialBatch->cellTable, batch.cellTable);
  ASSERT_EQ(copy.spatialBatch->rows.size(), batch.rows.size());
  for (std::size_t r = 0; r < batch.rows.size(); ++r) {
    ASSERT_EQ(copy.spatialBatch->rows[r].entry, batch.rows[r].entry);
    ASSERT_EQ(copy.spatialBatch->rows[r].cellX, batch.rows[r].cellX);
    ASSERT_EQ(copy.spatialBatch->rows[r].cellY, batch.rows[r].cellY);
  }
}

TEST(SpatialIndexBuild, CellTableRefusesRowsThatBreakItsRules) {
  GeometryStore store;
  // Two hundred entries give a side of ceil(sqrt(200 / 24)) = 3. Each line is as tall as the
  // extent, so there are rows in the last cell index, 2, which a table of side 2 cannot hold.
  for (int i = 0; i < 200; ++i)
    addLine(store, {i * 1.0, 0}, {i * 1.0 + 0.5, 100});
  store.entitiesInBounds({0, 0, 1, 1});
  const auto& batch = *store.spatialBatch;
  ASSERT_EQ(batch.tableDim, store.gridDim);
  // The same rows cannot be described by a smaller table, and 0 or 257 are no sides at all.
  GeometryStore::SpatialIndexBatch16 other;
  other.rows = batch.rows;
  // The partitions are views into a row array, so copying them as they are would leave them
  // pointing at the store's batch. Each is rebased to the same offset in the copied rows.
  for (std::size_t p = 0; p < kCanvasPartitionCount; ++p) {
    const auto offset = batch.partitions[p].data() - batch.rows.data();
    if (!batch.partitions[p].empty())
      other.partitions[p] = {other.rows.data() + offset, batch.partitions[p].size()};
  }
  EXPECT_FALSE(other.buildCellTable(0));
  EXPECT_FALSE(other.buildCellTable(257));
  EXPECT_FALSE(other.buildCellTable(store.gridDim - 1));
  // A refused build leaves no table behind. A side of 0 is the state in which queries find rows by
  // binary search, so a half-filled table must not be announced by a non-zero side.
  EXPECT_EQ(other.tableDim, 0u);
  EXPECT_TRUE(other.cellTable.empty());
  // Rows in the wrong partition.
  std::swap(other.partitions[0], other.partitions[1]);
  EXPECT_FALSE(other.buildCellTable(store.gridDim));
  std::swap(other.partitions[0], other.partitions[1]);
  EXPECT_TRUE(other.buildCellTable(store.gridDim));
  EXPECT_EQ(other.cellTable, batch.cellTable);
}

TEST(SpatialIndexQuery, TouchingBoxesAreReturned) {
  GeometryStore store;
  const std::uint64_t a = addLine(store, {0, 0}, {10, 10});
  const std::uint64_t b = addLine(store, {20, 0}, {30, 10});
  Vec2 position{15, 5};
  const std::uint64_t p = store.addPoint(position, {});
  struct Case {
    const char* name;
    Aabb2 box;
    std::vector<std::uint64_t> ids;
  };
  // Boxes are closed, so sharing one coordinate is enough. Only bounds are compared: the first
  // case meets the bounds of the diagonal at x = 10, although the line itself passes that x at y =
  // 10, outside the box.
  const Case cases[] = {
      {"shared edge", {10, 2, 12, 3}, {a}},
      {"shared corner", {-5, -5, 0, 0}, {a}},
      {"corner of the second line", {30, 10, 31, 11}, {b}},
      {"point on a box edge", {12, 5, 15, 9}, {p}},
      {"degenerate box on the point", {15, 5, 15, 5}, {p}},
      {"gap between", {10.5, 0, 14.5, 10}, {}},
      {"everything", {0, 0, 30, 10}, {a, b, p}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(store.entitiesInBounds(c.box), c.ids);
  }
}

TEST(SpatialIndexQuery, UnorderedOrNaNBoxIsEmptyWithoutBuilding) {
  GeometryStore store;
  addLine(store, {0, 0}, {10, 10});
  const Aabb2 boxes[] = {
      {5, 0, 4, 10}, {0, 5, 10, 4}, {kNaN, 0, 10, 10}, {0, 0, 10, kNaN}, Aabb2::empty()};
  for (const Aabb2& box : boxes) {
    // The leftover value shows that the output is cleared even when the query returns early.
    std::vector<std::uint64_t> out = {42};
    store.queryEntitiesInBounds(box, out);
    EXPECT_TRUE(out.empty());
    // Still stale and without a batch: the box is rejected before the build, so a meaningless
    // query costs no indexing.
    EXPECT_EQ(store.spatialStale, 1);
    EXPECT_FALSE(store.spatialBatch);
  }
}

TEST(SpatialIndexQuery, EditsAfterTheBuildAreSeen) {
  GeometryStore store;
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 100; ++i)
    ids.push_back(addLine(store, {i * 10.0, 0}, {i * 10.0 + 5, 5}));
  ASSERT_EQ(store.entitiesInBounds({0, 0, 12, 5}), (std::vector<std::uint64_t>{ids[0], ids[1]}));
  // Kept to show at the end that the three edits were answered from the list of changed ids on top
  // of the old snapshot, without a rebuild.
  const auto batch = store.spatialBatch;

  // Outside the old extent, found by a box that misses it.
  const std::uint64_t far = addLine(store, {5000, 5000}, {5001, 5001});
  EXPECT_EQ(store.entitiesInBounds({4000, 4000, 6000, 6000}), std::vector<std::uint64_t>{far});
  // Erased: its snapshot entry stays but it is not returned.
  ASSERT_TRUE(store.eraseEntity(ids[1]));
  EXPECT_EQ(store.entitiesInBounds({0, 0, 12, 5}), std::vector<std::uint64_t>{ids[0]});
  // Moved away: only its new place finds it.
  ASSERT_TRUE(store.transformEntity(ids[0], Matrix3::translation({0, 100})));
  EXPECT_TRUE(store.entitiesInBounds({0, 0, 12, 5}).empty());
  EXPECT_EQ(store.entitiesInBounds({0, 100, 1, 101}), std::vector<std::uint64_t>{ids[0]});
  EXPECT_EQ(store.spatialBatch, batch);
  // One note for each distinct id: the added line, the erased one and the moved one.
  EXPECT_EQ(store.changedIds.size(), 3u);
}

// A ray reaches 1e15 each way: ordinary geometry falls into the middle cells, and the ray is a
// row in every cell of a small grid (side at most 8) and a large entry in a bigger one.
TEST(SpatialIndexQuery, RayCoversTheWholeGrid) {
  struct Case {
    int lines;
    std::uint32_t gridDim;
    bool large;
  };
  // The ray counts as an entry too: 51, 1501 and 2001 entries give sides of 2, 8 and 10. Covering
  // the whole grid takes 4, 64 and 100 cells, and only the last exceeds the limit of 64.
  for (const Case c : {Case{50, 2, false}, Case{1500, 8, false}, Case{2000, 10, true}}) {
    SCOPED_TRACE(c.lines);
    GeometryStore store;
    std::vector<std::uint64_t> ids;
    for (int i = 0; i < c.lines; ++i)
      ids.push_back(addLine(store, {i * 3.0, 0}, {i * 3.0 + 1, 1}));
    const std::uint64_t ray = addLine(store, {0, 0}, {1, 1});
    // Attaching the ray source replaces the line's small bounds with the huge ones. It must
    // precede the first query, so that the build sees them.
    store.setCadSource(ray, test::rayPayload(5, 5, 1, 0).source(CadSourceKind::kRay));
    ASSERT_EQ(store.entityBounds(ray), (Aabb2{-1e15, -1e15, 1e15, 1e15}));
    EXPECT_EQ(store.entitiesInBounds({3, 0, 3.5, 0.5}), (std::vector<std::uint64_t>{ids[1], ray}));
    EXPECT_EQ(store.gridDim, c.gridDim);
    // The ray was added last, so it should be the last entry; the next check confirms this before
    // its rows are counted.
    const std::uint32_t rayEntry = static_cast<std::uint32_t>(store.canvasEntries.size() - 1);
    ASSERT_EQ(store.canvasEntries[rayEntry].id, ray);
    std::size_t rayRows = 0;
    for (const auto& row : store.spatialBatch->rows)
      rayRows += row.entry == rayEntry;
    EXPECT_EQ(rayRows, c.large ? 0u : std::size_t{c.gridDim} * c.gridDim);
    EXPECT_EQ(store.largeEntries == std::vector<std::uint64_t>{rayEntry}, c.large);
    // Far from all lines only the ray answers.
    EXPECT_EQ(store.entitiesInBounds({-1e14, -1e14, -1e14 + 1, -1e14 + 1}),
              std::vector<std::uint64_t>{ray});
  }
}

// All entities on one vertical line: the extent has no width, no columns are built, and the
// cells are 1e-9 / gridDim wide.
TEST(SpatialIndexQuery, DrawingOnOneVerticalLine) {
  GeometryStore store;
  std::vector<std::uint64_t> ids;
  for (int i = 0; i < 300; ++i)
    ids.push_back(addLine(store, {7, i * 2.0}, {7, i * 2.0 + 1}));
  EXPECT_EQ(store.entitiesInBounds({7, 10, 7, 11}), (std::vector<std::uint64_t>{ids[5]}));
  // Dividing by a zero width is impossible, so the columns stay invalid and the exact bounds have
  // to decide.
  EXPECT_EQ(store.boundsColumns.valid, 0);
  EXPECT_TRUE(store.boundsColumns.qMinX.empty());
  EXPECT_EQ(store.cellWidth, 1e-9 / store.gridDim);
  EXPECT_EQ(store.entitiesInBounds({6, 3, 8, 6.5}),
            (std::vector<std::uint64_t>{ids[1], ids[2], ids[3]}));
  EXPECT_TRUE(store.entitiesInBounds({7.5, 0, 8, 600}).empty());
  EXPECT_EQ(store.entitiesInBounds({0, 0, 100, 1000}).size(), 300u);
}

TEST(SpatialIndexQuery, StoreWithoutUsableBoundsHasNoBatch) {
  GeometryStore store;
  EXPECT_TRUE(store.entitiesInBounds({0, 0, 1, 1}).empty());
  // Not stale but without a batch is a valid state: it records that there was nothing to index, so
  // later queries need not try again. Code must test the batch pointer itself and not infer it
  // from this flag.
  EXPECT_EQ(store.spatialStale, 0);
  EXPECT_FALSE(store.spatialBatch);
  // The first change marks it stale again and the next query finds the entity.
  const std::uint64_t id = addLine(store, {0, 0}, {1, 1});
  EXPECT_EQ(store.spatialStale, 1);
  EXPECT_EQ(store.entitiesInBounds({0, 0, 1, 1}), std::vector<std::uint64_t>{id});
  EXPECT_TRUE(store.spatialBatch);
}

}  // namespace
}  // namespace kv
