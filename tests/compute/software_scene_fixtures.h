// Small GPU scenes for the software back end's tests: a scene grid over a fixed box, seeds placed
// at world points as the scene cache places them, and one prototype of each kind.
#pragma once

#include <gtest/gtest.h>

#include <future>
#include <memory>
#include <thread>
#include <vector>

#include "compute/dwg_gpu_scene_cache.h"
#include "compute/gpu_scene_records.h"
#include "compute/shared_compute_device.h"
#include "core/geometry/spatial_grid_keyer.h"

namespace kv::compute::test {

// The scene grid of the fixtures: 2000 by 1000 units around the origin.
inline const Aabb2 kFixtureGrid{-1000.0, -500.0, 1000.0, 500.0};

inline TopologyPoint sceneKey(Vec2 p) {
  const SpatialGridKey key = SpatialGridKeyer(kFixtureGrid).key(p);
  const auto words = topologyWords(key.key);
  return {words[0], words[1], static_cast<float>(key.residualX), static_cast<float>(key.residualY)};
}

inline TopologyFrame fixtureFrame() {
  const SpatialGridKeyer keyer(kFixtureGrid);
  const SpatialGridKey origin = keyer.key({0.0, 0.0});
  TopologyFrame frame;
  frame.stepX = keyer.spanX / kTopologyMaxCellX;
  frame.stepY = keyer.spanY / kTopologyMaxCellY;
  frame.originTopology = origin.key;
  frame.offsetX = origin.residualX;
  frame.offsetY = origin.residualY;
  return frame;
}

// A cache that answers view queries over the fixture grid.
inline DwgGpuSceneCache fixtureQueries() {
  DwgGpuSceneCache cache;
  cache.gridBox = kFixtureGrid;
  cache.stepX = fixtureFrame().stepX;
  cache.stepY = fixtureFrame().stepY;
  return cache;
}

// A prototype grid of one unit around the prototype centre, with vertices keyed in it.
struct PrototypeGrid {
  SpatialGridKeyer keyer{Aabb2{-64.0, -64.0, 64.0, 64.0}};
  SceneVertex vertex(Vec2 local) const {
    const SpatialGridKey key = keyer.key(local);
    const auto words = topologyWords(key.key);
    return {
        {words[0], words[1]}, static_cast<float>(key.residualX), static_cast<float>(key.residualY)};
  }
  void stamp(PrototypeMeta& p) const {
    const SceneVertex origin = vertex({0.0, 0.0});
    p.topoReference = origin.topology;
    p.topoReferenceResidualX = origin.residualX;
    p.topoReferenceResidualY = origin.residualY;
    p.topoStepX = static_cast<float>(keyer.spanX / kTopologyMaxCellX);
    p.topoStepY = static_cast<float>(keyer.spanY / kTopologyMaxCellY);
  }
};

// A path prototype through the given local points, appended with its vertices.
inline std::uint32_t addPath(GpuSceneInput& scene, const std::vector<Vec2>& points,
                             bool closed = false) {
  PrototypeGrid grid;
  PrototypeMeta p;
  p.kind = 1;
  p.vertexOffset = static_cast<std::uint32_t>(scene.sceneVertices.size());
  p.vertexCount = static_cast<std::uint32_t>(points.size());
  p.geometryFlags = closed ? 1u : 0u;
  grid.stamp(p);
  for (const Vec2& point : points)
    scene.sceneVertices.push_back(grid.vertex(point));
  scene.prototypes.push_back(p);
  return static_cast<std::uint32_t>(scene.prototypes.size() - 1);
}

inline std::uint32_t addArc(GpuSceneInput& scene, double radius, double start, double end) {
  PrototypeGrid grid;
  PrototypeMeta p;
  p.kind = 2;
  grid.stamp(p);
  const SceneVertex centre = grid.vertex({0.0, 0.0});
  p.centerTopology = centre.topology;
  p.centerResidualX = centre.residualX;
  p.centerResidualY = centre.residualY;
  p.radius = static_cast<float>(radius);
  p.startRad = static_cast<float>(start);
  p.endRad = static_cast<float>(end);
  scene.prototypes.push_back(p);
  return static_cast<std::uint32_t>(scene.prototypes.size() - 1);
}

// An instance of prototype at world point at, its local box halfSize around the centre.
inline void addSeed(GpuSceneInput& scene, std::uint32_t prototype, Vec2 at, float halfSize = 1.0f,
                    float scale = 1.0f) {
  SceneSeed seed;
  seed.localBounds = {-halfSize, -halfSize, halfSize, halfSize};
  const TopologyPoint origin = sceneKey(at);
  seed.originTopology = {origin.word0, origin.word1};
  seed.originResidual = {origin.residualX, origin.residualY};
  seed.dx = {scale, 0.0f};
  seed.dy = {0.0f, scale};
  seed.prototypeIndex = prototype;
  seed.instanceIndex = static_cast<std::uint32_t>(scene.seeds.size());
  scene.seeds.push_back(seed);
  scene.frame = fixtureFrame();
}

// Holds the shared device lock on another thread until released.
class LockHolder {
 public:
  LockHolder() {
    std::promise<void> taken;
    std::future<void> ready = taken.get_future();
    thread_ = std::thread([this, &taken] {
      std::shared_ptr<SharedComputeDevice> device;
      ASSERT_TRUE(acquireSharedD3D11Device(device));
      const std::unique_lock lock = device->tryLock();
      ASSERT_TRUE(lock.owns_lock());
      taken.set_value();
      release_.get_future().wait();
    });
    ready.wait();
  }
  ~LockHolder() {
    release_.set_value();
    thread_.join();
  }

 private:
  std::promise<void> release_;
  std::thread thread_;
};

}  // namespace kv::compute::test
