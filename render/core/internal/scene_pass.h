// The state of one render call that the recursive walk carries down.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <utility>
#include <vector>

#include "core/clip/clip_stack.h"
#include "core/clip/clipping_plane_stack.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "render/core/internal/resolved_style_memo.h"
#include "render/core/reference_content_box.h"
#include "render/core/render_backend.h"
#include "render/core/scene_render_types.h"

namespace kv {

class Document;
class SelectionProbe;
class XrefRegistry;

namespace render {

struct ScenePass {
  const FrameInfo& frame;
  IRenderBackend& backend;
  const SceneRenderOptions& options;
  SceneRenderStats& stats;
  // Source ids (references) or keys (legacy links) on the way down.
  std::vector<std::uint64_t> path;
  std::uint64_t cellsExpanded = 0;
  // Content boxes by drawing and depth met in this call, nested placements included.
  ReferenceContentBoxes contentBoxes;
  ResolvedStyleMemo styles;

  // The budget check shared by every drawn visit: false for a visit an earlier slice drew;
  // throws SceneYield when this slice is used up.
  bool admitVisit();
};

// What the entity, component and leaf visits need of the drawing being walked.
struct NativeVisit {
  const Document& drawing;
  const AffineFunction2D& placement;
  const ClipStack* clipStack = nullptr;
  const ClippingPlaneStack* planeStack = nullptr;
  std::optional<std::uint32_t> paperLayer;
  bool nested = false;
  // The drawing's own coordinates.
  const Aabb2& localView;
  // Highlighted ids of the top-level drawing; null when nothing here can be selected.
  const std::unordered_set<std::uint64_t>* selected = nullptr;
  bool plotStyles = false;
  // The clip entries the call received, in frame coordinates.
  std::span<const ClipStackEntry> clips;
  // The view widened by the thickest stroke, in frame coordinates.
  Aabb2 marginBox;
  SelectionProbe& probe;
};

}  // namespace render
}  // namespace kv
