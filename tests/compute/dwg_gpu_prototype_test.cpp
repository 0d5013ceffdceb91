// Prototypes of the GPU scene: their grids, vertices, level of detail and local bounds.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>

#include "compute/dwg_gpu_scene_cache.h"
#include "core/geometry/spatial_grid_keyer.h"
#include "dwg/dwg_semantic_primitive.h"

namespace kv::compute {
namespace {

// The centre comes from the given bounds and not from the points, so a test can place its points
// in a small part of a much larger box.
DwgGpuPrototypeSource polylineSource(std::vector<Vec2> points, Aabb2 bounds) {
  DwgGpuPrototypeSource source;
  source.kind = 2;
  source.points = std::move(points);
  source.localBounds = bounds;
  source.centre = {(bounds.minX + bounds.maxX) / 2, (bounds.minY + bounds.maxY) / 2};
  return source;
}

// Unpacks the cell pair and leaves the residuals out, so two vertices within the same cell compare
// equal.
std::pair<std::uint32_t, std::uint32_t> cells(const SceneVertex& v) {
  const std::uint64_t t = topologyFromWords(v.topology[0], v.topology[1]);
  return {topologyCellX(t), topologyCellY(t)};
}

TEST(DwgGpuPrototype, FlatBoxesWidenByHalfAUnit) {
  DwgGpuPrototypeSource line;
  line.kind = 0;
  line.firstPoint = {0, 0};
  line.secondPoint = {10, 0};
  line.localBounds = {0, 0, 10, 0};
  line.centre = {5, 0};
  GpuSceneInput scene;
  ASSERT_TRUE(DwgGpuSceneCache::buildPrototype(line, scene));
  ASSERT_EQ(scene.prototypes.size(), 1u);
  const PrototypeMeta& p = scene.prototypes[0];
  // Sources and prototypes number their kinds differently: source kind 0 becomes 1 here, source
  // kind 1 becomes 0 below, and source kind 3 becomes 2 in the last test.
  EXPECT_EQ(p.kind, 1u);
  EXPECT_EQ(p.vertexCount, 2u);
  EXPECT_EQ(p.lodCount, 0u);
  // The flat box has no height, so it is widened by 0.5 on each side to 1 unit, which is then
  // divided into 8388607 steps.
  EXPECT_EQ(p.topoStepY, static_cast<float>(1.0 / 8388607));

  DwgGpuPrototypeSource point;
  point.kind = 1;
  point.firstPoint = {3, 4};
  point.localBounds = {3, 4, 3, 4};
  point.centre = {3, 4};
  // Building into the same scene appends: the line took vertices 0 and 1, so the point is vertex 2
  // and prototype 1.
  ASSERT_TRUE(DwgGpuSceneCache::buildPrototype(point, scene));
  EXPECT_EQ(scene.prototypes[1].kind, 0u);
  // The point's box grows to 1 by 1 with the point in its middle. Half of 16777215 steps is
  // 8388607.5 and half of 8388607 is 4194303.5; both round up.
  EXPECT_EQ(cells(scene.sceneVertices[2]),
            (std::pair<std::uint32_t, std::uint32_t>{8388608, 4194304}));
  // The vertex at the centre has the reference cells and residuals.
  EXPECT_EQ(scene.sceneVertices[2].topology, scene.prototypes[1].topoReference);
}

TEST(DwgGpuPrototype, LevelOfDetailKeepsCoarseCellChanges) {
  // 100 vertices near the middle of a box of 4096: one coarse cell is one unit wide.
  std::vector<Vec2> still;
  // x runs from 2048.1 to 2048.199 and y alternates between 1024.1 and 1024.101, so the path never
  // leaves its coarse cell and the first and last vertices are all that remain.
  for (int i = 0; i < 100; ++i)
    still.push_back({2048.1 + i * 0.001, 1024.1 + (i % 2) * 0.001});
  GpuSceneInput scene;
  ASSERT_TRUE(DwgGpuSceneCache::buildPrototype(polylineSource(still, {0, 0, 4096, 2048}), scene));
  const PrototypeMeta& p = scene.prototypes[0];
  EXPECT_EQ(DwgGpuSceneCache::collectLevelOfDetail(scene.sceneVertices, 0, 100),
            (std::vector<std::uint32_t>{0, 99}));
  EXPECT_EQ(p.lodCount, 2u);
  // The reduced vertices are copied behind the 100 full ones, so entry 100 repeats vertex 0 and
  // entry 101 repeats vertex 99.
  EXPECT_EQ(p.lodOffset, 100u);
  const double step = std::max(4096.0 / kTopologyMaxCellX, 2048.0 / kTopologyMaxCellY);
  // A coarse cell spans 4096 fine ones, and the error must cover it plus one more step: 4097 *
  // 4096 / 16777215 is just over one unit.
  EXPECT_GE(static_cast<double>(p.lodMaxLocalError), 4097 * step);
  EXPECT_EQ(scene.sceneVertices[101].topology, scene.sceneVertices[99].topology);

  // A vertex in every coarse cell along the diagonal keeps all 100: no level of detail.
  std::vector<Vec2> moving;
  for (int i = 0; i < 100; ++i)
    moving.push_back({i * 40.0, i * 20.0});
  GpuSceneInput busy;
  ASSERT_TRUE(DwgGpuSceneCache::buildPrototype(polylineSource(moving, {0, 0, 3960, 1980}), busy));
  // The function still returns all 100 indices. buildPrototype sees no saving in them and appends
  // nothing, so the vertex array keeps its size.
  EXPECT_EQ(DwgGpuSceneCache::collectLevelOfDetail(busy.sceneVertices, 0, 100).size(), 100u);
  EXPECT_EQ(busy.prototypes[0].lodCount, 0u);
  EXPECT_EQ(busy.sceneVertices.size(), 100u);

  // 63 vertices are drawn whole however few cells they cross.
  GpuSceneInput shortPath;
  // The same path that shrank to two vertices above, cut to 63, so the count alone keeps it from
  // being reduced.
  still.resize(63);
  ASSERT_TRUE(
      DwgGpuSceneCache::buildPrototype(polylineSource(still, {0, 0, 4096, 2048}), shortPath));
  EXPECT_EQ(shortPath.prototypes[0].lodCount, 0u);

  // Ranges outside the vertices give nothing.
  EXPECT_TRUE(DwgGpuSceneCache::collectLevelOfDetail(scene.sceneVertices, 90, 100).empty());
  EXPECT_TRUE(DwgGpuSceneCache::collectLevelOfDetail(scene.sceneVertices, 0, 0).empty());
}

TEST(DwgGpuPrototype, LongPolylinesKeyAsTheScalarKeyerDoes) {
  std::mt19937 random(11);
  std::uniform_real_distribution<double> coordinate(-500.0, 500.0);
  std::vector<Vec2> points;
  for (int i = 0; i < 300; ++i)
    points.push_back({coordinate(random), coordinate(random)});
  // One vertex without a usable x among 300 others, whose keys must not be disturbed by it.
  points[17] = {std::nan(""), 1.0};
  Aabb2 bounds;
  for (const Vec2& p : points)
    bounds.expand(p);
  const DwgGpuPrototypeSource source = polylineSource(points, bounds);
  GpuSceneInput scene;
  ASSERT_TRUE(DwgGpuSceneCache::buildPrototype(source, scene));
  // The keyer needs the same box that buildPrototype uses, relative to the centre and widened to
  // the grid. A box that differs in either way would shift the cells and fail the exact
  // comparison.
  const Aabb2 local{bounds.minX - source.centre.x, bounds.minY - source.centre.y,
                    bounds.maxX - source.centre.x, bounds.maxY - source.centre.y};
  const SpatialGridKeyer keyer(expandToGrid(local));
  for (std::size_t i = 0; i < points.size(); ++i) {
    const SpatialGridKey key = keyer.key(points[i] - source.centre);
    const SceneVertex& v = scene.sceneVertices[i];
    EXPECT_EQ(topologyFromWords(v.topology[0], v.topology[1]), key.key) << i;
    // Compared after narrowing to float, as the vertex stores it. NaN never equals itself, so this
    // also requires a residual that is a number for vertex 17.
    EXPECT_EQ(v.residualX, static_cast<float>(key.residualX)) << i;
  }
  // A NaN coordinate sends the vertex to cell (0, 0), although its y of 1.0 is valid.
  EXPECT_EQ(scene.sceneVertices[17].topology, (std::array<std::uint32_t, 2>{0, 0}));
}

TEST(DwgGpuPrototype, ArcsAndCirclesShareTheFullCircleBox) {
  DwgSemanticPrimitive circle;
  circle.kind = DwgPrimitiveKind::Arc;
  circle.firstPoint = {10, 20};
  circle.radius = 5;
  circle.endAngle = 2 * std::numbers::pi;
  DwgSemanticPrimitive arc;
  arc.kind = DwgPrimitiveKind::Arc;
  arc.firstPoint = {10, 20};
  arc.radius = 5;
  arc.startAngle = 0.2;
  arc.endAngle = 0.9;
  // The box is the centre plus and minus the radius, 10 - 5 = 5 and 20 + 5 = 25. The angles play
  // no part, so the short arc from 0.2 to 0.9 gets the same box as the full circle.
  const Aabb2 a = primitiveLocalBounds(circle);
  const Aabb2 b = primitiveLocalBounds(arc);
  EXPECT_EQ(a.minX, 5);
  EXPECT_EQ(a.maxY, 25);
  EXPECT_TRUE(a.minX == b.minX && a.minY == b.minY && a.maxX == b.maxX && a.maxY == b.maxY);
  DwgSemanticPrimitive text;
  text.kind = DwgPrimitiveKind::Text;
  EXPECT_FALSE(primitiveLocalBounds(text).isValid());

  DwgGpuPrototypeSource source;
  source.kind = 3;
  source.firstPoint = {10, 20};
  source.radius = 5;
  source.localBounds = a;
  source.centre = {10, 20};
  GpuSceneInput scene;
  ASSERT_TRUE(DwgGpuSceneCache::buildPrototype(source, scene));
  EXPECT_EQ(scene.prototypes[0].kind, 2u);
  // Drawn from its radius, so it adds no vertices to the scene.
  EXPECT_EQ(scene.prototypes[0].vertexCount, 0u);
  EXPECT_EQ(scene.prototypes[0].radius, 5.0f);
  source.kind = 5;
  // A source kind that has no prototype is refused through the return value.
  EXPECT_FALSE(DwgGpuSceneCache::buildPrototype(source, scene));
}

}  // namespace
}  // namespace kv::compute
