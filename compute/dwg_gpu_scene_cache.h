// The GPU scene of imported or native geometry, shared by a document and its copies: what the
// window's compositor reads of it (its mode, one record per prototype, the device mirror that
// draws it, the binding words), the device mirror's interfaces and the view query.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"
#include "core/store/entity_style.h"

namespace kv {

namespace platform {
class ImageCanvas;
}

namespace compute {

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

// One prototype of the scene, as decoded from its first leaf.
struct DwgGpuPrototypeSource {
  std::uint64_t entityId = 0;
  std::uint64_t primitiveIndex = 0;
  // 0 segment, 1 point, 2 polyline, 3 arc: the kinds the mirror draws.
  std::uint8_t kind = 0;
  // 1 for linework; only linework goes to the device.
  std::uint8_t lane = 0;
  EntityStyle style;
};

class DwgGpuSceneCache {
 public:
  // The query for a view box: the box's centre in the scene grid, its half extents and the
  // tolerance of the cull; all zero for an unordered box or a scene without a grid.
  DwgGpuSceneQuery makeQuery(const Aabb2& viewBox) const;

  std::vector<DwgGpuPrototypeSource> prototypes;
  std::shared_ptr<IDwgSceneDeviceMirror> mirror;
  Vec2 sceneCentre;
  // The scene grid, relative to the centre, and its steps.
  Aabb2 gridBox;
  double stepX = 0.0;
  double stepY = 0.0;
  DwgGpuSceneMode mode = DwgGpuSceneMode::Disabled;
  // The document change counter and block-tree revision a cache bound to an edit was made
  // for, and a third word; all 0 (not bound) after a build.
  std::array<std::uint64_t, 3> bindingWords{};
};

}  // namespace compute
}  // namespace kv
