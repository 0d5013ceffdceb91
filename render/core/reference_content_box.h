// Conservative boxes of referenced drawings at a nesting level, which decide which array cells of
// a placement can meet the view; shared by the scene renderer and the screen's reference walk.
#pragma once

#include <cstdint>
#include <map>
#include <utility>

#include "core/geometry/aabb2.h"

namespace kv {

class Document;

namespace render {

// Kept for one walk: the drawings and their registries must not change while it lives.
class ReferenceContentBoxes {
 public:
  // Placements at depth limit or deeper are not drawn, so they add nothing.
  ReferenceContentBoxes(std::uint64_t xrefDepthLimit, std::uint64_t legacyLinkDepthLimit)
      : xrefDepthLimit_(xrefDepthLimit), legacyLinkDepthLimit_(legacyLinkDepthLimit) {}

  // What the drawing can show at depth, whatever its layers: its own content
  // (drawingContentBox) and the arrays of the placements nested in it under ownerId (its linked
  // projections when it has no registry). The empty box for nothing, unbounded when some
  // nested content cannot be measured. Cycles end at the depth limit.
  Aabb2 box(const Document& drawing, std::uint64_t ownerId, std::uint64_t depth);

 private:
  std::uint64_t xrefDepthLimit_;
  std::uint64_t legacyLinkDepthLimit_;
  // Known by depth too: deeper down, fewer nested levels are drawn.
  std::map<std::pair<const Document*, std::uint64_t>, Aabb2> boxes_;
};

}  // namespace render
}  // namespace kv
