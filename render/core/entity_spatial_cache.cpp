// Candidate gathering, the median-split tree and the two ways of answering a query.
#include "render/core/entity_spatial_cache.h"

#include <algorithm>
#include <bit>
#include <limits>
#include <utility>

#include "document/document.h"
#include "render/core/view_boxes.h"

namespace kv::ui {
namespace {

// Tree answers with more than this share of the candidates are read in candidate order from
// the candidates themselves, which then lie close together.
constexpr std::size_t kDenseHitsShare = 4;

// Set bits of a word, in plain arithmetic: the portable build has no population-count
// instruction, and the library call it would make costs more than the whole hit.
std::uint32_t setBits(std::uint64_t x) {
  x -= (x >> 1) & 0x5555555555555555ull;
  x = (x & 0x3333333333333333ull) + ((x >> 2) & 0x3333333333333333ull);
  x = (x + (x >> 4)) & 0x0F0F0F0F0F0F0F0Full;
  return static_cast<std::uint32_t>((x * 0x0101010101010101ull) >> 56);
}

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
  resultSize_ = 0;
  nodes_.clear();
  treeCandidates_.clear();
  treeOrder_.clear();
  hitRuns_.clear();
  hitMarks_.clear();
  hitSummary_.clear();
  hitsBefore_.clear();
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
  result_.resize(candidates_.size());
  resultSize_ = 0;
  buildTree();
  return true;
}

void EntitySpatialCache::buildTree() {
  nodes_.clear();
  treeCandidates_.clear();
  treeOrder_.clear();
  // Tree positions are 32-bit; a larger candidate set is scanned.
  if (candidates_.size() < kTreeMinimumCandidates ||
      candidates_.size() > std::numeric_limits<std::uint32_t>::max())
    return;
  treeOrder_.resize(candidates_.size());
  for (std::size_t i = 0; i < treeOrder_.size(); ++i)
    treeOrder_[i] = static_cast<std::uint32_t>(i);
  nodes_.reserve(2 * (candidates_.size() / kTreeLeafCandidates + 1));
  buildNode(0, static_cast<std::uint32_t>(treeOrder_.size()));
  // Queries read candidates in tree order, so the members of one node lie together.
  treeCandidates_.reserve(treeOrder_.size());
  for (const std::uint32_t i : treeOrder_)
    treeCandidates_.push_back(candidates_[i]);
  hitMarks_.assign((candidates_.size() + 63) / 64, 0);
  hitSummary_.assign((hitMarks_.size() + 63) / 64, 0);
  hitsBefore_.assign(hitMarks_.size(), 0);
}

void EntitySpatialCache::buildNode(std::uint32_t first, std::uint32_t end) {
  const auto index = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back({});
  Aabb2 box;
  for (std::uint32_t i = first; i < end; ++i)
    box.include(candidates_[treeOrder_[i]].bounds);
  nodes_[index].box = box;
  nodes_[index].first = first;
  nodes_[index].end = end;
  if (end - first <= kTreeLeafCandidates) {
    nodes_[index].leaf = 1;
    nodes_[index].skip = index + 1;
    return;
  }
  const bool alongX = box.maxX - box.minX >= box.maxY - box.minY;
  const std::uint32_t middle = first + (end - first) / 2;
  std::nth_element(treeOrder_.begin() + first, treeOrder_.begin() + middle,
                   treeOrder_.begin() + end, [&](std::uint32_t a, std::uint32_t b) {
                     return centreAlong(candidates_[a].bounds, alongX) <
                            centreAlong(candidates_[b].bounds, alongX);
                   });
  buildNode(first, middle);
  buildNode(middle, end);
  nodes_[index].skip = static_cast<std::uint32_t>(nodes_.size());
}

std::size_t EntitySpatialCache::findTreeHits(const Aabb2& box) {
  hitRuns_.clear();
  std::uint64_t* marks = hitMarks_.data();
  std::uint64_t* summary = hitSummary_.data();
  std::size_t hitCount = 0;
  // Marks the hits' candidate positions and keeps their tree positions as runs.
  const auto addRun = [&](std::uint32_t first, std::uint32_t end) {
    for (std::uint32_t i = first; i < end; ++i) {
      const std::uint32_t c = treeOrder_[i];
      std::uint64_t& word = marks[c >> 6];
      if (word == 0) summary[c >> 12] |= std::uint64_t{1} << ((c >> 6) & 63);
      word |= std::uint64_t{1} << (c & 63);
    }
    hitCount += end - first;
    if (!hitRuns_.empty() && hitRuns_.back().end == first) {
      hitRuns_.back().end = end;
    } else {
      hitRuns_.push_back({first, end});
    }
  };
  const auto count = static_cast<std::uint32_t>(nodes_.size());
  for (std::uint32_t n = 0; n < count;) {
    const Node& node = nodes_[n];
    if (!node.box.intersects(box)) {
      n = node.skip;
      continue;
    }
    // Every candidate of a node inside the box meets it.
    if (node.box.liesWithin(box)) {
      addRun(node.first, node.end);
      n = node.skip;
      continue;
    }
    if (node.leaf != 0) {
      for (std::uint32_t i = node.first; i < node.end; ++i) {
        if (treeCandidates_[i].bounds.intersects(box)) addRun(i, i + 1);
      }
    }
    ++n;
  }
  return hitCount;
}

void EntitySpatialCache::placeTreeHits(std::size_t hitCount) {
  resultSize_ = hitCount;
  std::uint64_t* marks = hitMarks_.data();
  EntityCandidate* out = result_.data();
  // Dense answers: the marked candidates in order, read from the candidate list.
  if (hitCount > candidates_.size() / kDenseHitsShare) {
    for (std::size_t s = 0; s < hitSummary_.size(); ++s) {
      for (std::uint64_t words = std::exchange(hitSummary_[s], 0); words != 0; words &= words - 1) {
        const std::size_t w = s * 64 + static_cast<std::size_t>(std::countr_zero(words));
        for (std::uint64_t bits = std::exchange(marks[w], 0); bits != 0; bits &= bits - 1)
          *out++ = candidates_[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))];
      }
    }
    return;
  }
  // Sparse answers: each hit's place is the number of marked candidates before it; the hits
  // are read in tree order, where they lie together, and written to their places.
  std::uint32_t before = 0;
  for (std::size_t s = 0; s < hitSummary_.size(); ++s) {
    for (std::uint64_t words = hitSummary_[s]; words != 0; words &= words - 1) {
      const std::size_t w = s * 64 + static_cast<std::size_t>(std::countr_zero(words));
      hitsBefore_[w] = before;
      before += static_cast<std::uint32_t>(setBits(marks[w]));
    }
  }
  for (const HitRun& run : hitRuns_) {
    for (std::uint32_t i = run.first; i < run.end; ++i) {
      const std::uint32_t c = treeOrder_[i];
      const std::uint64_t below = marks[c >> 6] & ((std::uint64_t{1} << (c & 63)) - 1);
      out[hitsBefore_[c >> 6] + setBits(below)] = treeCandidates_[i];
    }
  }
  for (std::size_t s = 0; s < hitSummary_.size(); ++s) {
    for (std::uint64_t words = std::exchange(hitSummary_[s], 0); words != 0; words &= words - 1)
      marks[s * 64 + static_cast<std::size_t>(std::countr_zero(words))] = 0;
  }
}

std::span<const EntityCandidate> EntitySpatialCache::query(const Document& document,
                                                           const Aabb2& box) {
  if (!refresh(document, box)) return {};
  if (resultValid_ != 0 && box == lastBox_) return {result_.data(), resultSize_};
  lastBox_ = box;
  resultValid_ = 1;
  const double regionWidth = region_.maxX - region_.minX;
  const double regionHeight = region_.maxY - region_.minY;
  const double boxWidth = box.maxX - box.minX;
  const double boxHeight = box.maxY - box.minY;
  lastQueryUsedTree_ = !nodes_.empty() && regionWidth > 0.0 && regionHeight > 0.0 &&
                       boxWidth >= 0.0 && boxHeight >= 0.0 &&
                       (boxHeight / regionHeight) * (boxWidth / regionWidth) < kTreeAreaShare;
  if (lastQueryUsedTree_) {
    placeTreeHits(findTreeHits(box));
    return {result_.data(), resultSize_};
  }
  std::size_t size = 0;
  for (const EntityCandidate& candidate : candidates_) {
    if (candidate.bounds.intersects(box)) result_[size++] = candidate;
  }
  resultSize_ = size;
  return {result_.data(), resultSize_};
}

}  // namespace kv::ui
