// The snap points of one native entity (at top level or placed as block content) and of one
// imported DWG leaf, handed to the collector; and the snap walk over block content.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "commands/selection/snap/internal/snap_collector.h"
#include "core/blocks/block_leaf_walk.h"
#include "core/geometry/affine_function.h"

namespace kv {

class Document;
struct DwgSemanticLeafView;

namespace snap_internal {

class SnapSources {
 public:
  SnapSources(SnapCollector& collector, Document& document)
      : collector_(collector), document_(document) {}

  SnapCollector& collector() { return collector_; }
  Document& document() { return document_; }

  // The entity's points and segments, mapped by the placement when there is one and cut by the
  // clip stack when there is one; the caller decides whether the entity takes part.
  void nativeEntity(std::uint64_t id, std::uint64_t owner, const AffineFunction2D* placement,
                    const ClipStack* clip);
  // One visible leaf of the imported drawing, unless it is hidden, a wipeout, or the whole
  // source of an entity promoted to a native one.
  void semanticLeaf(const DwgSemanticLeafView& leaf);

 private:
  // The points mapped into scratch, or the points themselves without a placement.
  std::span<const Vec2> placed(std::span<const Vec2> points, const AffineFunction2D* placement,
                               std::vector<Vec2>& scratch) const;
  void line(std::uint64_t id, std::uint64_t owner, const AffineFunction2D* placement,
            const ClipStack* clip);
  void pathEntity(std::uint64_t id, std::uint64_t owner, const AffineFunction2D* placement,
                  const ClipStack* clip);
  void ray(std::uint64_t id, std::uint64_t owner, Vec2 base, Vec2 direction, const ClipStack* clip);
  void twoPointEntity(std::uint64_t id, std::uint64_t owner, Vec2 a, Vec2 b, const ClipStack* clip);

  SnapCollector& collector_;
  Document& document_;
  std::vector<Vec2> points_;
  std::vector<Vec2> vertices_;
  std::vector<Vec2> midpoints_;
};

// The chords an imported arc is snapped as: |sweep| / (pi / 24) rounded up, 8 to 96; clamped
// before the conversion, so any sweep (NaN too) is safe.
std::size_t arcChordCount(double sweep);

// The snap walk over block content: pruned to the query box when it is valid (every emitted
// point and kept segment lies in or meets it), else over every top-level instance.
void walkBlockContentForSnaps(SnapSources& sources, const Aabb2& queryBox);

}  // namespace snap_internal

// The per-entity action of the snap walk: content of an instance in the working scope (and,
// during an in-place edit, inside it) on a shown layer, placed and clipped.
struct ObjectSnapBlockVisitor {
  snap_internal::SnapSources& sources;

  void operator()(const BlockLeaf& leaf) const;
};

}  // namespace kv
