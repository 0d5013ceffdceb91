// The fast screen painters of entities that reach the screen through a placement: the entity
// components of the drawing's block instances (selection of the whole block, locks, faded
// reference content, half-bright frozen layers, block-edit peers and in-place edits) and the
// entities of attached drawings (always faded, locks in orange, nothing selected).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "core/clip/clip_stack.h"
#include "core/clip/clipping_plane_stack.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/store/entity_style.h"
#include "render/core/block_edit_peers.h"
#include "render/core/internal/resolved_style_memo.h"
#include "render/screen/scene/internal/placed_entity_kinds.h"
#include "render/screen/scene/run_brush.h"
#include "render/screen/scene/scene_stroke.h"
#include "render/screen/scene/screen_surface.h"
#include "render/screen/scene/semantic_leaf_painter.h"
#include "render/screen/scene_view_mapping.h"

namespace kv {
struct BlockLeaf;
class Document;
class SelectionProbe;
}  // namespace kv

namespace kv::ui {

class UiRenderer;

// Largest generated pattern of a surface component inside a selected block, and otherwise.
inline constexpr std::uint64_t kSelectedComponentHatchCap = 32768;
inline constexpr std::uint64_t kComponentHatchCap = 8192;
// Pattern segments an entity of an attached drawing generates on each draw.
inline constexpr std::uint64_t kReferenceHatchCap = 4096;

// One entity component of a block instance as the block walk hands it on.
struct ComponentVisit {
  std::uint64_t entityId = 0;
  // The instance whose definition holds the component; for a nested insert without an instance
  // record of its own, the nearest instance above it.
  std::uint64_t instanceId = 0;
  std::uint64_t componentId = 0;
  // The entity's own coordinates to drawing coordinates.
  AffineFunction2D placement;
  // The text of the instance's override matching the component, or null.
  const std::string* overrideText = nullptr;
  // The clip boundaries in force, outermost first.
  std::span<const ClipStackEntry> clipEntries;
  // The leaf as the block walk handed it on, for the style its inserts give it.
  const BlockLeaf* leaf = nullptr;
};

// The frame state of the block-component painter; it advances only its memos and the scratch.
struct BlockComponentPass {
  const Document& document;
  UiRenderer& renderer;
  ScreenSurface& surface;
  const SceneViewMapping& mapping;
  Aabb2 viewBox;
  // Null without planes.
  const ClippingPlaneStack* planes = nullptr;
  SelectionProbe& selection;
  // A BLOCKEDIT frame is in force: the peer test is not consulted.
  bool blockEdit = false;
  const BlockEditPeers& peers;
  SceneClipStackCache& clipStacks;
  SceneStrokeScratch& scratch;
  ScreenTextDrawer drawText;
  // The GPU composite painted the block scene this frame: its thin line work is not drawn again.
  bool blockSceneComposited = false;
  // The top-level instance being walked: its world box and whether that box is empty.
  Aabb2 instanceBounds{};
  bool instanceBoundsEmpty = false;
  // Per frame: each distinct style resolved once, the brush of the last colour, and the
  // reference-ancestor answer of the last instance asked.
  render::ResolvedStyleMemo styles{};
  RunBrush brushes{};
  std::uint64_t ancestorInstance = 0;
  bool ancestorKnown = false;
  bool ancestorAnswer = false;
};

// The frame state of the reference-entity painter.
struct ReferenceEntityPass {
  UiRenderer& renderer;
  ScreenSurface& surface;
  const SceneViewMapping& mapping;
  // The host's visible drawing area.
  Aabb2 viewBox;
  SceneStrokeScratch& scratch;
  ScreenTextDrawer drawText;
  render::ResolvedStyleMemo styles{};
  RunBrush brushes{};
};

// How a component shows in the frame.
struct ComponentLook {
  EntityStyle style;  // the component's own style with BYBLOCK and layer 0 resolved
  // Valid until the pass's memo resolves the next style.
  const render::ResolvedEntityStyle* resolved = nullptr;
  std::uint8_t kind = 0;
  bool insideSelected = false;
  Aabb2 world;  // the placed entity's box
  const ClipStack* clipStack = nullptr;
  PlacedColouring colouring;
  std::uint32_t colour = 0;
  float width = 1.0f;
};

// The component's look: working scope, style and layer, culling by the planes and the visit's
// clip stack, colour and width; false when it is not drawn. It reads the drawing and advances
// only the pass's memos, selection probe and clip stack cache.
bool componentLook(BlockComponentPass& pass, const ComponentVisit& visit, ComponentLook& look);

// Draws one component in its look, the entity by kind under the visit's placement.
void drawBlockComponent(BlockComponentPass& pass, const ComponentVisit& visit);

// Draws one entity of an attached drawing under its placement, clipped by the stacks given (a
// null or empty stack is ignored); the caller has culled it and chosen it.
void drawReferenceEntity(ReferenceEntityPass& pass, const Document& reference,
                         std::uint64_t entityId, const AffineFunction2D& placement,
                         const ClipStack* clipStack, const ClippingPlaneStack* planes);

}  // namespace kv::ui
