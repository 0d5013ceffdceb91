// The one drawing pass shared by the screen, snapshots and printing: walks a drawing, its block
// instances and the drawings it references, culls by boxes and clip stacks, and emits primitives
// to a back end.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "commands/selection/selection_probe.h"
#include "core/clip/clip_stack.h"
#include "core/clip/clipping_plane_stack.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "render/core/entity_spatial_cache.h"
#include "render/core/hatch_segment_cache.h"
#include "render/core/instance_visibility_cache.h"
#include "render/core/render_backend.h"
#include "render/core/scene_render_types.h"

namespace kv {

class Document;
struct BlockLeaf;
struct DwgSemanticLeafView;

namespace render {

struct ScenePass;
struct NativeVisit;
struct ReferenceCells;

// Reference and legacy-link cells one render expands at most; an array of 65,535 by 65,535
// cells in full view would otherwise stall every frame.
inline constexpr std::uint64_t kMaxReferenceCellsPerRender = 4096;

// Not shared between threads. Keeps only caches between calls and owns no drawing.
class CoreSceneRenderer {
 public:
  // Always brackets the frame with beginFrame and endFrame, except when an exception other than
  // the budget's own stop leaves it.
  SceneRenderStats render(const Document& drawing, const FrameInfo& frame, IRenderBackend& backend,
                          const SceneRenderOptions& options);
  // The same frame with only the entities of one block instance (nested or not), under its
  // world placement: what BLOCKEDIT shows of the drawing.
  SceneRenderStats renderInstance(const Document& drawing, const FrameInfo& frame,
                                  IRenderBackend& backend, const SceneRenderOptions& options,
                                  std::uint64_t instanceId);

 private:
  // placement maps the drawing into frame coordinates; localView, below, is the view rectangle
  // in the drawing's coordinates.
  SceneRenderStats renderFrame(const Document& drawing, const FrameInfo& frame,
                               IRenderBackend& backend, const SceneRenderOptions& options,
                               std::uint64_t onlyInstance);
  // onlyInstance, when not 0, replaces the drawing's content by that one instance.
  void renderProjected(ScenePass& pass, const Document& drawing, const AffineFunction2D& placement,
                       std::span<const ClipStackEntry> clips,
                       std::span<const ClippingPlaneStackEntry> planes, bool nested,
                       bool expandReferences, std::uint64_t ownerId, std::uint64_t depth,
                       std::uint64_t onlyInstance = 0);
  void drawNativeContent(ScenePass& pass, const NativeVisit& visit);
  void visitNativeEntity(ScenePass& pass, const NativeVisit& visit, std::uint64_t id);
  // Expands one top-level block instance into its entity components. view is in the drawing's
  // coordinates; subtrees whose box is no larger than a positive minimum extent are skipped.
  void traverseInstance(ScenePass& pass, const NativeVisit& visit, std::uint64_t instanceId,
                        const Aabb2& view, double minimumExtent);
  void visitComponent(ScenePass& pass, const NativeVisit& visit, const BlockLeaf& component);
  void drawSemanticLeaves(ScenePass& pass, const NativeVisit& visit);
  void visitSemanticLeaf(ScenePass& pass, const NativeVisit& visit,
                         const DwgSemanticLeafView& leaf);
  void expandXrefs(ScenePass& pass, const Document& drawing, const AffineFunction2D& placement,
                   const Aabb2& localView, std::span<const ClipStackEntry> clips,
                   std::span<const ClippingPlaneStackEntry> planes, bool expandReferences,
                   std::uint64_t ownerId, std::uint64_t depth);
  void expandLegacyLinks(ScenePass& pass, const Document& drawing,
                         const AffineFunction2D& placement, const Aabb2& localView,
                         std::span<const ClipStackEntry> clips,
                         std::span<const ClippingPlaneStackEntry> planes, bool expandReferences,
                         std::uint64_t depth);
  // Draws the cells of one placement that can meet the view, within the per-render cell bound.
  void expandCells(ScenePass& pass, const ReferenceCells& cells, const Document& source,
                   const AffineFunction2D& placement, const Aabb2& localView,
                   std::span<const ClipStackEntry> clips,
                   std::span<const ClippingPlaneStackEntry> planes, std::uint64_t depth);

  ui::EntitySpatialCache entityCache_{0.2};
  ui::InstanceVisibilityCache instanceCache_{0.2};
  SelectedSetCache selectedCache_;
  ui::HatchSegmentCache hatchCache_;
};

}  // namespace render
}  // namespace kv
