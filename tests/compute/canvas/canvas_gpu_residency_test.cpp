// The canvas residency on the software device: creation limits, queries against a plain scan
// of the cells, the folded dispatch shape and the kernel's thread indexing.
#include "compute/canvas/canvas_gpu_residency.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <set>

#include "compute/canvas/canvas_cells_kernel.h"
#include "platform/compute/compute_device.h"

namespace kv::compute {
namespace {

// Draws each cell's position, slot and list independently, so one slot can turn up in several
// cells and in several lists. The distributions include both ends, hence the minus ones. Passing
// zero for slots or dim would wrap the upper bound to 0xFFFFFFFF.
CanvasGpuCellLists randomLists(std::mt19937_64& random, std::uint32_t slots, std::size_t cells,
                               std::uint32_t dim) {
  CanvasGpuCellLists lists;
  std::uniform_int_distribution<std::uint32_t> cell(0, dim - 1);
  std::uniform_int_distribution<std::uint32_t> slot(0, slots - 1);
  std::uniform_int_distribution<std::size_t> list(0, kCanvasCellListCount - 1);
  for (std::size_t i = 0; i < cells; ++i)
    lists[list(random)].push_back({cell(random), cell(random), slot(random), 0});
  return lists;
}

// The expected answer by brute force. The rectangle includes both its corners, and the set drops
// repeated slots and sorts them, so comparing with this vector also requires the query to return
// unique slots in ascending order.
std::vector<std::uint32_t> scanSlots(const CanvasGpuCellLists& lists, std::uint32_t x0,
                                     std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
  std::set<std::uint32_t> slots;
  for (const auto& list : lists) {
    for (const CanvasGpuCell& c : list) {
      if (c.x >= x0 && c.x <= x1 && c.y >= y0 && c.y <= y1) slots.insert(c.slot);
    }
  }
  return {slots.begin(), slots.end()};
}

TEST(CanvasGpuResidency, RefusesCountsBeyondTheLimits) {
  CanvasGpuCellLists one;
  // The cell names slot 4, so 5 is the smallest slot count that can hold it. The refused count of
  // 4 and the accepted count of 5 below sit on either side of that limit.
  one[3].push_back({1, 1, 4, 0});
  struct Case {
    const char* name;
    const CanvasGpuCellLists* lists;
    std::uint32_t slots;
  };
  const CanvasGpuCellLists empty;
  // At 4 bytes a hit flag, 64 << 20 slots take 268435456 bytes, the whole budget. Three slots
  // fewer free 12 bytes, still short of the 16 that one cell needs. 0x40000000 slots would need
  // 2^32 bytes, which no longer fits in 32 bits.
  const Case cases[] = {
      {"no slots", &one, 0},
      {"slot equal to the slot count", &one, 4},
      {"no cells", &empty, 10},
      {"slot count above 0x3fffffff", &one, 0x40000000},
      {"hit flags fill the whole budget", &one, 64u << 20},
      {"no room left for one cell", &one, (64u << 20) - 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(CanvasGpuResidency::create(*c.lists, c.slots), nullptr);
  }
  const auto made = CanvasGpuResidency::create(one, 5);
  ASSERT_TRUE(made);
  EXPECT_TRUE(made->ready());
  EXPECT_TRUE(made->softwareDevice());
  EXPECT_EQ(made->deviceDescription(), "Kalvenor software compute device");
  EXPECT_EQ(made->cellCount(), 1u);
  // Five flags of 4 bytes and one cell of 16 bytes make 36.
  EXPECT_EQ(made->bytes(), 5u * 4 + 16);
}

TEST(CanvasGpuResidency, QueriesEqualAScanOfTheCells) {
  // The fixed seed gives the same cells and rectangles on each run, so a failure can be repeated.
  std::mt19937_64 random(0x5eed);
  constexpr std::uint32_t kSlots = 3000;
  constexpr std::uint32_t kDim = 40;
  // 20000 cells over 40 by 40 positions average 12.5 per position, and each slot averages more
  // than six cells. Larger rectangles therefore meet the same slot repeatedly, which exercises the
  // removal of duplicates.
  const CanvasGpuCellLists lists = randomLists(random, kSlots, 20000, kDim);
  const auto residency = CanvasGpuResidency::create(lists, kSlots);
  ASSERT_TRUE(residency);
  EXPECT_EQ(residency->cellCount(), 20000u);
  std::uniform_int_distribution<std::uint32_t> cell(0, kDim - 1);
  for (int q = 0; q < 40; ++q) {
    std::uint32_t x0 = cell(random), x1 = cell(random), y0 = cell(random), y1 = cell(random);
    if (q % 4 == 0) x1 = x0, y1 = y0;  // one cell
    // queryCells refuses inverted rectangles, so the random corners are put in order first.
    if (x1 < x0) std::swap(x0, x1);
    if (y1 < y0) std::swap(y0, y1);
    SCOPED_TRACE(testing::Message() << x0 << "," << y0 << " .. " << x1 << "," << y1);
    // 99999 is no valid slot here. It must be gone afterwards, which shows that a successful query
    // replaces the vector's contents instead of appending to them.
    std::vector<std::uint32_t> slots = {99999};
    ASSERT_TRUE(CanvasGpuResidency::queryCells(residency, x0, y0, x1, y1, slots));
    EXPECT_EQ(slots, scanSlots(lists, x0, y0, x1, y1));
  }
}

TEST(CanvasGpuResidency, OneCellRectangleFindsExactlyItsSlots) {
  CanvasGpuCellLists lists;
  // Around the wanted cell (2,3) lie the swapped pair (3,2) and the neighbours (2,4) and (1,3), so
  // mixed-up axes or a bound off by one would bring in slot 1, 2 or 3. The matches sit in lists 0
  // and 9, so more than one list has to be searched.
  lists[0] = {{2, 3, 0, 0}, {3, 2, 1, 0}};
  lists[9] = {{2, 3, 4, 0}, {2, 4, 2, 0}};
  lists[15] = {{1, 3, 3, 0}};
  const auto residency = CanvasGpuResidency::create(lists, 5);
  ASSERT_TRUE(residency);
  std::vector<std::uint32_t> slots;
  ASSERT_TRUE(CanvasGpuResidency::queryCells(residency, 2, 3, 2, 3, slots));
  EXPECT_EQ(slots, (std::vector<std::uint32_t>{0, 4}));
  // The vector still holds {0, 4} from the query before. Finding nothing counts as success and has
  // to empty it.
  ASSERT_TRUE(CanvasGpuResidency::queryCells(residency, 7, 7, 9, 9, slots));
  EXPECT_TRUE(slots.empty());
}

TEST(CanvasGpuResidency, InvertedRectangleOrNoResidencyFails) {
  CanvasGpuCellLists lists;
  lists[1] = {{2, 3, 0, 0}};
  const auto residency = CanvasGpuResidency::create(lists, 1);
  ASSERT_TRUE(residency);
  // The 7 must survive all three calls: a failed query leaves the caller's vector as it was.
  std::vector<std::uint32_t> slots = {7};
  // Inverted in x alone; the next call is inverted in y alone, so each axis needs its own check.
  EXPECT_FALSE(CanvasGpuResidency::queryCells(residency, 3, 0, 2, 5, slots));
  EXPECT_FALSE(CanvasGpuResidency::queryCells(residency, 0, 4, 5, 3, slots));
  EXPECT_FALSE(CanvasGpuResidency::queryCells(nullptr, 0, 0, 5, 5, slots));
  EXPECT_EQ(slots, std::vector<std::uint32_t>{7});
}

TEST(CanvasCellsKernel, DispatchShapeFoldsPast65535Groups) {
  struct Case {
    std::uint32_t cells, groupsX, groupsY;
  };
  // A group covers 128 cells, rounded up, and Direct3D 11 allows at most 65535 groups per
  // dimension, so further groups go into more rows. 0xFFFFFFFF cells need 33554432 groups; 512
  // full rows hold 33553920 of them, and the remaining 512 take row 513.
  const Case cases[] = {
      {1, 1, 1},
      {128, 1, 1},
      {129, 2, 1},
      {65535u * 128, 65535, 1},
      {65535u * 128 + 1, 65535, 2},
      {10'000'000, 65535, 2},  // 78125 groups
      {0xFFFFFFFFu, 65535, 513},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.cells);
    const CanvasDispatchShape shape = canvasDispatchShape(c.cells);
    EXPECT_EQ(shape.groupsX, c.groupsX);
    EXPECT_EQ(shape.groupsY, c.groupsY);
    // The width counts threads, not groups, because the kernel multiplies it by the row to find a
    // cell index.
    EXPECT_EQ(shape.dispatchWidth, c.groupsX * 128);
  }
}

// A thread of the second row reads the cell at x + dispatchWidth; threads past the cell count
// and cells outside the rectangle or naming a slot beyond the flags write nothing.
TEST(CanvasCellsKernel, ThreadIndexSpansRows) {
  // The first four words are the rectangle, (0,0) to (5,5) with both corners included. Two rows of
  // 8 threads cover indices 0 to 15 while the count is 12, so the last four threads must do
  // nothing.
  const std::uint32_t constants[8] = {0, 0, 5, 5, /*cellCount*/ 12, /*dispatchWidth*/ 8, 0, 0};
  // Room for 16 cells of four words, more than the count of 12, so cell 12 can hold data that
  // would show up if a thread ignored the count.
  std::vector<std::uint32_t> cells(4 * 16, 0);
  const auto setCell = [&](std::uint32_t index, std::uint32_t x, std::uint32_t y,
                           std::uint32_t slot) {
    cells[4 * index] = x;
    cells[4 * index + 1] = y;
    cells[4 * index + 2] = slot;
  };
  setCell(11, 2, 2, 3);  // row 1, x 3
  setCell(12, 1, 1, 1);  // past the cell count
  setCell(4, 6, 1, 2);   // outside the rectangle
  setCell(5, 1, 1, 9);   // slot beyond the flags
  std::vector<std::uint32_t> hits(4, 0);
  for (std::uint32_t y = 0; y < 2; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) {
      platform::ComputeThreadId id;
      id.x = x;
      id.y = y;
      runCanvasCellsThread(id, constants, cells, hits);
    }
  }
  // Cells 0..11 other than 4, 5 and 11 sit at (0,0) with slot 0.
  EXPECT_EQ(hits, (std::vector<std::uint32_t>{1, 0, 0, 1}));
}

}  // namespace
}  // namespace kv::compute
