// The GPU scene of imported or native geometry, shared by a document and its copies: its
// prototypes, Morton-ordered instances under a box tree, the device mirror that culls and draws
// it, the statistics the import reports and the binding words; the mirror's interfaces and the
// view query.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "compute/gpu_scene_records.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"
#include "core/store/entity_style.h"

namespace kv {

class DwgSemanticStore;
struct DwgSemanticPrimitive;

namespace platform {
class ImageCanvas;
}

namespace compute {

class ComputeScheduler;

enum class DwgGpuSceneMode : std::uint8_t {
  Disabled = 0,  // no GPU scene
  Full = 1,      // every instance resident: the scene is ready to draw
  Streamed = 2,  // over the policy; the canvas keeps drawing from the semantic store
};

// The view query of one frame (48 bytes on the device).
struct DwgGpuSceneQuery {
  std::array<std::uint32_t, 2> centreTopology{};
  float centreResidualX = 0.0f;
  float centreResidualY = 0.0f;
  float halfWidth = 0.0f;
  float halfHeight = 0.0f;
  float tolerance = 0.0f;
  std::uint32_t zero = 0;
  float stepX = 0.0f;
  float stepY = 0.0f;
  std::array<std::uint32_t, 2> pad{};
};

// What the compositor hands the mirror for one frame: device-independent pixels but for the
// viewport, which is in pixels.
struct DwgSceneFrameParams {
  float zoom = 0.0f;  // pixels per drawing unit
  float centreX = 0.0f;
  float centreY = 0.0f;
  float scissorLeft = 0.0f;
  float scissorTop = 0.0f;
  float scissorRight = 0.0f;
  float scissorBottom = 0.0f;
  float dpiScaleX = 1.0f;
  float dpiScaleY = 1.0f;
  std::uint32_t viewportWidth = 0;
  std::uint32_t viewportHeight = 0;
  // Bit 0: only the edit target's group keeps its colour, the rest is drawn at 30 %.
  std::uint32_t editFlags = 0;
  std::uint32_t editPad = 0;
  std::uint32_t pad = 0;
  std::uint32_t editTargetGroupLow = 0;
  std::uint32_t editTargetGroupHigh = 0;
};

// A scene kept on the compute device.
class IDwgSceneDeviceMirror {
 public:
  virtual ~IDwgSceneDeviceMirror() = default;
  virtual bool isReady() const = 0;
  // What the scene holds on the device; 0 when not ready.
  virtual std::uint64_t deviceBytes() const = 0;
  virtual const char* name() const = 0;
  // 2 when every seed is resident with its exact geometry, 0 when not ready.
  virtual std::uint32_t residencyLevel() const = 0;
  virtual std::uint64_t instanceBufferBytes() const = 0;
  // Finds the instances whose bounds meet the query's box and leaves them on the device; false
  // when the device is busy, the mirror not ready or a half extent negative.
  virtual bool dispatchQuery(const DwgGpuSceneQuery& query) = 0;
};

// A mirror that can draw its scene straight into the window's target between two frames of
// the window's own drawing.
class IWinD3D11SceneMirror {
 public:
  virtual ~IWinD3D11SceneMirror() = default;
  virtual bool isDirectCompositor() const = 0;
  // Draws the prototypes whose state word is not 0 (low 32 bits 0x00RRGGBB, high 32 bits
  // 1 | 2 for reference content) into target; false, with nothing drawn, when the device is
  // busy or the frame cannot be drawn. The target's pending drawing is finished before the
  // call and its pixels are taken as changed after it.
  virtual bool drawFrame(platform::ImageCanvas& target, const DwgGpuSceneQuery& query,
                         const DwgSceneFrameParams& frame,
                         std::span<const std::uint64_t> prototypeStates) = 0;
};

// One prototype of the scene: the drawn fields of the primitive of its first leaf.
struct DwgGpuPrototypeSource {
  std::uint64_t entityId = 0;
  std::uint64_t primitiveIndex = 0;
  // 0 segment, 1 point, 2 polyline, 3 arc: the kinds the mirror draws.
  std::uint8_t kind = 0;
  // 1 for linework; only linework goes to the device.
  std::uint8_t lane = 0;
  EntityStyle style;
  Vec2 firstPoint;   // segment start, the point, or the arc centre
  Vec2 secondPoint;  // segment end
  std::vector<Vec2> points;
  bool closed = false;
  double radius = 0.0;
  double startAngle = 0.0;  // radians
  double endAngle = 0.0;
  Aabb2 localBounds;  // of the primitive in its own coordinates
  Vec2 centre;        // midpoint of the local bounds
};

// One placed instance of a prototype.
struct DwgGpuInstanceRecord {
  std::uint32_t prototypeIndex = 0;
  AffineFunction2D placement;
  Aabb2 worldBounds;  // empty until the metadata is known
  // The leaf's identifiers: source reference, entity index and instance key.
  std::uint64_t reference = 0;
  std::uint64_t entityIndex = 0;
  std::uint64_t instanceKey = 0;
  std::uint64_t reserved = 0;
  std::uint32_t mortonCode = 0;
};

inline constexpr std::uint32_t kNoSceneNode = 0xffffffffu;

// A node of the box tree over the Morton order, in pre-order; leaves hold one instance.
struct DwgGpuSceneNode {
  Aabb2 bounds;
  std::uint32_t left = kNoSceneNode;
  std::uint32_t right = kNoSceneNode;
  std::uint32_t instance = kNoSceneNode;  // kNoSceneNode for inner nodes
};

// Limits of one build.
struct DwgGpuScenePolicy {
  std::uint64_t maxLeaves = 0;
  std::uint64_t maxBytes = 0;
};

struct DwgGpuSceneStats {
  std::uint64_t storeLeaves = 0;
  std::uint64_t keptPrototypes = 0;
  std::uint64_t sceneVertices = 0;
  std::uint64_t instances = 0;
  std::uint64_t nodes = 0;
  std::uint64_t hostBytes = 0;
  std::uint64_t deviceBytes = 0;
  std::uint64_t residencyLevel = 0;
  std::uint64_t paintRecordBytes = 0;
  std::uint64_t fillLoops = 0;
  bool compiledOnGpu = false;
};

class DwgGpuSceneCache {
 public:
  // Walks the store's visible leaves once and returns the scene; never null, its mode tells
  // whether the scene is whole (full), over the policy (streamed) or refused (disabled).
  static std::shared_ptr<DwgGpuSceneCache> build(const DwgSemanticStore& store,
                                                 ComputeScheduler& scheduler,
                                                 const DwgGpuScenePolicy& policy);

  // Appends the prototype of source and its vertices (and level-of-detail copies) to scene;
  // false when the prototype cannot be made, which disables the whole scene.
  static bool buildPrototype(const DwgGpuPrototypeSource& source, GpuSceneInput& scene);
  // The vertices of a path kept for its level of detail, relative to first: both ends of every
  // change of coarse cell and the two ends of the path.
  static std::vector<std::uint32_t> collectLevelOfDetail(std::span<const SceneVertex> vertices,
                                                         std::uint64_t first, std::uint64_t count);

  // The query for a view box: the box's centre in the scene grid, its half extents and the
  // tolerance of the cull; all zero for an unordered box or a scene without a grid.
  DwgGpuSceneQuery makeQuery(const Aabb2& viewBox) const;

  std::vector<DwgGpuPrototypeSource> prototypes;
  std::vector<DwgGpuInstanceRecord> instances;
  std::vector<std::uint32_t> leafOrder;  // instance indices in Morton order
  std::vector<DwgGpuSceneNode> nodes;
  std::shared_ptr<IDwgSceneDeviceMirror> mirror;
  Vec2 sceneCentre;
  // The scene grid, relative to the centre, and its steps.
  Aabb2 gridBox;
  double stepX = 0.0;
  double stepY = 0.0;
  std::uint64_t centreTopology = 0;
  double centreResidualX = 0.0;
  double centreResidualY = 0.0;
  DwgGpuSceneMode mode = DwgGpuSceneMode::Disabled;
  DwgGpuSceneStats stats;
  std::vector<std::array<std::uint32_t, 4>> paintRecords;
  std::vector<Aabb2> fillBoxes;
  // The document change counter and block-tree revision a cache bound to an edit was made
  // for, and a third word; all 0 (not bound) after a build.
  std::array<std::uint64_t, 3> bindingWords{};
};

// The box of a primitive in its own coordinates: a segment's ends, the point, the polyline's
// vertices or an arc's full circle; empty for other kinds.
Aabb2 primitiveLocalBounds(const DwgSemanticPrimitive& primitive);

}  // namespace compute
}  // namespace kv
