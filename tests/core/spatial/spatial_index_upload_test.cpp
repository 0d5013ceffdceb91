// The compute-device mirror of a large grid: the upload thread, its in-flight flag, and wide
// queries answered through the software device equal to a plain scan.
#include <gtest/gtest.h>

#include <algorithm>
#include <latch>
#include <random>
#include <set>
#include <system_error>

#include "compute/canvas/canvas_gpu_residency.h"
#include "core/geometry/affine_function.h"
#include "core/store/geometry_store.h"
#include "core/store/spatial_index_batch.h"
#include "core/store/spatial_index_upload.h"
#include "tests/core/spatial/spatial_test_drawing.h"

namespace kv {
namespace {

// 100,000 lines reaching over about two cells each: more than 262,144 rows.
const test::DrawingShape kLargeGrid{.entities = 100000, .maxReach = 2500.0};

// Boxes of 25 % to 90 % of the cells, the ones the device answers.
std::vector<Aabb2> wideBoxes(std::uint64_t seed, double side) {
  std::mt19937_64 random(seed);
  std::uniform_real_distribution<double> size(0.52 * side, 0.9 * side);
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  std::vector<Aabb2> boxes;
  for (int i = 0; i < 6; ++i) {
    const double w = size(random);
    const double h = size(random) * 0.5 + 0.5 * w;
    const double x = unit(random) * (side - w);
    const double y = unit(random) * (side - h);
    boxes.push_back({x, y, x + w, y + h});
  }
  return boxes;
}

std::shared_ptr<compute::CanvasGpuResidency> residencyOf(const GeometryStore& store) {
  return store.spatialBatch ? store.spatialBatch->residency.load() : nullptr;
}

void expectWideQueriesMatchScan(GeometryStore& store, std::uint64_t seed) {
  const std::vector<test::ScannedEntity> all = test::snapshotBounds(store);
  for (const Aabb2& box : wideBoxes(seed, kLargeGrid.side)) {
    SCOPED_TRACE(testing::Message()
                 << box.minX << " " << box.minY << " " << box.maxX << " " << box.maxY);
    ASSERT_EQ(store.entitiesInBounds(box), test::scan(all, box));
  }
}

// The software device answers wide views slower than the rows, so a build leaves it alone.
TEST(SpatialIndexUpload, BuildSkipsASoftwareDevice) {
  ASSERT_FALSE(compute::canvasResidencyPaysOff());
  GeometryStore store;
  test::fillDrawing(store, 20, kLargeGrid);
  store.entitiesInBounds({0, 0, 1, 1});
  ASSERT_GE(store.rowCount, 262144u);
  EXPECT_FALSE(canvasUploadInFlight());
  waitForCanvasUpload();
  EXPECT_FALSE(residencyOf(store));
  expectWideQueriesMatchScan(store, 19);
}

// Built on a device anyway, the mirror answers as the rows do.
TEST(SpatialIndexUpload, WideQueriesThroughTheDeviceMatchScan) {
  GeometryStore store;
  test::fillDrawing(store, 21, kLargeGrid);
  store.entitiesInBounds({0, 0, 1, 1});
  ASSERT_GE(store.rowCount, 262144u);
  ASSERT_TRUE(startCanvasUpload({store.spatialBatch, store.canvasEntries.size()}));
  waitForCanvasUpload();
  EXPECT_FALSE(canvasUploadInFlight());
  const auto residency = residencyOf(store);
  ASSERT_TRUE(residency);
  EXPECT_TRUE(residency->ready());
  EXPECT_TRUE(residency->softwareDevice());
  EXPECT_EQ(residency->cellCount(), store.rowCount);
  EXPECT_EQ(residency->slotCount(), store.canvasEntries.size());
  expectWideQueriesMatchScan(store, 22);

  // Edits are answered from the changed ids beside the device's candidates.
  std::mt19937_64 random(23);
  std::vector<std::uint64_t> ids(store.entityIds().begin(), store.entityIds().end());
  std::shuffle(ids.begin(), ids.end(), random);
  for (std::size_t i = 0; i < 400; ++i) {
    if (i % 2 == 0) {
      ASSERT_TRUE(store.eraseEntity(ids[i]));
    } else {
      ASSERT_TRUE(store.transformEntity(ids[i], Matrix3::translation({-30000, 12000})));
    }
  }
  EXPECT_EQ(residencyOf(store), residency);
  expectWideQueriesMatchScan(store, 24);
}

// A mirror that knows the rows of a single cell shows that wide queries take their candidates
// from the device: only that cell's entries (and the large ones) come back.
TEST(SpatialIndexUpload, WideQueriesUseTheMirror) {
  GeometryStore store;
  test::fillDrawing(store, 25, kLargeGrid);
  store.entitiesInBounds({0, 0, 1, 1});
  const auto& batch = *store.spatialBatch;
  const GeometryStore::CanvasRow probe = batch.rows[batch.rows.size() / 2];
  compute::CanvasGpuCellLists lists;
  std::set<std::uint64_t> expected;
  for (const auto& row : batch.rows) {
    if (row.cellX == probe.cellX && row.cellY == probe.cellY) {
      lists[0].push_back({row.cellX, row.cellY, row.entry, 0});
      expected.insert(store.canvasEntries[row.entry].id);
    }
  }
  for (const std::uint64_t large : store.largeEntries)
    expected.insert(store.canvasEntries[large].id);
  batch.residency.store(compute::CanvasGpuResidency::create(
      lists, static_cast<std::uint32_t>(store.canvasEntries.size())));

  // A box over 3/4 of the grid that holds the probe cell.
  const double side = kLargeGrid.side;
  const double cx = store.canvasExtent.minX + (probe.cellX + 0.5) * store.cellWidth;
  const double cy = store.canvasExtent.minY + (probe.cellY + 0.5) * store.cellHeight;
  const double minX = std::clamp(cx - 0.43 * side, 0.0, 0.14 * side);
  const double minY = std::clamp(cy - 0.43 * side, 0.0, 0.14 * side);
  const Aabb2 wide{minX, minY, minX + 0.86 * side, minY + 0.86 * side};
  const std::vector<test::ScannedEntity> all = test::snapshotBounds(store);
  const std::vector<std::uint64_t> full = test::scan(all, wide);
  const std::vector<std::uint64_t> got = store.entitiesInBounds(wide);
  EXPECT_LT(got.size(), full.size() / 4);
  EXPECT_FALSE(got.empty());
  for (const std::uint64_t id : got)
    EXPECT_TRUE(expected.contains(id)) << id;
  EXPECT_TRUE(std::includes(full.begin(), full.end(), got.begin(), got.end()));

  // Without a mirror the processor answers in full.
  batch.residency.store(nullptr);
  EXPECT_EQ(store.entitiesInBounds(wide), full);
}

TEST(SpatialIndexUpload, FailedThreadStartClearsTheInFlightFlag) {
  const CanvasUploadLauncher failing = [](std::function<void(std::stop_token)>) -> std::jthread {
    throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
  };
  EXPECT_THROW(startCanvasUpload({}, failing), std::system_error);
  EXPECT_FALSE(canvasUploadInFlight());

  // The next start uploads.
  GeometryStore store;
  test::fillDrawing(store, 26, {.entities = 2000, .side = 1000.0, .maxReach = 20.0});
  store.entitiesInBounds({0, 0, 1, 1});
  ASSERT_TRUE(store.spatialBatch);
  EXPECT_FALSE(residencyOf(store));  // a small grid is not mirrored by itself
  ASSERT_TRUE(startCanvasUpload({store.spatialBatch, store.canvasEntries.size()}));
  waitForCanvasUpload();
  EXPECT_FALSE(canvasUploadInFlight());
  const auto residency = residencyOf(store);
  ASSERT_TRUE(residency);
  EXPECT_EQ(residency->cellCount(), store.rowCount);
}

// While one upload is in flight another start is refused and its batch keeps no mirror; an
// upload whose batch is gone does nothing but clear the flag.
TEST(SpatialIndexUpload, OneUploadAtATime) {
  std::latch release(1);
  const CanvasUploadLauncher held = [&](std::function<void(std::stop_token)> body) {
    return std::jthread([&release, body = std::move(body)](std::stop_token stop) {
      release.wait();
      body(stop);
    });
  };
  ASSERT_TRUE(startCanvasUpload({}, held));
  EXPECT_TRUE(canvasUploadInFlight());
  EXPECT_FALSE(startCanvasUpload({}));

  GeometryStore store;
  test::fillDrawing(store, 27, kLargeGrid);
  store.entitiesInBounds({0, 0, 1, 1});
  ASSERT_GE(store.rowCount, 262144u);
  EXPECT_FALSE(startCanvasUpload({store.spatialBatch, store.canvasEntries.size()}));
  release.count_down();
  waitForCanvasUpload();
  EXPECT_FALSE(canvasUploadInFlight());
  EXPECT_FALSE(residencyOf(store));
}

}  // namespace
}  // namespace kv
