// The steps of the visible bounds: a drawing's own content, its block leaves, and its reference
// placements followed through nested references.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <unordered_set>

#include "core/geometry/aabb2.h"

namespace kv {

class BlockTree;
class Document;
class XrefRegistry;
struct BlockLeaf;
struct XrefPlacement;

namespace viewfit_detail {

// Unites a valid box into the accumulator and sets found; an invalid box changes nothing.
void accumulateBounds(Aabb2& accumulator, bool& found, const Aabb2& box);

// What the block walk adds to: the drawing its leaves belong to, and the running box.
struct BlockBoundsContext {
  const Document* document = nullptr;
  bool forPlot = false;
  Aabb2* accumulator = nullptr;
  bool* found = nullptr;
};

// Measures the leaves the shared block leaf walk hands it: leaves of instances outside the
// working scope and on missing, off or frozen layers (with forPlot also unplottable ones) are
// left out, and the rest count by their placed box corners.
class BlockBoundsWalker {
 public:
  explicit BlockBoundsWalker(const BlockBoundsContext& context) : context_(context) {}
  void addLeaf(const BlockLeaf& leaf) const;

 private:
  BlockBoundsContext context_;
};

// Every top-level instance of the tree, walked through its nested definitions; an instance's
// clip does not narrow its box.
void addBlockInstanceBounds(const BlockTree& tree, const BlockBoundsContext& context);

// The drawing's own content: top-level entities, block leaves and DWG content; empty when
// nothing counts.
Aabb2 ownVisibleBounds(const Document& document, bool fullExtents, bool forPlot);

// The box narrowed to the placement's keep-inside boundary clip (in the source's coordinates);
// unchanged without one.
Aabb2 clipToPlacement(const XrefPlacement& placement, const Aabb2& box);

// Source boxes measured in one call, and the sources on the path being followed.
using XrefBoundsMemo = std::unordered_map<std::uint64_t, Aabb2>;
using XrefVisitingSet = std::unordered_set<std::uint64_t>;

// The source drawing's content with its own placements, in its coordinates; empty for an
// unloaded source, a cycle back onto the path, or nesting of 64 levels and more.
Aabb2 nestedXrefBounds(const XrefRegistry& registry, std::uint64_t sourceId, XrefBoundsMemo& memo,
                       XrefVisitingSet& visiting, std::uint32_t depth, bool fullExtents,
                       bool forPlot);

}  // namespace viewfit_detail
}  // namespace kv
