// The live sun-shadow preview of objects that carry a solar height: every edge of such an entity
// or block instance swept along the shadow direction into a quadrilateral, collected per frame.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {
class BlockTree;
class Document;
struct BlockLeaf;
}  // namespace kv

namespace kv::ui {

// At most this many quads are collected (and drawn) per frame and view.
inline constexpr std::size_t kShadowQuadCap = 50000;

// One swept edge; the four points in this order are the corners of the drawn figure.
struct ShadowQuad {
  Vec2 a;
  Vec2 b;
  Vec2 bShifted;  // b + offset
  Vec2 aShifted;  // a + offset
  std::uint64_t entityId = 0;
  // 0 for a plain entity, the block instance's entity id for the shadows of a block.
  std::uint64_t tag = 0;
};

struct ShadowQuadSink {
  std::vector<ShadowQuad>& result;
  std::size_t cap = kShadowQuadCap;
  // Drawing coordinates; quads whose corners' box misses it are dropped.
  const Aabb2* viewBox = nullptr;

  bool full() const { return result.size() >= cap; }
  // Appends the swept edge a-b unless the sink is full, a or b is not finite, or the quad lies
  // outside the view box.
  void add(Vec2 a, Vec2 b, Vec2 offset, std::uint64_t entityId, std::uint64_t tag);
};

// The shadow of a point at the height, away from the sun; the azimuth runs clockwise from the
// drawing's +y axis. Nothing for a height that is not finite, not above 0 or above 1e12, a sun
// not above 0.5 degrees or above 90, or a shadow longer than 1e12.
std::optional<Vec2> shadowOffset(double height, double azimuthDegrees, double elevationDegrees);

// The quads of every edge of one entity under the placement: a line, the segments of a path
// (with its closing segment when closed and of more than 2 points) and of every surface loop.
// Missing entities, texts and other kinds add nothing.
void addEntityShadowQuads(ShadowQuadSink& sink, const Document& document, std::uint64_t entityId,
                          Vec2 offset, const AffineFunction2D& placement, std::uint64_t tag);

// What the walk of one block instance needs for its shadows.
struct BlockShadowContext {
  const Document& document;
  ShadowQuadSink& sink;
  Vec2 offset;
  // The top-level instance whose shadow this is.
  std::uint64_t tag = 0;
};

// One entity component of the walk: a component on a missing, off or frozen layer, a missing
// one and a text add nothing. Clip boundaries do not trim the preview.
void visitBlockForShadows(const BlockLeaf& component, BlockShadowContext& context);

// Every nested entity component of the instance under its world placement (with instance id 0,
// of every top-level instance under its own placement).
void collectBlockShadowQuads(const BlockTree& tree, std::uint64_t instanceId,
                             BlockShadowContext& context);

// The quads of the document's entities and block instances with a solar height, for a sun at
// the azimuth and elevation; with a view box only those that meet it. At most kShadowQuadCap.
std::vector<ShadowQuad> collectShadowQuads(const Document& document, double azimuthDegrees,
                                           double elevationDegrees, const Aabb2* viewBox);

}  // namespace kv::ui
