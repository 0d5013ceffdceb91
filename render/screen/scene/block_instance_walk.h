// The screen's walk of block instances through their nested definitions, on the block leaf walk
// every block expansion shares: each entity component goes either to the block-component painter
// with its clip entries, or, inside an attached drawing, culled by that drawing's stacks to the
// reference-entity painter.
#pragma once

#include <cstdint>
#include <functional>

#include "core/clip/clip_stack.h"
#include "core/clip/clipping_plane_stack.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"

namespace kv {
class BlockTree;
class Document;
}  // namespace kv

namespace kv::ui {

struct BlockComponentPass;
struct ComponentVisit;
struct ReferenceEntityPass;

using ComponentSink = std::function<void(const ComponentVisit&)>;

// One cell of an attached drawing as its instances are drawn.
struct ReferenceDrawContext {
  const Document& document;
  // Maps the attached drawing into the host drawing.
  const AffineFunction2D& placement;
  // Null when empty.
  const ClippingPlaneStack* planes = nullptr;
  const ClipStack* clipStack = nullptr;
  ReferenceEntityPass& pass;
};

// Walks one instance (0: every top-level instance) of the drawing's tree, whole instances culled
// against the view box (drawing coordinates) and the keep-inside clips, and hands each entity
// component to the sink. Nothing for an invalid view box.
void visitBlockInstanceComponents(const BlockTree& tree, std::uint64_t instanceId,
                                  const Aabb2& viewBox, const ComponentSink& sink);

// The same walk with the block-component painter as its sink.
void walkBlockInstanceComponents(const BlockTree& tree, std::uint64_t instanceId,
                                 const Aabb2& viewBox, BlockComponentPass& pass);

// The same walk over the attached drawing's tree (instance 0: every top-level one), culled
// against the view box in that drawing's coordinates; each component in the working scope whose
// placed box the cell's stacks may show is drawn by the reference-entity painter.
void drawReferenceBlockInstance(const ReferenceDrawContext& context, std::uint64_t instanceId,
                                const Aabb2& localView);

}  // namespace kv::ui
