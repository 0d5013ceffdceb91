// The fast screen painter of a drawing's own entities: lines, paths, points, texts, dimensions
// and surfaces drawn straight onto the window's canvas with the screen's colour and width rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "core/clip/clipping_plane_stack.h"
#include "core/geometry/aabb2.h"
#include "platform/gfx/vector_path.h"
#include "render/core/block_edit_peers.h"
#include "render/screen/scene/scene_stroke.h"
#include "render/screen/scene/screen_surface.h"
#include "render/screen/scene_view_mapping.h"

namespace kv {
class Document;
namespace platform {
class WorkerPool;
}
}  // namespace kv

namespace kv::ui {

class UiRenderer;

// What decides an entity's screen colour besides its resolved colour.
struct NativeColourState {
  std::uint16_t flags = 0;  // the entity style's flags
  bool layerFrozen = false;
  bool selected = false;
  bool locked = false;
  bool inScope = true;
  bool inPlaceEdit = false;
};

// Light-on-dark substitution, 70 % for reference content, half bright on a frozen layer,
// magenta or orange, then 30 % out of scope and 30 % again during an in-place edit.
std::uint32_t nativeEntityColour(std::uint32_t resolvedRgb, const NativeColourState& state);

// A dimension text's colour: the document's dimension colour, 70 % for reference content,
// magenta or orange, 30 % out of scope; a colour index 1 to 255 replaces it unless the dimension
// is selected or locked.
std::uint32_t dimensionTextColour(std::uint32_t dimensionRgb, const NativeColourState& state,
                                  std::int32_t colourIndex);

// The frame's kept region of the planes on the canvas: the view box clipped by every plane,
// mapped to the screen. Empty without planes.
platform::VectorPath planeMaskPath(const ClippingPlaneStack* planes, const Aabb2& viewBox,
                                   const SceneViewMapping& mapping);

// One frame's inputs; all are references into the frame.
struct NativeEntityFrame {
  UiRenderer& renderer;
  ScreenSurface& surface;
  const Document& document;
  const SceneViewMapping& mapping;
  Aabb2 viewBox;
  // Null without planes.
  const ClippingPlaneStack* planes = nullptr;
  const platform::VectorPath& planeMask;
  const BlockEditPeers& peers;
  SceneStrokeScratch& scratch;
  // The grip being dragged, drawn hot.
  std::optional<Vec2> hotGripPoint;
  // With workers, frames of many entities have their plain lines worked out on them first;
  // the picture is the same either way.
  platform::WorkerPool* workers = nullptr;
};

// Frames with at least this many candidates in the view plan their plain lines on the workers.
inline constexpr std::size_t kMinPlannedCandidates = 8192;

// Every visible top-level entity of the document in the view, in candidate order; nothing
// under BLOCKEDIT. Returns how many entities were drawn.
std::uint64_t drawNativeEntities(const NativeEntityFrame& frame);

}  // namespace kv::ui
