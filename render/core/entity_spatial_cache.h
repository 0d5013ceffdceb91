// Which stored entities of a drawing meet the view: candidates gathered for a widened region and
// kept while the view moves inside it, or anywhere while they are the whole drawing, with a
// bounding-volume tree when there are many.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/aabb2.h"
#include "render/core/float_box.h"

namespace kv {

class Document;

namespace ui {

struct EntityCandidate {
  std::uint64_t id = 0;
  Aabb2 bounds;
};

// Used from one thread. Candidates are known by the store's process-wide revision stamp, so a
// drawing rebuilt at a freed address never reuses another drawing's answers.
class EntitySpatialCache {
 public:
  // A tree is built only over this many candidates or more.
  static constexpr std::size_t kTreeMinimumCandidates = 4096;
  static constexpr std::size_t kTreeLeafCandidates = 32;
  static_assert(kTreeLeafCandidates <= 32, "a leaf's hits are gathered in one 32-bit word");
  // The tree answers only queries covering less than this share of the candidate region.
  static constexpr double kTreeAreaShare = 0.45;

  explicit EntitySpatialCache(double margin = 0.2);

  // The candidates whose bounds meet the box, in the order the store returned them; valid
  // until the next call.
  std::span<const EntityCandidate> query(const Document& document, const Aabb2& box);
  // False, with the cache emptied, for an invalid box.
  bool refresh(const Document& document, const Aabb2& box);

  std::uint64_t rebuilds() const { return rebuilds_; }
  std::uint64_t hits() const { return hits_; }
  // Whether the last query that did work went through the tree.
  bool lastQueryUsedTree() const { return lastQueryUsedTree_; }

 private:
  // Nodes are stored depth first; skip is the next node outside this one's subtree, so a leaf
  // is the node whose skip is the one after it. Its box is in float, so two fit in a cache line.
  struct alignas(32) Node {
    FloatBox box;
    std::uint32_t first = 0;
    std::uint32_t end = 0;
    std::uint32_t skip = 0;
  };

  void clear();
  void buildTree();
  void buildNode(std::uint32_t first, std::uint32_t end);
  // Keeps a key per hit of the box and returns how many there are; with prefetch, asks early
  // for the hits the answer will read from tree order.
  std::size_t findTreeHits(const Aabb2& box, bool prefetch);
  void prefetchTreeCandidates(std::uint32_t first, std::uint32_t end) const;
  // Writes the kept hits to the answer in candidate order.
  void placeTreeHits(std::size_t hitCount);

  Aabb2 lastBox_;
  std::uint8_t resultValid_ = 0;
  std::uint64_t storeRevision_ = 0;
  double margin_ = 0.2;
  Aabb2 region_;
  // Every live entity of the store met the region when the candidates were gathered.
  std::uint8_t holdsEveryEntity_ = 0;
  std::vector<std::uint64_t> ids_;
  std::vector<EntityCandidate> candidates_;
  // Room for every candidate; the answer is its first resultSize_ entries.
  std::vector<EntityCandidate> result_;
  std::size_t resultSize_ = 0;
  std::vector<Node> nodes_;
  // The candidates in tree order, the position of each in candidates_, and their float bounds
  // by fours.
  std::vector<EntityCandidate> treeCandidates_;
  std::vector<std::uint32_t> treeOrder_;
  std::vector<FloatBoxQuad> leafBoxes_;
  // One tree query's work: the tree positions whose float bounds meet the box, a key per hit
  // with room for every candidate and the same again for sorting them, a bit per candidate
  // position, left clear between queries, and the count of the marks before each word of them.
  std::vector<std::uint32_t> maybeHits_;
  std::vector<std::uint64_t> hitKeys_;
  std::vector<std::uint64_t> hitKeysSorted_;
  std::vector<std::uint64_t> hitMarks_;
  std::vector<std::uint32_t> hitMarksBefore_;
  std::uint64_t rebuilds_ = 0;
  std::uint64_t hits_ = 0;
  bool lastQueryUsedTree_ = false;
};

}  // namespace ui
}  // namespace kv
