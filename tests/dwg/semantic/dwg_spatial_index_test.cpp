// Tests of the DWG spatial index: grid size, cells and wide roots, shard files and their reuse,
// environment switches, queries against a brute-force scan and dense bounds.
#include "dwg/semantic/dwg_spatial_index.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "core/codec/little_endian.h"
#include "core/hash/hex.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "kalvdb/sealed_store/sealed_store.h"
#include "tests/dwg/support/staging_document_builder.h"
#include "tests/support/scoped_variable.h"

namespace kv {
namespace {

using test::ScopedVariable;
using test::uniqueSourceHash;

// Lays roots in rows of 100, each box half as wide as the spacing so that neighbours never touch.
// With a size of 2, root 250 stands at x = 50 x 2 = 100 and y = 2 x 2 = 4 and reaches to (101, 5).
std::vector<DwgSpatialRootRecord> gridOfRoots(std::size_t count, double size) {
  std::vector<DwgSpatialRootRecord> roots;
  for (std::size_t i = 0; i < count; ++i) {
    const double x = static_cast<double>(i % 100) * size;
    const double y = static_cast<double>(i / 100) * size;
    roots.push_back(
        {static_cast<std::uint32_t>(i), 2, i, {x, y, x + size * 0.5, y + size * 0.5}, 1});
  }
  return roots;
}

// Relies on a default Aabb2 being empty: the first include then sets the box, and no roots at all
// give the empty box back.
Aabb2 unionOf(const std::vector<DwgSpatialRootRecord>& roots) {
  Aabb2 box;
  for (const DwgSpatialRootRecord& root : roots)
    box.include(root.bounds);
  return box;
}

// The tests compare this result directly with ascending lists, so a query must return root indices
// in ascending order and without duplicates, even for a root that is listed in many cells.
std::vector<std::uint32_t> query(const std::unique_ptr<DwgSpatialIndex>& index, const Aabb2& box) {
  std::vector<std::uint32_t> out;
  DwgSpatialIndex::query(index, box, out, {});
  return out;
}

// The sizes fit the whole part of the square root plus one, held between 8 and 256: 63 gives 7 + 1
// = 8, 64 gives 8 + 1 = 9, 65,024 gives 254 + 1 = 255, and ten million stop at 256.
TEST(DwgSpatialIndex, GridSizeGrowsWithTheSquareRootOfTheRootCount) {
  const std::pair<std::uint64_t, std::uint32_t> sizes[] = {
      {1, 8}, {63, 8}, {64, 9}, {99, 10}, {65'024, 255}, {65'535, 256}, {10'000'000, 256}};
  for (const auto& [count, grid] : sizes)
    EXPECT_EQ(DwgSpatialIndex::gridSizeFor(count), grid) << count;
  // Building the largest case seals megabytes; the grid it picks is the function's above.
  const std::pair<std::size_t, std::uint32_t> cases[] = {{1, 8}, {63, 8}, {64, 9}};
  for (const auto& [count, grid] : cases) {
    const std::vector<DwgSpatialRootRecord> roots = gridOfRoots(count, 1.0);
    std::unique_ptr<DwgSpatialIndex> index;
    ASSERT_TRUE(DwgSpatialIndex::build(index, roots, unionOf(roots), uniqueSourceHash()));
    EXPECT_EQ(index->gridSize, grid) << count;
    EXPECT_TRUE(index->cellsReady);
    // A root is listed in each cell it covers, so there may be more rows than roots but, with no
    // wide roots here, not fewer.
    EXPECT_GE(index->cellRowCount(), count);
  }
}

// The limit keeps one large root from filling the grid with rows. A root above it goes to
// wideRoots instead, which a query must check besides the cells.
TEST(DwgSpatialIndex, RootsOverSixtyFourCellsStayOutOfTheCells) {
  // 144 roots give a 13 x 13 grid of unit cells over [0, 13].
  std::vector<DwgSpatialRootRecord> roots = gridOfRoots(144, 0.01);
  // From 0.5 to 12.5 the root covers columns 0 to 12, and from 0.5 to 4.5 rows 0 to 4, one cell
  // more than the limit. The next root covers 0 to 7 both ways and sits exactly on it.
  roots[0].bounds = {0.5, 0.5, 12.5, 4.5};  // 13 x 5 = 65 cells
  roots[1].bounds = {0.5, 0.5, 7.5, 7.5};   // 8 x 8 = 64 cells
  roots[2].bounds = {0, 0, 13, 13};
  std::unique_ptr<DwgSpatialIndex> index;
  ASSERT_TRUE(DwgSpatialIndex::build(index, roots, {0, 0, 13, 13}, uniqueSourceHash()));
  ASSERT_EQ(index->gridSize, 13u);
  EXPECT_EQ(index->wideRoots, (std::vector<std::uint32_t>{0, 2}));
  std::uint64_t cellsOfRoot1 = 0;
  bool root0InCells = false;
  for (const std::vector<std::uint32_t>& cell : index->cells) {
    cellsOfRoot1 += std::count(cell.begin(), cell.end(), 1u);
    root0InCells = root0InCells || std::count(cell.begin(), cell.end(), 0u) > 0;
  }
  EXPECT_EQ(cellsOfRoot1, 64u);
  EXPECT_FALSE(root0InCells);
  // The box is a single point inside roots 0 and 2, both of them wide. Root 1 ends at 7.5 and must
  // not appear.
  EXPECT_EQ(query(index, {12, 4, 12, 4}), (std::vector<std::uint32_t>{0, 2}));
}

// All roots have x = 5, so the drawing's width divided by the grid size is 0. A lower limit of
// 1e-9 on the cell width keeps the division by it defined.
TEST(DwgSpatialIndex, ZeroWidthDrawingMapsEveryRootToColumnZero) {
  std::vector<DwgSpatialRootRecord> roots;
  for (std::uint32_t i = 0; i < 10; ++i)
    roots.push_back({i, 1, i, {5, double(i), 5, double(i) + 0.5}, 1});
  std::unique_ptr<DwgSpatialIndex> index;
  ASSERT_TRUE(DwgSpatialIndex::build(index, roots, {5, 0, 5, 9.5}, uniqueSourceHash()));
  EXPECT_EQ(index->cellWidth, 1e-9);
  for (std::size_t cell = 0; cell < index->cells.size(); ++cell) {
    if (!index->cells[cell].empty()) {
      // Cells are stored row by row, so the remainder by the grid size is the column.
      EXPECT_EQ(cell % index->gridSize, 0u) << cell;
    }
  }
  // Root 3 runs from 3 to 3.5 in y and is the only one that contains 3.2; a box without width must
  // still hit it.
  EXPECT_EQ(query(index, {5, 3.2, 5, 3.2}), (std::vector<std::uint32_t>{3}));
}

// Having nothing to index is a success, not an error: the index is ready and its queries find
// nothing. Without roots denseBounds falls back to the bounds given to build.
TEST(DwgSpatialIndex, EmptyOrUnorderedInputIsAReadyEmptyIndex) {
  std::unique_ptr<DwgSpatialIndex> index;
  ASSERT_TRUE(DwgSpatialIndex::build(index, {}, {0, 0, 10, 10}, 1));
  EXPECT_TRUE(index->cellsReady);
  EXPECT_TRUE(query(index, {0, 0, 10, 10}).empty());
  EXPECT_EQ(DwgSpatialIndex::denseBounds(index, 0.985), (Aabb2{0, 0, 10, 10}));
  const std::vector<DwgSpatialRootRecord> roots = gridOfRoots(3, 1.0);
  // The bounds run from 5 down to 0. The three roots are then left out altogether, although the
  // query box below covers the first of them.
  ASSERT_TRUE(DwgSpatialIndex::build(index, roots, {5, 5, 0, 0}, 1));
  EXPECT_TRUE(index->cellsReady);
  EXPECT_TRUE(query(index, {0, 0, 10, 10}).empty());
}

// build sets the pointer even when it fails, so the caller can read the state of the failed index.
// An empty lastError does not mean success; only the return value tells.
TEST(DwgSpatialIndex, ZeroSourceKeyFailsWithoutText) {
  const std::vector<DwgSpatialRootRecord> roots = gridOfRoots(5, 1.0);
  std::unique_ptr<DwgSpatialIndex> index;
  EXPECT_FALSE(DwgSpatialIndex::build(index, roots, unionOf(roots), 0));
  ASSERT_NE(index, nullptr);
  EXPECT_TRUE(index->lastError.empty());
  EXPECT_FALSE(index->cellsReady);
}

// One bad record among five fails the whole build, and this time the text says where the failure
// came from.
TEST(DwgSpatialIndex, InvalidRootFailsWithTheCodecsText) {
  std::vector<DwgSpatialRootRecord> roots = gridOfRoots(5, 1.0);
  roots[3].flags = 16;
  std::unique_ptr<DwgSpatialIndex> index;
  EXPECT_FALSE(DwgSpatialIndex::build(index, roots, unionOf(roots), uniqueSourceHash()));
  // rfind with position 0 tries only the start of the text, so this checks the prefix and leaves
  // the rest of the message free.
  EXPECT_EQ(index->lastError.rfind("spatial codec: ", 0), 0u) << index->lastError;
  EXPECT_FALSE(index->rootsValid);
}

// The scan tests each root in index order and is the reference for the grid, including the order
// of the hits.
TEST(DwgSpatialIndex, QueriesEqualABruteForceScan) {
  // The fixed seed makes runs repeatable, but the standard leaves the arithmetic of the
  // distributions to the library. Coordinates may differ between platforms, so nothing below may
  // depend on particular values.
  std::mt19937_64 random(42);
  std::uniform_real_distribution<double> place(0.0, 1000.0);
  std::uniform_real_distribution<double> extent(0.0, 60.0);
  std::vector<DwgSpatialRootRecord> roots;
  for (std::uint32_t i = 0; i < 700; ++i) {
    const double x = place(random);
    const double y = place(random);
    // Roots 0, 50 and so on up to 650, fourteen in all, are 500 units wide and spread over many
    // cells, where a query could report them more than once.
    const double w = i % 50 == 0 ? 500.0 : extent(random);
    roots.push_back({i, 1, i, {x, y, x + w, y + extent(random)}, i % 3});
  }
  std::unique_ptr<DwgSpatialIndex> index;
  ASSERT_TRUE(DwgSpatialIndex::build(index, roots, unionOf(roots), uniqueSourceHash()));
  std::vector<Aabb2> boxes;
  for (int q = 0; q < 300; ++q) {
    // Moving the start back by 100 puts some boxes partly or wholly left of and below the drawing.
    const double x = place(random) - 100.0;
    const double y = place(random) - 100.0;
    boxes.push_back({x, y, x + extent(random) * 3.0, y + extent(random) * 3.0});
  }
  // Boxes that only touch a root at one edge or corner.
  for (std::size_t i = 0; i < 100; i += 7) {
    const Aabb2& r = roots[i].bounds;
    // The first box shares only the root's upper right corner, the second only its left edge.
    // Boxes are closed, so touching counts as meeting.
    boxes.push_back({r.maxX, r.maxY, r.maxX + 1.0, r.maxY + 1.0});
    boxes.push_back({r.minX - 5.0, r.minY, r.minX, r.maxY});
  }
  const Aabb2 all = unionOf(roots);
  boxes.push_back({all.maxX, all.maxY, all.maxX + 10, all.maxY + 10});  // touches the bounds
  // Roots over many cells are found once however many of their cells the box covers, also
  // when its edges fall on cell borders.
  boxes.push_back(all);
  for (int k = 1; k < 20; k += 3) {
    const double x = all.minX + k * index->cellWidth;
    const double y = all.minY + k * index->cellHeight;
    boxes.push_back({x, y, x + 5 * index->cellWidth, y + 2 * index->cellHeight});
  }
  std::uint64_t meetingBounds = 0;
  // Each box is queried exactly once. A further query on this index before the counter is read
  // would break the comparison below.
  for (const Aabb2& box : boxes) {
    meetingBounds += box.intersects(all) ? 1 : 0;
    std::vector<std::uint32_t> expected;
    for (const DwgSpatialRootRecord& root : roots) {
      if (root.bounds.intersects(box)) expected.push_back(root.rootIndex);
    }
    EXPECT_EQ(query(index, box), expected);
  }
  // Boxes beyond the drawing return before they count.
  EXPECT_EQ(index->queryCount.load(), meetingBounds);
  // Makes sure that at least one box misses the drawing; otherwise the early return would not have
  // been exercised.
  EXPECT_LT(meetingBounds, boxes.size());
}

// The roots whose boxes meet box, as an index over bounds answers: nothing for a box apart from
// the bounds.
std::vector<std::uint32_t> scanRoots(const std::vector<DwgSpatialRootRecord>& roots,
                                     const Aabb2& bounds, const Aabb2& box) {
  std::vector<std::uint32_t> expected;
  // Roots may stick out beyond the bounds given to build. Without this check the scan would report
  // such roots for a box out there, where the index answers nothing.
  if (!box.intersects(bounds)) return expected;
  for (const DwgSpatialRootRecord& root : roots) {
    if (root.bounds.intersects(box)) expected.push_back(root.rootIndex);
  }
  return expected;
}

// Random boxes of up to reach on a side over bounds and a little beyond, with boxes on cell
// borders, points and the whole bounds.
std::vector<Aabb2> probeBoxes(const DwgSpatialIndex& index, double reach, std::uint64_t seed) {
  const Aabb2& b = index.bounds;
  std::mt19937_64 random(seed);
  // Starting up to reach before the bounds gives boxes that miss them, cross into them or lie
  // within.
  std::uniform_real_distribution<double> x(b.minX - reach, b.maxX);
  std::uniform_real_distribution<double> y(b.minY - reach, b.maxY);
  std::uniform_real_distribution<double> side(0.0, reach);
  std::vector<Aabb2> boxes = {b};
  for (int q = 0; q < 200; ++q) {
    const double x0 = x(random);
    const double y0 = y(random);
    boxes.push_back({x0, y0, x0 + side(random), y0 + side(random)});
    boxes.push_back({x0, y0, x0, y0});
    // The corner lies on a cell border, where rounding decides between two cells. The size is 0 to
    // 3 whole cells, so the opposite corner lies on a border too, and 0 both ways gives a point.
    const double cx = b.minX + static_cast<double>(random() % index.gridSize) * index.cellWidth;
    const double cy = b.minY + static_cast<double>(random() % index.gridSize) * index.cellHeight;
    boxes.push_back({cx, cy, cx + static_cast<double>(random() % 4) * index.cellWidth,
                     cy + static_cast<double>(random() % 4) * index.cellHeight});
  }
  return boxes;
}

// One recipe for layRoots. The steps apply in a fixed order: place, size, snap to points, then
// widen, so a wide root in a point layout would get its width back.
struct RootLayout {
  const char* name;
  std::uint32_t count;
  double side;       // roots are placed over [0, side] squared
  double cluster;    // all but the first root within [0, cluster] squared
  double extent;     // a root's width and height reach this
  int wideEvery;     // every wideEvery-th root spans the drawing; 0 for none
  double pointGrid;  // roots snapped to this spacing as points; 0 for none
  Aabb2 bounds;      // the index's bounds; empty for the roots' union
};

std::vector<DwgSpatialRootRecord> layRoots(const RootLayout& layout, std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<DwgSpatialRootRecord> roots;
  for (std::uint32_t i = 0; i < layout.count; ++i) {
    // Root 0 alone is placed over the whole side. It can stretch the union far beyond the cluster,
    // which crowds the other roots into few cells.
    const double area = i == 0 ? layout.side : layout.cluster;
    double x = unit(random) * area;
    double y = unit(random) * area;
    double w = unit(random) * layout.extent;
    double h = unit(random) * layout.extent;
    if (layout.pointGrid > 0) {
      // With a spacing of 10, 37.4 becomes 30. Many roots then share one position, and their boxes
      // have no area.
      x = std::floor(x / layout.pointGrid) * layout.pointGrid;
      y = std::floor(y / layout.pointGrid) * layout.pointGrid;
      w = 0;
      h = 0;
    }
    // With 97 this takes roots 1, 98, 195 and so on; a value of 1 would take none. Among 1,500
    // roots the grid has 39 columns, so a root across the drawing covers 39 cells in one row and
    // stays in the cells, but 78 over two rows, which makes it a wide root.
    if (layout.wideEvery > 0 && i % layout.wideEvery == 1) {
      x = 0;
      w = layout.side;
    }
    roots.push_back({i, 1, i, {x, y, x + w, y + h}, 1});
  }
  return roots;
}

// The layouts differ in how roots fall on cells: crowded, spread over several, wide, without area
// or outside the bounds. The same scan judges them all.
TEST(DwgSpatialIndex, QueriesOfEveryRootLayoutEqualABruteForceScan) {
  const RootLayout layouts[] = {
      {"one root", 1, 10, 10, 1, 0, 0, {}},
      {"sparse small roots", 2000, 1000, 1000, 5, 0, 0, {}},
      {"dense cells in one corner", 4000, 1000, 120, 4, 0, 0, {}},
      {"roots over several cells", 1500, 1000, 1000, 150, 0, 0, {}},
      {"wide roots among small ones", 1500, 1000, 1000, 10, 97, 0, {}},
      {"points on cell borders", 1200, 350, 350, 0, 0, 10, {}},
      {"roots beyond the bounds", 1500, 1000, 1000, 40, 0, 0, {200, 200, 700, 700}},
  };
  // Indices of different sizes queried on one thread also prove that nothing of one query
  // stays for the next.
  for (const RootLayout& layout : layouts) {
    SCOPED_TRACE(layout.name);
    // The root count doubles as the seed here and for the boxes, so a failing layout can be
    // repeated on its own.
    const std::vector<DwgSpatialRootRecord> roots = layRoots(layout, layout.count);
    const Aabb2 bounds = layout.bounds.isValid() ? layout.bounds : unionOf(roots);
    std::unique_ptr<DwgSpatialIndex> index;
    ASSERT_TRUE(DwgSpatialIndex::build(index, roots, bounds, uniqueSourceHash()));
    for (const Aabb2& box : probeBoxes(*index, layout.side * 0.2, layout.count)) {
      // Stops at the first wrong box, whose coordinates are printed; an expectation would repeat
      // the failure for hundreds of boxes.
      ASSERT_EQ(query(index, box), scanRoots(roots, bounds, box))
          << box.minX << " " << box.minY << " " << box.maxX << " " << box.maxY;
    }
  }
}

// The index is shared and only read, so any working memory of a query must not be shared between
// threads. The expected hits are worked out before the threads start.
TEST(DwgSpatialIndex, QueriesFromSeveralThreadsAtOnceEachGetTheirOwnHits) {
  const RootLayout layout = {"dense", 3000, 1000, 150, 6, 0, 0, {}};
  const std::vector<DwgSpatialRootRecord> roots = layRoots(layout, 7);
  std::unique_ptr<DwgSpatialIndex> index;
  ASSERT_TRUE(DwgSpatialIndex::build(index, roots, unionOf(roots), uniqueSourceHash()));
  const std::vector<Aabb2> boxes = probeBoxes(*index, 100, 8);
  std::vector<std::vector<std::uint32_t>> expected;
  for (const Aabb2& box : boxes)
    expected.push_back(scanRoots(roots, index->bounds, box));
  constexpr int kThreads = 4;
  // Each thread writes only its own element, so no lock is needed, and the final comparison shows
  // which thread went wrong.
  std::vector<int> mismatches(kThreads, 0);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      // Each thread walks the boxes from another start, so that different queries overlap.
      for (std::size_t k = 0; k < boxes.size(); ++k) {
        // With 601 boxes the threads start at 0, 150, 300 and 450 and wrap around at the end.
        const std::size_t q =
            (k + static_cast<std::size_t>(t) * boxes.size() / kThreads) % boxes.size();
        if (query(index, boxes[q]) != expected[q]) ++mismatches[t];
      }
    });
  }
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_EQ(mismatches, std::vector<int>(kThreads, 0));
}

// The shard files are found again through the roots, the bounds and the source key, so all three
// must be the same in both builds. The fresh key makes the first build start without files.
TEST(DwgSpatialIndex, SecondIdenticalBuildReusesEveryShard) {
  const std::vector<DwgSpatialRootRecord> roots = gridOfRoots(300, 2.0);
  const std::uint64_t key = uniqueSourceHash();
  std::unique_ptr<DwgSpatialIndex> first;
  std::unique_ptr<DwgSpatialIndex> second;
  ASSERT_TRUE(DwgSpatialIndex::build(first, roots, unionOf(roots), key));
  ASSERT_TRUE(DwgSpatialIndex::build(second, roots, unionOf(roots), key));
  EXPECT_FALSE(first->rootsFromCache);
  EXPECT_EQ(first->reusedShardCount, 0u);
  // The default count, which holds as long as the environment does not set the shard variables.
  EXPECT_EQ(first->shardCount, 16u);
  EXPECT_TRUE(second->rootsFromCache);
  EXPECT_EQ(second->rootsPath, first->rootsPath);
  EXPECT_EQ(second->reusedShardCount, second->shardCount);
  // Reusing the files is not enough: what is read back must equal what the first build computed.
  EXPECT_EQ(second->cells, first->cells);
  EXPECT_EQ(second->cellRowCount(), first->cellRowCount());
  EXPECT_EQ(query(second, {0, 0, 50, 10}), query(first, {0, 0, 50, 10}));
}

// The comparison is by exact word: "False", "no" and the empty string leave the cache on, as does
// an unset variable, given here as a null pointer.
TEST(DwgSpatialIndex, CodecCacheSwitchOnlyTakesExactOffWords) {
  const std::pair<const char*, bool> cases[] = {
      {nullptr, true},  {"0", false},    {"off", false}, {"OFF", false}, {"false", false},
      {"FALSE", false}, {"False", true}, {"no", true},   {"1", true},    {"", true}};
  for (const auto& [value, enabled] : cases) {
    const ScopedVariable variable("KALVENOR_SPATIAL_CODEC_CACHE", value);
    EXPECT_EQ(spatialCodecCacheEnabled(), enabled) << (value ? value : "unset");
  }
  // Must stay in scope over both builds, as each of them is to run without the roots file.
  const ScopedVariable off("KALVENOR_SPATIAL_CODEC_CACHE", "off");
  const std::vector<DwgSpatialRootRecord> roots = gridOfRoots(20, 1.0);
  const std::uint64_t key = uniqueSourceHash();
  std::unique_ptr<DwgSpatialIndex> first;
  std::unique_ptr<DwgSpatialIndex> second;
  ASSERT_TRUE(DwgSpatialIndex::build(first, roots, unionOf(roots), key));
  ASSERT_TRUE(DwgSpatialIndex::build(second, roots, unionOf(roots), key));
  EXPECT_TRUE(first->rootsPath.empty());
  EXPECT_FALSE(second->rootsFromCache);
  // The cells shards are always written, so they are reused all the same.
  EXPECT_EQ(second->reusedShardCount, second->shardCount);
}

// The DWG variable wins when its value is accepted: 16 beats 2. With 32 or "x" it is passed over
// and the drawing variable decides, giving 4 and 1. If that is not accepted either, as with 3 or a
// leading space, the count is 16.
TEST(DwgSpatialIndex, ShardCountComesFromTheTwoVariables) {
  struct Case {
    const char* drawing;
    const char* dwg;
    std::uint32_t count;
  };
  const Case cases[] = {{"2", "16", 16},        {"3", nullptr, 16}, {"4", "32", 4},
                        {nullptr, nullptr, 16}, {"8", "1", 1},      {"1", "x", 1},
                        {" 2", nullptr, 16}};
  for (const Case& c : cases) {
    const ScopedVariable drawing("KALVENOR_DRAWING_DB_SHARDS", c.drawing);
    const ScopedVariable dwg("KALVENOR_DWG_KALVDB_SHARDS", c.dwg);
    EXPECT_EQ(dwgDatabaseShardCount(), c.count)
        << (c.drawing ? c.drawing : "unset") << " " << (c.dwg ? c.dwg : "unset");
  }
}

TEST(DwgSpatialIndex, ForeignCellsShardFailsTheShardedBuildAndTheSingleShardRetryWins) {
  const ScopedVariable shards("KALVENOR_DWG_KALVDB_SHARDS", "2");
  const std::vector<DwgSpatialRootRecord> roots = gridOfRoots(40, 1.0);
  const Aabb2 bounds = unionOf(roots);
  const std::uint64_t key = uniqueSourceHash();
  // The file name contains the fingerprint, so it must be computed from the same roots, bounds and
  // key as the build below, or the planted file would not be met.
  const std::uint64_t print = DwgSpatialIndex::fingerprint(roots, bounds, key);
  // Shard 0 of the two-shard layout already holds a row of another drawing.
  const std::string name = "cells_data47atlas48_v1_" + hex16(print) + "_8_2_0.kdb";
  const std::string sealedKey = "cells:" + name;
  std::vector<std::uint8_t> foreign(16, 0);
  storeU64Le(reinterpret_cast<std::byte*>(foreign.data()) + 8, 999);
  ASSERT_TRUE(SealedStore::write(
      WorkspaceSandbox::instance().path() / name,
      {reinterpret_cast<const std::uint8_t*>(sealedKey.data()), sealedKey.size()}, foreign));
  std::unique_ptr<DwgSpatialIndex> index;
  // The build succeeds as a whole because the retry with one shard uses another file name, ending
  // in _8_1_0, and so never opens the planted file. The error of the first try is cleared.
  ASSERT_TRUE(DwgSpatialIndex::build(index, roots, bounds, key)) << index->lastError;
  EXPECT_EQ(index->shardCount, 1u);
  EXPECT_TRUE(index->lastError.empty());
  EXPECT_EQ(index->shards.size(), 1u);
  EXPECT_EQ(index->shards[0]->path.filename().string(),
            "cells_data47atlas48_v1_" + hex16(print) + "_8_1_0.kdb");
  EXPECT_EQ(query(index, {0, 0, 0.1, 0.1}), (std::vector<std::uint32_t>{0}));
}

TEST(DwgSpatialIndex, SpatialBlockCellKeyRoutesWholeBlocks) {
  // Cells count from 0, so 8 is already outside a grid of 8, and a grid of 0 has no valid cell.
  EXPECT_EQ(spatialBlockCellKey(8, 0, 8).valid, 0);
  EXPECT_EQ(spatialBlockCellKey(0, 0, 0).valid, 0);
  // Blocks are 8 x 8 cells: 17 = 2 x 8 + 1 and 8 = 1 x 8 + 0, so this is column 1 of the first row
  // in block (2, 1).
  const SpatialBlockCellKey key = spatialBlockCellKey(17, 8, 64);
  EXPECT_EQ(key.valid, 1);
  EXPECT_EQ(key.blockX, 2u);
  EXPECT_EQ(key.blockY, 1u);
  EXPECT_EQ(key.blockKey, (std::uint64_t{0x800001} << 24) | 2);
  EXPECT_EQ(key.tag, 0x4F535452454C494Eull);
  EXPECT_EQ(key.edgeFlags, 4);  // first row of a block that has one below it
  // Cell (23, 15) is the last column and the last row of the same block, and a grid of 64 has
  // further blocks on both sides.
  EXPECT_EQ(spatialBlockCellKey(23, 15, 64).edgeFlags, 2 | 8);
  EXPECT_EQ(spatialBlockCellKey(7, 7, 8).edgeFlags, 0);  // the grid ends there
  // All 64 cells of block (1, 2) must share one lane; a lane that changed within a block would
  // split it.
  for (std::uint32_t y = 16; y < 24; ++y) {
    for (std::uint32_t x = 8; x < 16; ++x)
      EXPECT_EQ(spatialBlockCellKey(x, y, 64).lane, spatialBlockCellKey(8, 16, 64).lane);
  }
}

// denseBounds takes the heaviest cells until they hold the wanted share of the weight and returns
// the union of the roots in them, so that a few far outliers don't stretch the view.
TEST(DwgSpatialIndex, DenseBoundsKeepTheHeavyClusterAndClampTheQuantile) {
  std::vector<DwgSpatialRootRecord> roots;
  std::uint32_t next = 0;
  // One heavy cluster near the origin and a few light outliers far away.
  for (int i = 0; i < 50; ++i) {
    const double x = (i % 10) * 0.5;
    const double y = (i / 10) * 0.5;
    roots.push_back({next, 1, next, {x, y, x + 0.2, y + 0.2}, 200});
    ++next;
  }
  for (const double far : {900.0, 950.0, 1000.0}) {
    roots.push_back({next, 1, next, {far, far, far + 1, far + 1}, 1});
    ++next;
  }
  std::unique_ptr<DwgSpatialIndex> index;
  ASSERT_TRUE(DwgSpatialIndex::build(index, roots, unionOf(roots), uniqueSourceHash()));
  // The cluster weighs 50 x 200 = 10,000 of 10,003, more than the 0.985 asked for. It lies in one
  // cell of about 125 units, yet the result is the tight box of its roots: 9 x 0.5 + 0.2 = 4.7 by
  // 4 x 0.5 + 0.2 = 2.2.
  EXPECT_EQ(DwgSpatialIndex::denseBounds(index, 0.985), (Aabb2{0, 0, 4.7, 2.2}));

  // Three cells weighing 40, 35 and 25: a quantile of 0.3 takes two cells, as 0.5 does.
  std::vector<DwgSpatialRootRecord> three = {{0, 1, 0, {0, 0, 1, 1}, 40},
                                             {1, 1, 1, {50, 50, 51, 51}, 35},
                                             {2, 1, 2, {99, 99, 100, 100}, 25}};
  ASSERT_TRUE(DwgSpatialIndex::build(index, three, {0, 0, 100, 100}, uniqueSourceHash()));
  // The heaviest cell alone holds 40 of 100 and would satisfy 0.3, so the second cell shows that
  // the quantile was raised. At 0.5 the cells give 40 + 35 = 75, and 1.0 needs the third as well.
  EXPECT_EQ(DwgSpatialIndex::denseBounds(index, 0.3), (Aabb2{0, 0, 51, 51}));
  EXPECT_EQ(DwgSpatialIndex::denseBounds(index, 0.5), (Aabb2{0, 0, 51, 51}));
  EXPECT_EQ(DwgSpatialIndex::denseBounds(index, 1.0), (Aabb2{0, 0, 100, 100}));
  EXPECT_EQ(DwgSpatialIndex::denseBounds(nullptr, 0.5), Aabb2::empty());
}

}  // namespace
}  // namespace kv
