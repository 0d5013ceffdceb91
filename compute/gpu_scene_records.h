// The flat, packed little-endian records of a GPU scene: fixed-point topology points, the scene
// and prototype grids, prototypes, vertices, seeds, metadata, paint records and clips. Their byte
// sizes are those of the device's structured buffers.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "core/geometry/aabb2.h"

namespace kv::compute {

// Grid cells per axis: 24 bits in x, 23 bits in y, packed as x | y << 24 into 47 bits.
inline constexpr std::uint32_t kTopologyMaxCellX = 16777215;
inline constexpr std::uint32_t kTopologyMaxCellY = 8388607;

// A grid cell as two words (x in bits 0-23 and the low 8 bits of y in 24-31; y >> 8 in the
// second) plus the float residual from the cell's point.
struct TopologyPoint {
  std::uint32_t word0 = 0;
  std::uint32_t word1 = 0;
  float residualX = 0.0f;
  float residualY = 0.0f;
};

std::uint64_t packTopology(std::uint32_t cellX, std::uint32_t cellY);
std::uint32_t topologyCellX(std::uint64_t topology);
std::uint32_t topologyCellY(std::uint64_t topology);
// The two device words of a 47-bit topology, and back.
std::array<std::uint32_t, 2> topologyWords(std::uint64_t topology);
std::uint64_t topologyFromWords(std::uint32_t word0, std::uint32_t word1);

// The quantisation frame of a scene: a world position p relative to the scene centre lies at
// cell origin + (p + offset) / step.
struct TopologyFrame {
  double stepX = 0.0;
  double stepY = 0.0;
  std::uint64_t originTopology = 0;
  double offsetX = 0.0;
  double offsetY = 0.0;
};

// One drawable primitive in its own local frame (24 fields of 4 bytes).
struct PrototypeMeta {
  std::uint32_t kind = 0;  // 0 point, 1 path, 2 analytic arc
  std::uint32_t vertexOffset = 0;
  std::uint32_t vertexCount = 0;
  std::uint32_t geometryFlags = 0;  // bit 0: closed path
  std::uint32_t color = 0;
  std::uint32_t layer = 0;
  std::uint32_t styleBits = 0;
  std::array<std::uint32_t, 2> topoReference{};
  float topoStepX = 0.0f;
  float topoStepY = 0.0f;
  float topoReferenceResidualX = 0.0f;
  float topoReferenceResidualY = 0.0f;
  std::array<std::uint32_t, 2> centerTopology{};
  float centerResidualX = 0.0f;
  float centerResidualY = 0.0f;
  float radius = 0.0f;
  float startRad = 0.0f;
  float endRad = 0.0f;
  float linetypeScale = 0.0f;
  std::uint32_t lodOffset = 0;
  std::uint32_t lodCount = 0;
  float lodMaxLocalError = 0.0f;
};

// A vertex in its prototype's grid.
struct SceneVertex {
  std::array<std::uint32_t, 2> topology{};
  float residualX = 0.0f;
  float residualY = 0.0f;
};

// One placed instance of a prototype.
struct SceneSeed {
  std::array<float, 4> localBounds{};  // min x, min y, max x, max y around the prototype centre
  std::array<std::uint32_t, 2> originTopology{};
  std::array<float, 2> originResidual{};
  std::array<float, 2> dx{};  // image of the local x axis
  std::array<float, 2> dy{};  // image of the local y axis
  std::uint32_t prototypeIndex = 0;
  std::uint32_t instanceIndex = 0;
  std::array<std::uint32_t, 2> groupKey{};
};

// The computed metadata of one seed.
struct SceneMeta {
  TopologyPoint lo;
  TopologyPoint hi;
  std::uint32_t mortonCode = 0;
  std::uint32_t prototypeIndex = 0;
  std::uint32_t instanceIndex = 0;
  std::uint32_t pad = 0;
};

// Records of one kind a scene may hold: their indices are 32-bit words on the device.
inline constexpr std::uint64_t kMaxSceneRecords = 0xffffffffull;
// Paint orders run from 1 to this, so that every order has its own depth below 1.
inline constexpr std::uint32_t kMaxPaintOrder = 0xfffffe;

// Order, kind (1 instance, 2 fill loop), index, count.
using PaintRecord = std::array<std::uint32_t, 4>;

// The persistent clip of one instance; all zero without a clip.
struct ClipMeta {
  std::uint32_t regionOffset = 0;
  std::uint32_t regionCount = 0;
  std::uint32_t flags = 0;  // bit 0: active
  std::uint32_t pad = 0;
};

struct ClipRegion {
  std::uint32_t vertexOffset = 0;
  std::uint32_t vertexCount = 0;  // 3 to 4096
  std::uint32_t flags = 0;        // bit 0: active, bit 1: inverted
  std::uint32_t pad = 0;
};

struct GpuSceneInput {
  std::vector<PrototypeMeta> prototypes;
  std::vector<SceneVertex> sceneVertices;  // prototype vertices, then level-of-detail copies
  std::vector<SceneSeed> seeds;
  std::vector<PaintRecord> paintRecords;
  std::vector<ClipMeta> instanceClips;  // none, or one per seed
  std::vector<ClipRegion> clipRegions;
  std::vector<TopologyPoint> clipVertices;  // in the scene grid
  double centerX = 0.0;
  double centerY = 0.0;
  Aabb2 boundsAroundCenter;
  Aabb2 gridBounds;
  TopologyFrame frame;
};

// An ordered box widened on each side by one grid step: max(1e-9, span / 16777215) in x and
// max(1e-9, span / 8388607) in y, 0.5 for an empty span. An unordered box comes back unchanged.
Aabb2 expandToGrid(const Aabb2& box);

}  // namespace kv::compute
