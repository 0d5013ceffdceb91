// Candidate gathering, the median-split tree and the ways of answering a query.
#include "render/core/entity_spatial_cache.h"

#include <algorithm>
#include <array>
#include <bit>
#include <limits>
#include <utility>

#include "document/document.h"
#include "platform/compute/word_block.h"
#include "platform/cpu_features.h"
#include "render/core/view_boxes.h"

namespace kv::ui {
namespace {

// Tree answers put their hits in candidate order one of three ways, by how many there are:
// up to this share of the candidates, their keys are sorted and the hits read in that order
// from the tree order, where the walk has asked for them already;
constexpr std::size_t kSortedHitsShare = 256;
// above it a bit per candidate marks the hits, and each hit is read in tree order and written
// to its place in the answer, which is the count of the marks before its own; over this share
// they are read from the candidate list itself, most of which the answer covers.
constexpr std::size_t kDenseHitsShare = 2;
// Boxes over this share of the candidate region hit too much of the tree for the candidates
// asked for during the walk to stay in cache until they are read.
constexpr double kPrefetchAreaShare = 0.1;
// Candidates read this many hits ahead of the one written, so that the reads overlap.
constexpr std::size_t kReadAhead = 8;
// Leaf candidates' float bounds are tested a quad at a time.
constexpr std::uint32_t kQuadBoxes = FloatBoxQuad::kBoxes;

// A hit's candidate position above its tree position: in candidate order by the high half.
std::uint64_t hitKey(std::uint32_t candidate, std::uint32_t treePosition) {
  return (std::uint64_t{candidate} << 32) | treePosition;
}

// Sorts the first count keys by the candidate position in their high half, of positionBits
// bits, least significant digit first; scratch takes each pass's output and the two swap.
void sortByCandidate(std::vector<std::uint64_t>& keys, std::vector<std::uint64_t>& scratch,
                     std::size_t count, unsigned positionBits) {
  // Wider digits take fewer passes but more buckets to clear and sum on every query.
  constexpr unsigned kMaxDigitBits = 11;
  std::array<std::uint32_t, std::size_t{1} << kMaxDigitBits> starts;
  const unsigned passes = std::max(1u, (positionBits + kMaxDigitBits - 1) / kMaxDigitBits);
  const unsigned digitBits = (positionBits + passes - 1) / passes;
  const std::size_t buckets = std::size_t{1} << digitBits;
  for (unsigned pass = 0; pass < passes; ++pass) {
    const unsigned shift = 32 + pass * digitBits;
    const std::uint64_t mask = buckets - 1;
    std::fill_n(starts.begin(), buckets, 0u);
    const std::uint64_t* from = keys.data();
    std::uint64_t* to = scratch.data();
    for (std::size_t k = 0; k < count; ++k)
      ++starts[(from[k] >> shift) & mask];
    std::uint32_t sum = 0;
    for (std::size_t b = 0; b < buckets; ++b)
      sum += std::exchange(starts[b], sum);
    for (std::size_t k = 0; k < count; ++k)
      to[starts[(from[k] >> shift) & mask]++] = from[k];
    keys.swap(scratch);
  }
}

// The hits of one tree answer, marked by candidate position, and where they go.
struct HitPlacing {
  std::span<const std::uint64_t> keys;
  std::span<std::uint64_t> marks;
  // Per word of marks, the count of the marks in the words before it.
  std::uint32_t* marksBefore = nullptr;
  const EntityCandidate* tree = nullptr;
  EntityCandidate* out = nullptr;
};

// Writes each hit, read in tree order, to its place among the hits in candidate order, and
// clears the marks. Without the bit-count instruction std::popcount is a library call, which
// costs more than the rest of the loop, so the processors that have it get a build of their
// own.
[[gnu::always_inline]] inline void placeByMarks(const HitPlacing& placing) {
  std::uint32_t sum = 0;
  for (std::size_t w = 0; w < placing.marks.size(); ++w) {
    placing.marksBefore[w] = sum;
    sum += static_cast<std::uint32_t>(std::popcount(placing.marks[w]));
  }
  for (const std::uint64_t key : placing.keys) {
    const auto c = static_cast<std::uint32_t>(key >> 32);
    const std::uint64_t below = placing.marks[c >> 6] & ((std::uint64_t{1} << (c & 63)) - 1);
    const std::uint32_t place =
        placing.marksBefore[c >> 6] + static_cast<std::uint32_t>(std::popcount(below));
    placing.out[place] = placing.tree[static_cast<std::uint32_t>(key)];
  }
  std::fill(placing.marks.begin(), placing.marks.end(), 0);
}

[[gnu::target("popcnt")]] void placeByMarksCountingInHardware(const HitPlacing& placing) {
  placeByMarks(placing);
}

// Room for count elements. Answers read and write these lists at random, over megabytes, so new
// room asks for huge pages, which the processor's address translation covers with few entries;
// what a list held is not kept when it grows.
template <typename T>
void reserveInHugePages(std::vector<T>& list, std::size_t count) {
  if (count <= list.capacity()) return;
  std::vector<T>().swap(list);
  list.reserve(count);
  platform::preferHugePages(list.data(), count * sizeof(T));
}

// Both boxes are valid here, so the closed-interval test needs no validity checks.
bool meetsValid(const Aabb2& a, const Aabb2& b) {
  return a.minX <= b.maxX && b.minX <= a.maxX && a.minY <= b.maxY && b.minY <= a.maxY;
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
  holdsEveryEntity_ = 0;
  ids_.clear();
  candidates_.clear();
  result_.clear();
  resultSize_ = 0;
  nodes_.clear();
  treeCandidates_.clear();
  treeOrder_.clear();
  leafBoxes_.clear();
  maybeHits_.clear();
  hitKeys_.clear();
  hitKeysSorted_.clear();
  hitMarks_.clear();
  hitMarksBefore_.clear();
}

bool EntitySpatialCache::refresh(const Document& document, const Aabb2& box) {
  if (!box.isValid()) {
    clear();
    return false;
  }
  // Candidates that are every entity of the drawing answer any box: no entity outside them can
  // meet it, as a pan or zoom out at the drawing's extents would otherwise rebuild each frame.
  if (storeRevision_ != 0 && storeRevision_ == document.store.revision && region_.isValid() &&
      (box.liesWithin(region_) || holdsEveryEntity_ != 0)) {
    ++hits_;
    return true;
  }
  ++rebuilds_;
  resultValid_ = 0;
  storeRevision_ = document.store.revision;
  region_ = inflateBox(box, margin_);
  GeometryStore& store = queryableStore(document);
  store.queryEntitiesInBounds(region_, ids_);
  holdsEveryEntity_ = ids_.size() == store.entityIndex.size() ? 1 : 0;
  candidates_.clear();
  reserveInHugePages(candidates_, ids_.size());
  for (const std::uint64_t id : ids_) {
    const Aabb2 bounds = store.entityBounds(id);
    if (bounds.isValid()) candidates_.push_back({id, bounds});
  }
  reserveInHugePages(result_, candidates_.size());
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
  // Queries read candidates and their float bounds in tree order, so the members of one node
  // lie together.
  reserveInHugePages(treeCandidates_, treeOrder_.size());
  const std::size_t quads = (treeOrder_.size() + kQuadBoxes - 1) / kQuadBoxes;
  reserveInHugePages(leafBoxes_, quads);
  leafBoxes_.assign(quads, {});
  for (std::size_t i = 0; i < treeOrder_.size(); ++i) {
    const EntityCandidate& candidate = candidates_[treeOrder_[i]];
    treeCandidates_.push_back(candidate);
    const FloatBox box = outwardBox(candidate.bounds);
    FloatBoxQuad& quad = leafBoxes_[i / kQuadBoxes];
    quad.minX[i % kQuadBoxes] = box.minX;
    quad.minY[i % kQuadBoxes] = box.minY;
    quad.maxX[i % kQuadBoxes] = box.maxX;
    quad.maxY[i % kQuadBoxes] = box.maxY;
  }
  hitKeys_.resize(treeOrder_.size());
  hitKeysSorted_.resize(treeOrder_.size());
  hitMarks_.assign((candidates_.size() + 63) / 64, 0);
  hitMarksBefore_.resize(hitMarks_.size());
}

void EntitySpatialCache::buildNode(std::uint32_t first, std::uint32_t end) {
  const auto index = static_cast<std::uint32_t>(nodes_.size());
  nodes_.push_back({});
  Aabb2 box;
  for (std::uint32_t i = first; i < end; ++i)
    box.include(candidates_[treeOrder_[i]].bounds);
  nodes_[index].box = outwardBox(box);
  nodes_[index].first = first;
  nodes_[index].end = end;
  if (end - first <= kTreeLeafCandidates) {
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

void EntitySpatialCache::prefetchTreeCandidates(std::uint32_t first, std::uint32_t end) const {
  constexpr std::size_t kCacheLineBytes = 64;
  const char* at = reinterpret_cast<const char*>(treeCandidates_.data() + first);
  const char* stop = reinterpret_cast<const char*>(treeCandidates_.data() + end);
  for (; at < stop; at += kCacheLineBytes)
    __builtin_prefetch(at);
}

std::size_t EntitySpatialCache::findTreeHits(const Aabb2& box, bool prefetch) {
  maybeHits_.clear();
  std::uint64_t* keys = hitKeys_.data();
  std::size_t hitCount = 0;
  const auto keep = [&](std::uint32_t i) { keys[hitCount++] = hitKey(treeOrder_[i], i); };
  // Float bounds hold the exact ones, so a float box missing the outer box misses the queried
  // one, and a float box inside the inner box lies inside it.
  const FloatBox outer = outwardBox(box);
  const FloatBox inner = inwardBox(box);
  const FloatBoxLanes outerLanes(outer);
  const auto count = static_cast<std::uint32_t>(nodes_.size());
  for (std::uint32_t n = 0; n < count;) {
    const Node& node = nodes_[n];
    if (!meets(node.box, outer)) {
      n = node.skip;
      continue;
    }
    // Every candidate of a node inside the box meets it.
    if (liesWithin(node.box, inner)) {
      if (prefetch) prefetchTreeCandidates(node.first, node.end);
      for (std::uint32_t i = node.first; i < node.end; ++i)
        keep(i);
      n = node.skip;
      continue;
    }
    if (node.skip == n + 1) {
      // The float test is branch free and reads little; its few false positives near the
      // border are settled on the exact bounds once the walk has asked for them all.
      const std::uint32_t firstQuad = node.first / kQuadBoxes;
      const std::uint32_t endQuad = (node.end + kQuadBoxes - 1) / kQuadBoxes;
      std::uint64_t quadBits = 0;
      for (std::uint32_t q = firstQuad; q < endQuad; ++q)
        quadBits |= std::uint64_t{meetsMask(leafBoxes_[q], outerLanes)}
                    << (q - firstQuad) * kQuadBoxes;
      const std::uint32_t size = node.end - node.first;
      auto maybe = static_cast<std::uint32_t>((quadBits >> node.first % kQuadBoxes) &
                                              ((std::uint64_t{1} << size) - 1));
      for (; maybe != 0; maybe &= maybe - 1) {
        const std::uint32_t i = node.first + static_cast<std::uint32_t>(std::countr_zero(maybe));
        __builtin_prefetch(&treeCandidates_[i]);
        maybeHits_.push_back(i);
      }
    }
    ++n;
  }
  for (const std::uint32_t i : maybeHits_) {
    if (meetsValid(treeCandidates_[i].bounds, box)) keep(i);
  }
  return hitCount;
}

void EntitySpatialCache::placeTreeHits(std::size_t hitCount) {
  static const bool hardwareBitCount = platform::popcntUsable(platform::readCpuidRegisters());
  resultSize_ = hitCount;
  const std::uint64_t* keys = hitKeys_.data();
  EntityCandidate* out = result_.data();
  if (hitCount > candidates_.size() / kSortedHitsShare) {
    std::uint64_t* marks = hitMarks_.data();
    for (std::size_t k = 0; k < hitCount; ++k) {
      const auto c = static_cast<std::uint32_t>(keys[k] >> 32);
      marks[c >> 6] |= std::uint64_t{1} << (c & 63);
    }
    if (hitCount > candidates_.size() / kDenseHitsShare) {
      for (std::size_t w = 0; w < hitMarks_.size(); ++w) {
        for (std::uint64_t bits = std::exchange(marks[w], 0); bits != 0; bits &= bits - 1)
          *out++ = candidates_[w * 64 + static_cast<std::size_t>(std::countr_zero(bits))];
      }
      return;
    }
    const HitPlacing placing{
        {keys, hitCount}, hitMarks_, hitMarksBefore_.data(), treeCandidates_.data(), out};
    if (hardwareBitCount)
      placeByMarksCountingInHardware(placing);
    else
      placeByMarks(placing);
    return;
  }
  sortByCandidate(hitKeys_, hitKeysSorted_, hitCount,
                  static_cast<unsigned>(std::bit_width(candidates_.size() - 1)));
  keys = hitKeys_.data();
  const EntityCandidate* tree = treeCandidates_.data();
  for (std::size_t k = 0; k < hitCount; ++k) {
    if (k + kReadAhead < hitCount)
      __builtin_prefetch(&tree[static_cast<std::uint32_t>(keys[k + kReadAhead])]);
    out[k] = tree[static_cast<std::uint32_t>(keys[k])];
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
  const bool measured = !nodes_.empty() && regionWidth > 0.0 && regionHeight > 0.0 &&
                        boxWidth >= 0.0 && boxHeight >= 0.0;
  const double areaShare = measured ? (boxHeight / regionHeight) * (boxWidth / regionWidth) : 1.0;
  lastQueryUsedTree_ = measured && areaShare < kTreeAreaShare;
  if (lastQueryUsedTree_) {
    placeTreeHits(findTreeHits(box, areaShare < kPrefetchAreaShare));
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
