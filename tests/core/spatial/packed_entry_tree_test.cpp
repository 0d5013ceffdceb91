// The packed entry tree: every entry in one slot, every node boxing its children, and queries
// that sort entries into inside and border exactly as a test of each quantised box would.
#include "core/store/internal/packed_entry_tree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

#include "core/store/spatial_index_batch.h"
#include "tests/core/spatial/spatial_test_drawing.h"

namespace kv {
namespace {

using internal::PackedEntryTree;
using Box = PackedEntryTree::Box;

bool meets(const Box& a, const Box& q) {
  return a.maxX >= q.minX && q.maxX >= a.minX && a.maxY >= q.minY && q.maxY >= a.minY;
}

bool liesWithin(const Box& a, const Box& q) {
  return q.minX <= a.minX && a.maxX <= q.maxX && q.minY <= a.minY && a.maxY <= q.maxY;
}

bool holds(const Box& outer, const Box& box) {
  return liesWithin(box, outer);
}

Box columnBox(const GeometryStore::QuantizedBoundsColumns& columns, std::uint32_t i) {
  return {columns.qMinX[i], columns.qMinY[i], columns.qMaxX[i], columns.qMaxY[i]};
}

// Sizes around the fan-out and its powers, where the last leaf and the last node run short.
TEST(PackedEntryTree, EveryEntryOnceAndEveryNodeBoxesItsChildren) {
  for (const std::size_t entities : {1, 2, 15, 16, 17, 255, 256, 257, 4097, 9000}) {
    SCOPED_TRACE(entities);
    GeometryStore store;
    // The diagonal gives the drawing an extent with area, which the quantised bounds need.
    Vec2 a{0, 0};
    Vec2 b{1000, 1000};
    store.addLine(a, b, {});
    test::fillDrawing(store, entities,
                      {.entities = entities - 1, .side = 1000.0, .maxReach = 30.0});
    store.buildSpatialIndex();
    ASSERT_TRUE(store.spatialBatch);
    const PackedEntryTree& tree = store.spatialBatch->tree;
    const std::size_t n = store.canvasEntries.size();
    ASSERT_EQ(tree.entryCount(), n);

    std::vector<std::uint32_t> entries = tree.slotEntries();
    std::sort(entries.begin(), entries.end());
    for (std::size_t i = 0; i < n; ++i)
      ASSERT_EQ(entries[i], i);
    for (std::size_t s = 0; s < n; ++s) {
      const Box expected = columnBox(store.boundsColumns, tree.slotEntries()[s]);
      ASSERT_EQ(tree.slotBoxes()[s].minX, expected.minX);
      ASSERT_EQ(tree.slotBoxes()[s].maxY, expected.maxY);
    }

    const auto& levels = tree.levels();
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.back().size(), 1u);
    const std::vector<Box>* below = &tree.slotBoxes();
    for (const std::vector<Box>& level : levels) {
      ASSERT_EQ(level.size(), (below->size() + 15) / 16);
      for (std::size_t c = 0; c < below->size(); ++c)
        ASSERT_TRUE(holds(level[c / 16], (*below)[c])) << c;
      below = &level;
    }
  }
}

// Whole subtrees handed back as inside must hold only entries a test of each box would put
// inside; the rest that meet the query come as border entries, each once.
TEST(PackedEntryTree, QueryMatchesATestOfEachBox) {
  GeometryStore store;
  test::fillDrawing(store, 21, {.entities = 20000, .side = 5000.0, .maxReach = 80.0});
  store.buildSpatialIndex();
  const PackedEntryTree& tree = store.spatialBatch->tree;
  const GeometryStore::QuantizedBoundsColumns& columns = store.boundsColumns;
  std::mt19937_64 random(22);
  std::uniform_int_distribution<std::uint32_t> coordinate;
  for (int round = 0; round < 40; ++round) {
    SCOPED_TRACE(round);
    std::uint32_t x0 = coordinate(random), x1 = coordinate(random);
    std::uint32_t y0 = coordinate(random), y1 = coordinate(random);
    if (round % 2 == 0) {  // narrow queries as well as wide ones
      x1 = x0 + std::min<std::uint32_t>(0xFFFFFFFFu - x0, 1u << 26);
      y1 = y0 + std::min<std::uint32_t>(0xFFFFFFFFu - y0, 1u << 25);
    }
    const Box query{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1), std::max(y0, y1)};
    const Box inner{query.minX + 1000, query.minY + 1000, query.maxX - 1000, query.maxY - 1000};
    const Box* innerOrNone = round % 5 == 4 ? nullptr : &inner;
    std::vector<int> inside(tree.entryCount(), 0);
    std::vector<int> border(tree.entryCount(), 0);
    tree.query(
        query, innerOrNone,
        [&](std::size_t slot, std::uint32_t i) {
          ++inside[i];
          EXPECT_EQ(tree.slotEntries()[slot], i);
        },
        [&](std::size_t slot, std::uint32_t i, const Box& box) {
          ++border[i];
          EXPECT_EQ(tree.slotEntries()[slot], i);
          EXPECT_EQ(box.minX, columns.qMinX[i]);
        });
    for (std::uint32_t i = 0; i < tree.entryCount(); ++i) {
      const Box box = columnBox(columns, i);
      const bool in = innerOrNone != nullptr && meets(box, query) && liesWithin(box, inner);
      ASSERT_EQ(inside[i], in ? 1 : 0) << i;
      ASSERT_EQ(border[i], !in && meets(box, query) ? 1 : 0) << i;
    }
  }
}

}  // namespace
}  // namespace kv
