// The view query of a GPU scene: the view centre in the scene grid, half extents and tolerance.
#include "compute/dwg_gpu_scene_cache.h"

#include <gtest/gtest.h>

#include "compute/gpu_scene_records.h"

namespace kv::compute {
namespace {

// Sets just the fields that makeQuery is tested on. The grid box is stored relative to the scene
// centre: {0, 0, 1000, 500} gives centre (500, 250), a box from (-500, -250) to (500, 250) and an
// x step of 1000 / 16777215.
DwgGpuSceneCache sceneOver(const Aabb2& box) {
  DwgGpuSceneCache cache;
  cache.sceneCentre = {(box.minX + box.maxX) / 2, (box.minY + box.maxY) / 2};
  cache.gridBox = {box.minX - cache.sceneCentre.x, box.minY - cache.sceneCentre.y,
                   box.maxX - cache.sceneCentre.x, box.maxY - cache.sceneCentre.y};
  cache.stepX = (box.maxX - box.minX) / kTopologyMaxCellX;
  cache.stepY = (box.maxY - box.minY) / kTopologyMaxCellY;
  return cache;
}

TEST(DwgGpuSceneQuery, KeysTheViewCentreInTheSceneGrid) {
  const DwgGpuSceneCache cache = sceneOver({0, 0, 1000, 500});
  const DwgGpuSceneQuery query = cache.makeQuery({100, 50, 300, 250});
  const std::uint64_t topology =
      topologyFromWords(query.centreTopology[0], query.centreTopology[1]);
  // The centre (200, 150) lies 700 and 400 from the grid's low corner (-500, -250).
  const double x = topologyCellX(topology) * cache.stepX - 500.0 + query.centreResidualX;
  const double y = topologyCellY(topology) * cache.stepY - 250.0 + query.centreResidualY;
  // The cell times the step, plus the low corner and the residual, leads back to a position
  // relative to the scene centre: -300 and -100. The residual carries what the cell rounds away.
  EXPECT_NEAR(x, 200.0 - 500.0, 1e-6);
  EXPECT_NEAR(y, 150.0 - 250.0, 1e-6);
  EXPECT_EQ(query.halfWidth, 100.0f);
  EXPECT_EQ(query.halfHeight, 100.0f);
  EXPECT_FLOAT_EQ(query.tolerance, 2e-5f);
  EXPECT_FLOAT_EQ(query.stepX, static_cast<float>(cache.stepX));
}

TEST(DwgGpuSceneQuery, DegenerateBoxesAndScenesWithoutAGrid) {
  const DwgGpuSceneCache cache = sceneOver({0, 0, 1000, 500});
  // A box without width is still a valid view, so it keeps a tolerance of at least 1e-6.
  const DwgGpuSceneQuery thin = cache.makeQuery({10, 10, 10, 20});
  EXPECT_EQ(thin.halfWidth, 0.0f);
  EXPECT_GE(thin.tolerance, 1e-6f);
  // An empty box has its bounds out of order. It yields zeros and not negative extents, and the
  // zero tolerance tells it apart from the thin view above.
  const DwgGpuSceneQuery unordered = cache.makeQuery(Aabb2::empty());
  EXPECT_EQ(unordered.halfHeight, 0.0f);
  EXPECT_EQ(unordered.tolerance, 0.0f);
  // A default cache has no grid steps, so even a valid box gives a zero tolerance.
  const DwgGpuSceneQuery noGrid = DwgGpuSceneCache{}.makeQuery({0, 0, 1, 1});
  EXPECT_EQ(noGrid.tolerance, 0.0f);
}

}  // namespace
}  // namespace kv::compute
