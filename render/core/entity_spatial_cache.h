// Which stored entities of a drawing meet the view: candidates gathered for a widened region and
// kept while the view moves inside it, with a bounding-volume tree when there are many.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/aabb2.h"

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
  struct Node {
    Aabb2 box;
    std::uint64_t first = 0;
    std::uint64_t end = 0;
    std::uint64_t left = 0;
    std::uint64_t right = 0;
    std::uint8_t leaf = 0;
  };

  void clear();
  void buildTree();
  std::uint64_t buildNode(std::uint64_t first, std::uint64_t end);
  void queryTree(const Aabb2& box);

  Aabb2 lastBox_;
  std::uint8_t resultValid_ = 0;
  std::uint64_t storeRevision_ = 0;
  double margin_ = 0.2;
  Aabb2 region_;
  std::vector<std::uint64_t> ids_;
  std::vector<EntityCandidate> candidates_;
  std::vector<EntityCandidate> result_;
  std::vector<Node> nodes_;
  std::vector<std::uint64_t> order_;
  std::vector<Aabb2> orderedBounds_;
  std::vector<std::uint64_t> treeHits_;
  std::vector<std::uint8_t> hitMarks_;
  std::uint64_t rebuilds_ = 0;
  std::uint64_t hits_ = 0;
  bool lastQueryUsedTree_ = false;
};

}  // namespace ui
}  // namespace kv
