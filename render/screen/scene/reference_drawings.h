// Attached drawings on the screen: every cell of every placement that can meet the view draws
// its source's entities and block instances, and follows the placements nested in the source,
// under the composed placement, the clip boundaries and clipping planes of every enclosing cell.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "core/clip/clip_stack.h"
#include "core/clip/clipping_plane_stack.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "render/core/instance_visibility_cache.h"
#include "render/core/reference_content_box.h"

namespace kv {
class Document;
class XrefRegistry;
}  // namespace kv

namespace kv::ui {

struct ReferenceEntityPass;

// Levels 0 to 32 of nested placements are drawn: 33 levels.
inline constexpr std::uint64_t kMaxReferenceDrawDepth = 32;

// The state of one frame's walk of attached drawings.
struct ReferenceWalk {
  ReferenceWalk(ReferenceEntityPass& entityPass, const Aabb2& hostView);

  ReferenceEntityPass& pass;
  // The host's visible area in host drawing coordinates.
  Aabb2 viewBox;
  // Source ids (source keys for linked projections) of the levels being drawn.
  std::vector<std::uint64_t> path;
  render::ReferenceContentBoxes contentBoxes;
  // Cells drawn, and cells that could meet the view but were past the frame's bound.
  std::uint64_t cellsDrawn = 0;
  std::uint64_t cellsLeftOut = 0;
  // One visible-instance list per source drawing for the whole frame.
  std::unordered_map<const Document*, InstanceVisibilityCache> instanceLists;
  std::vector<std::uint64_t> entityIds;
};

// The placements of the registry under ownerKey, placed inside level (the drawing of this
// depth) by parent, with the enclosing cells' clip and plane entries.
void drawXrefPlacements(ReferenceWalk& walk, const XrefRegistry& registry, const Document& level,
                        std::uint64_t ownerKey, const AffineFunction2D& parent,
                        std::span<const ClipStackEntry> clips,
                        std::span<const ClippingPlaneStackEntry> planes, std::uint64_t depth);

// The linked projections held by level, resolved through its own link registry; nothing when
// that registry is gone.
void drawLegacyLinkedProjections(ReferenceWalk& walk, const Document& level,
                                 const AffineFunction2D& parent,
                                 std::span<const ClipStackEntry> clips,
                                 std::span<const ClippingPlaneStackEntry> planes,
                                 std::uint64_t depth);

}  // namespace kv::ui
