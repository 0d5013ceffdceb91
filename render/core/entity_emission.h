// One geometry-store entity turned into back-end primitives: its style, its geometry by kind with
// linetypes, mapped into frame coordinates and clipped by the plane and clip stacks.
#pragma once

#include <cstdint>
#include <string>

#include "core/clip/clip_stack.h"
#include "core/clip/clipping_plane_stack.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "render/core/render_backend.h"
#include "render/core/scene_render_types.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv {

class Document;

namespace ui {
class HatchSegmentCache;
}

namespace render {

// Texts drawn under the reference flag use the shipped Unicode font.
extern const std::string_view kReferenceTextFont;

// Everything but the first six fields may be null.
struct EntityEmission {
  const Document& drawing;
  std::uint64_t id = 0;
  const AffineFunction2D& placement;
  IRenderBackend& backend;
  const PrimitiveStyle& style;
  bool plotStyles = false;
  const SceneRenderOptions* options = nullptr;
  // The frame's visible rectangle in the entity's own coordinates: bounds rays and hatches.
  const Aabb2* viewBox = nullptr;
  ui::HatchSegmentCache* hatchCache = nullptr;
  std::uint64_t entityKey = 0;
  const ClipStack* clipStack = nullptr;
  const ClippingPlaneStack* planeStack = nullptr;
  // Replaces a text entity's own text (attribute values of block components).
  const std::string* textOverride = nullptr;
  // The entity's style resolved already; resolved here when null.
  const ResolvedEntityStyle* resolved = nullptr;
  // The height of the frame's view in drawing units, which sizes relative to the view (a point's
  // figure) take, and the drawing units a pixel of the target spans (0 when unknown).
  double viewHeight = 0.0;
  double pixelSize = 0.0;
};

void emitEntityPrimitives(const EntityEmission& emission);

}  // namespace render
}  // namespace kv
