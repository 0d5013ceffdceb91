// Candidate gathering, the median-split tree and the two ways of answering a query.
#include "render/core/entity_spatial_cache.h"

#include <algorithm>

#include "document/document.h"
#include "render/core/view_boxes.h"

namespace kv::ui {
namespace {

// Hits above this share of the candidates are ordered by marking instead of sorting.
constexpr std::size_t kSortedHitsShare = 64;

double centreAlong(const Aabb2& box, bool alongX) {
  return alongX ? (box.minX + box.maxX) * 0.5 : (box.minY + box.maxY) * 0.5;
}

// The store's spatial index and bounds cache fill on demand; asking them leaves the drawing
// itself unchanged, so a drawing shown read-only may still be asked.
GeometryStore& queryableStore(const Document& document) {
  return const_cast<GeometryStore&>(document.store);
}

}  // namespace

EntitySpatialCache::EntitySpatialCache(double margin) : margin_(std::max(0.0, margin)) {}

void EntitySpatialCache::clear() {
  lastBox_ = Aabb2::empty();
  resultValid_ = 0;
  storeRevision_ = 0;
  region_ = Aabb2::empty();
  ids_.clear();
  candidates_.clear();
  result_.clear();
  nodes_.clear();
  order_.clear();
  orderedBounds_.clear();
  treeHits_.clear();
}

bool EntitySpatialCache::refresh(const Document& document, const Aabb2& box) {
  if (!box.isValid()) {
    clear();
    return false;
  }
  if (storeRevision_ != 0 && storeRevision_ == document.store.revision && region_.isValid() &&
      box.liesWithin(region_)) {
    ++hits_;
    return true;
  }
  ++rebuilds_;
  resultValid_ = 0;
  storeRevision_ = document.store.revision;
  region_ = inflateBox(box, margin_);
  GeometryStore& store = queryableStore(document);
  store.queryEntitiesInBounds(region_, ids_);
  candidates_.clear();
  candidates_.reserve(ids_.size());
  for (const std::uint64_t id : ids_) {
    const Aabb2 bounds = store.entityBounds(id);
    if (bounds.isValid()) candidates_.push_back({id, bounds});
  }
  buildTree();
  return true;
}

void EntitySpatialCache::buildTree() {
  nodes_.clear();
  order_.clear();
  orderedBounds_.clear();
  treeHits_.clear();
  if (candidates_.size() < kTreeMinimumCandidates) return;
  order_.resize(candidates_.size());
  for (std::size_t i = 0; i < order_.size(); ++i)
    order_[i] = i;
  buildNode(0, order_.size());
  // Leaves test their candidates' bounds in tree order, without a jump per candidate.
  orderedBounds_.clear();
  orderedBounds_.reserve(order_.size());
  for (const std::uint64_t i : order_)
    orderedBounds_.push_back(candidates_[i].bounds);
}

std::uint64_t EntitySpatialCache::buildNode(std::uint64_t first, std::uint64_t end) {
  const std::uint64_t index = nodes_.size();
  nodes_.push_back({});
  Aabb2 box;
  for (std::uint64_t i = first; i < end; ++i)
    box.include(candidates_[order_[i]].bounds);
  nodes_[index].box = box;
  nodes_[index].first = first;
  nodes_[index].end = end;
  if (end - first <= kTreeLeafCandidates) {
    nodes_[index].leaf = 1;
    return index;
  }
  const bool alongX = box.maxX - box.minX >= box.maxY - box.minY;
  const std::uint64_t middle = first + (end - first) / 2;
  std::nth_element(order_.begin() + static_cast<std::ptrdiff_t>(first),
                   order_.begin() + static_cast<std::ptrdiff_t>(middle),
                   order_.begin() + static_cast<std::ptrdiff_t>(end),
                   [&](std::uint64_t a, std::uint64_t b) {
                     return centreAlong(candidates_[a].bounds, alongX) <
                            centreAlong(candidates_[b].bounds, alongX);
                   });
  const std::uint64_t left = buildNode(first, middle);
  const std::uint64_t right = buildNode(middle, end);
  nodes_[index].left = left;
  nodes_[index].right = right;
  return index;
}

void EntitySpatialCache::queryTree(const Aabb2& box) {
  treeHits_.clear();
  // Left children recurse, right children continue the loop: the depth stays logarithmic.
  const auto visit = [&](auto&& self, std::uint64_t nodeIndex) -> void {
    while (nodes_[nodeIndex].box.intersects(box)) {
      const Node& node = nodes_[nodeIndex];
      // Every candidate of a node inside the box meets it.
      if (node.box.liesWithin(box)) {
        treeHits_.insert(treeHits_.end(), order_.begin() + static_cast<std::ptrdiff_t>(node.first),
                         order_.begin() + static_cast<std::ptrdiff_t>(node.end));
        return;
      }
      if (node.leaf != 0) {
        for (std::uint64_t i = node.first; i < node.end; ++i) {
          if (orderedBounds_[i].intersects(box)) treeHits_.push_back(order_[i]);
        }
        return;
      }
      self(self, node.left);
      nodeIndex = node.right;
    }
  };
  visit(visit, 0);
  result_.reserve(treeHits_.size());
  // Candidate order: many hits are put in order by marking them, few by sorting them.
  if (treeHits_.size() > candidates_.size() / kSortedHitsShare) {
    hitMarks_.assign(candidates_.size(), 0);
    for (const std::uint64_t i : treeHits_)
      hitMarks_[i] = 1;
    for (std::size_t i = 0; i < candidates_.size(); ++i) {
      if (hitMarks_[i] != 0) result_.push_back(candidates_[i]);
    }
    return;
  }
  std::sort(treeHits_.begin(), treeHits_.end());
  for (const std::uint64_t i : treeHits_)
    result_.push_back(candidates_[i]);
}

std::span<const EntityCandidate> EntitySpatialCache::query(const Document& document,
                                                           const Aabb2& box) {
  if (!refresh(document, box)) return {};
  if (resultValid_ != 0 && box == lastBox_) return result_;
  lastBox_ = box;
  resultValid_ = 1;
  result_.clear();
  const double regionWidth = region_.maxX - region_.minX;
  const double regionHeight = region_.maxY - region_.minY;
  const double boxWidth = box.maxX - box.minX;
  const double boxHeight = box.maxY - box.minY;
  lastQueryUsedTree_ = !nodes_.empty() && regionWidth > 0.0 && regionHeight > 0.0 &&
                       boxWidth >= 0.0 && boxHeight >= 0.0 &&
                       (boxHeight / regionHeight) * (boxWidth / regionWidth) < kTreeAreaShare;
  if (lastQueryUsedTree_) {
    queryTree(box);
    return result_;
  }
  for (const EntityCandidate& candidate : candidates_) {
    if (candidate.bounds.intersects(box)) result_.push_back(candidate);
  }
  return result_;
}

}  // namespace kv::ui
