// One distinct primitive of an imported drawing as a prototype of the GPU scene: its record and
// vertices in a fixed-point grid of its own extent, and the coarse level of detail of long paths.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <limits>

#include "compute/dwg_gpu_scene_cache.h"
#include "core/geometry/spatial_grid_keyer.h"
#include "core/simd/simd_levels.h"
#include "dwg/dwg_semantic_primitive.h"

namespace kv::compute {
namespace {

// Polylines are keyed this many vertices at a time on the stack.
constexpr std::size_t kKeyBatch = 128;
// The vector keyer pays off from this many vertices of a batch.
constexpr std::size_t kMinVectorBatch = 8;
// Paths shorter than this draw whole at every zoom.
constexpr std::uint32_t kMinLodVertices = 64;
// Bits of a grid cell below the coarse cell of the level of detail.
constexpr std::uint32_t kCoarseCellShift = 12;
// The largest error of the level of detail in grid steps: a coarse cell and one step.
constexpr double kLodErrorSteps = 4097.0;

// Splits the 64-bit grid key into two 32-bit words and narrows the residuals to float. The cell
// carries the coarse position, so the float has to hold only the small rest.
SceneVertex sceneVertexOf(const SpatialGridKey& key) {
  const auto words = topologyWords(key.key);
  return {
      {words[0], words[1]}, static_cast<float>(key.residualX), static_cast<float>(key.residualY)};
}

// Appends one scene vertex per source point, in path order, taking the points relative to the
// centre because the keyer's grid is laid around it. The batches reuse two stack arrays: 300
// points go as 128, 128 and 44.
void keyPolyline(const SpatialGridKeyer& keyer, const DwgGpuPrototypeSource& source,
                 std::vector<SceneVertex>& out) {
  const bool vector = spatialSimdEnabled() && mathSimdLevel() == 1;
  std::array<Vec2, kKeyBatch> local;
  std::array<SpatialGridKey, kKeyBatch> keys;
  for (std::size_t first = 0; first < source.points.size(); first += kKeyBatch) {
    const std::size_t n = std::min(kKeyBatch, source.points.size() - first);
    for (std::size_t i = 0; i < n; ++i)
      local[i] = source.points[first + i] - source.centre;
    // A short batch is keyed point by point even when the vector keyer is on: with 133 points the
    // last 5 go this way.
    if (vector && n >= kMinVectorBatch) {
      SpatialGridKeyer::keyBatch(keyer, std::span(local.data(), n), std::span(keys.data(), n));
    } else {
      for (std::size_t i = 0; i < n; ++i)
        keys[i] = keyer.key(local[i]);
    }
    for (std::size_t i = 0; i < n; ++i)
      out.push_back(sceneVertexOf(keys[i]));
  }
}

// e as an f32 no smaller than e; 0 when there is none.
float roundedUpError(double e) {
  float f = static_cast<float>(e);
  // The cast rounds to the nearest float, which may lie below e; one step up restores the bound.
  if (static_cast<double>(f) < e) f = std::nextafter(f, std::numeric_limits<float>::infinity());
  if (!std::isfinite(f) || static_cast<double>(f) < e) return 0.0f;
  return f;
}

// Adds a thinned copy of a long path behind the scene's vertices and records its range and error
// in meta. It reads the path back from scene.sceneVertices, so the full vertices must be appended
// and vertexCount set before the call. On each early return meta keeps its level-of-detail fields
// as they were and the path has only its full form.
void addLevelOfDetail(const SpatialGridKeyer& keyer, PrototypeMeta& meta, GpuSceneInput& scene) {
  if (meta.kind != 1 || meta.vertexCount < kMinLodVertices) return;
  const std::vector<std::uint32_t> kept = DwgGpuSceneCache::collectLevelOfDetail(
      scene.sceneVertices, meta.vertexOffset, meta.vertexCount);
  // The copy must be less than half the path: of 100 vertices, 49 kept ones are accepted and 50
  // are not.
  if (kept.size() < 2 || kept.size() * 2 >= meta.vertexCount) return;
  if (scene.sceneVertices.size() + kept.size() > kMaxSceneRecords) return;
  const double stepX = keyer.spanX / kGridCellMaxX;
  const double stepY = keyer.spanY / kGridCellMaxY;
  // The larger of the two steps bounds the error on both axes; steps of 0.001 and 0.0005 give
  // 4.097.
  const double e = kLodErrorSteps * std::max(std::fabs(stepX), std::fabs(stepY));
  if (!std::isfinite(e) || !(e > 0.0)) return;
  const float error = roundedUpError(e);
  if (error == 0.0f) return;
  // The offset has to be read before the loop below makes the array grow.
  meta.lodOffset = static_cast<std::uint32_t>(scene.sceneVertices.size());
  meta.lodCount = static_cast<std::uint32_t>(kept.size());
  meta.lodMaxLocalError = error;
  for (const std::uint32_t index : kept)
    scene.sceneVertices.push_back(scene.sceneVertices[std::size_t{meta.vertexOffset} + index]);
}

}  // namespace

// The arc's box covers the full circle whatever its angles, so it can be larger than the drawn
// arc. A polyline without points leaves the box empty, and the scene builder skips leaves with
// such a box.
Aabb2 primitiveLocalBounds(const DwgSemanticPrimitive& primitive) {
  Aabb2 box;
  switch (primitive.kind) {
    case DwgPrimitiveKind::Segment:
      box.expand(primitive.firstPoint);
      box.expand(primitive.secondPoint);
      break;
    case DwgPrimitiveKind::Point:
      box.expand(primitive.firstPoint);
      break;
    case DwgPrimitiveKind::Polyline:
      for (const Vec2& p : primitive.points)
        box.expand(p);
      break;
    case DwgPrimitiveKind::Arc: {
      const Vec2 c = primitive.firstPoint;
      const double r = primitive.radius;
      box.expand({c.x - r, c.y - r});
      box.expand({c.x + r, c.y + r});
      break;
    }
    default:
      break;
  }
  return box;
}

std::vector<std::uint32_t> DwgGpuSceneCache::collectLevelOfDetail(
    std::span<const SceneVertex> vertices, std::uint64_t first, std::uint64_t count) {
  std::vector<std::uint32_t> kept;
  // Subtracting first from the size, once first is known to be in range, avoids an overflow of
  // first + count. A bad range gives an empty list, which addLevelOfDetail treats as no level of
  // detail.
  if (count == 0 || count > kMaxSceneRecords || first > vertices.size() ||
      count > vertices.size() - first) {
    return kept;
  }
  kept.reserve(std::min<std::uint64_t>(count, 4096));
  const auto coarse = [&](std::uint64_t i) {
    const std::uint64_t t =
        topologyFromWords(vertices[first + i].topology[0], vertices[first + i].topology[1]);
    return std::pair{topologyCellX(t) >> kCoarseCellShift, topologyCellY(t) >> kCoarseCellShift};
  };
  // Indices arrive in ascending order, so comparing with the last one is enough to keep duplicates
  // out.
  const auto take = [&](std::uint32_t i) {
    if (kept.empty() || kept.back() != i) kept.push_back(i);
  };
  // For six vertices in coarse cells A A A A B B, this takes 0, the change at 4 takes 3 and 4, and
  // the end takes 5; vertices 1 and 2 are dropped.
  take(0);
  for (std::uint64_t i = 1; i < count; ++i) {
    if (coarse(i) == coarse(i - 1)) continue;
    if (i > 1) take(static_cast<std::uint32_t>(i - 1));
    take(static_cast<std::uint32_t>(i));
  }
  take(static_cast<std::uint32_t>(count - 1));
  return kept;
}

// Keys the primitive in a grid of its own around its centre. New vertices are gathered in added
// first and every refusal comes before the scene is changed, so a false return leaves scene as it
// was.
bool DwgGpuSceneCache::buildPrototype(const DwgGpuPrototypeSource& source, GpuSceneInput& scene) {
  if (scene.prototypes.size() >= kMaxSceneRecords) return false;
  PrototypeMeta meta;
  meta.color = source.style.color;
  meta.layer = static_cast<std::uint32_t>(source.style.layerId);
  // The linetype code goes through 16 bits before the shift, so a negative code such as -1 fills
  // only the upper half: 0xFFFF0000.
  meta.styleBits = (std::uint32_t{static_cast<std::uint16_t>(source.style.linetypeCode)} << 16) |
                   source.style.flags;
  std::memcpy(&meta.linetypeScale, &source.style.linetypeScale, sizeof(float));
  meta.geometryFlags = source.closed ? 1u : 0u;
  // Level-of-detail copies also live in this array: after a path of 100 vertices at 0 with 40
  // copies, the next prototype starts at 140.
  meta.vertexOffset = static_cast<std::uint32_t>(scene.sceneVertices.size());

  const Aabb2 localBox{
      source.localBounds.minX - source.centre.x, source.localBounds.minY - source.centre.y,
      source.localBounds.maxX - source.centre.x, source.localBounds.maxY - source.centre.y};
  const SpatialGridKeyer keyer(expandToGrid(localBox));
  if (!keyer.valid) return false;
  meta.topoStepX = static_cast<float>(keyer.spanX / kGridCellMaxX);
  meta.topoStepY = static_cast<float>(keyer.spanY / kGridCellMaxY);
  // The local origin, which is the primitive's centre, is keyed in the same grid as the reference
  // for the vertices.
  const SceneVertex reference = sceneVertexOf(keyer.key({0.0, 0.0}));
  meta.topoReference = reference.topology;
  meta.topoReferenceResidualX = reference.residualX;
  meta.topoReferenceResidualY = reference.residualY;

  std::vector<SceneVertex> added;
  switch (source.kind) {
    case 0:
      // The kinds are renumbered: segments and polylines both become 1, points 0 and arcs 2. A
      // segment is thus a path of two vertices.
      meta.kind = 1;
      added.push_back(sceneVertexOf(keyer.key(source.firstPoint - source.centre)));
      added.push_back(sceneVertexOf(keyer.key(source.secondPoint - source.centre)));
      break;
    case 1:
      meta.kind = 0;
      added.push_back(sceneVertexOf(keyer.key(source.firstPoint - source.centre)));
      break;
    case 2:
      meta.kind = 1;
      added.reserve(source.points.size());
      keyPolyline(keyer, source, added);
      break;
    case 3: {
      // An arc adds no vertices, so its vertexCount is 0; its centre is keyed into the record and
      // its radius and angles are stored beside it.
      meta.kind = 2;
      const SceneVertex centre = sceneVertexOf(keyer.key(source.firstPoint - source.centre));
      meta.centerTopology = centre.topology;
      meta.centerResidualX = centre.residualX;
      meta.centerResidualY = centre.residualY;
      meta.radius = static_cast<float>(source.radius);
      meta.startRad = static_cast<float>(source.startAngle);
      meta.endRad = static_cast<float>(source.endAngle);
      break;
    }
    default:
      return false;
  }
  if (scene.sceneVertices.size() + added.size() >= kMaxSceneRecords) return false;
  scene.sceneVertices.insert(scene.sceneVertices.end(), added.begin(), added.end());
  meta.vertexCount = static_cast<std::uint32_t>(added.size());
  addLevelOfDetail(keyer, meta, scene);
  scene.prototypes.push_back(meta);
  return true;
}

}  // namespace kv::compute
