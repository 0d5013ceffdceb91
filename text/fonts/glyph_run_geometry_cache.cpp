/*
 * Finds glyph-run outlines by a 64-bit key followed by a full comparison, and builds the outline
 * on a miss. The list keeps entries in order of use and the index holds iterators into it, so both
 * must change together. outlineFor refreshes or adds an entry, then trim drops the oldest ones
 * until the entry and byte limits hold.
 */
#include "text/fonts/glyph_run_geometry_cache.h"

#include <bit>
#include <cstring>

#include "core/hash/fnv1a.h"

namespace kv::ui::cad_outline {
namespace {

class RunKey {
 public:
  // FNV-1a over the eight bytes, lowest first, so the key does not depend on the machine's byte
  // order.
  void add(std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
      hash_ ^= (value >> (8 * i)) & 0xFF;
      hash_ *= kFnv1a64Prime;
    }
  }
  std::uint64_t value() const { return hash_; }

 private:
  std::uint64_t hash_ = kFnv1a64OffsetBasis;
};

// Covers what sameRun compares, so equal runs get equal keys. The origin is left out, and only the
// low bit of the bidi level, its direction, counts: levels 0 and 2 share a key.
std::uint64_t runKey(const platform::GlyphRun& run) {
  RunKey key;
  key.add(reinterpret_cast<std::uintptr_t>(run.font.get()));
  key.add(std::bit_cast<std::uint64_t>(run.emSize));
  key.add(run.glyphs.size());
  key.add(run.sideways ? 1 : 0);
  key.add(run.bidiLevel & 1u);
  key.add(run.advances.empty() ? 0 : 1);
  key.add(run.offsets.empty() ? 0 : 1);
  for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
    key.add(run.glyphs[i]);
    if (i < run.advances.size()) key.add(std::bit_cast<std::uint32_t>(run.advances[i]));
    if (i < run.offsets.size()) {
      key.add(std::bit_cast<std::uint32_t>(run.offsets[i][0]));
      key.add(std::bit_cast<std::uint32_t>(run.offsets[i][1]));
    }
  }
  return key.value();
}

// Bit patterns, not values, so that -0 and 0 or two NaNs are told apart as the key tells them.
template <typename T>
bool sameBits(const std::vector<T>& a, const std::vector<T>& b) {
  return a.size() == b.size() &&
         (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(T)) == 0);
}

// Needed because different runs can share a key; without it a collision would return another run's
// outline.
bool sameRun(const platform::GlyphRun& a, const platform::GlyphRun& b) {
  return a.font == b.font &&
         std::bit_cast<std::uint64_t>(a.emSize) == std::bit_cast<std::uint64_t>(b.emSize) &&
         a.sideways == b.sideways && (a.bidiLevel & 1u) == (b.bidiLevel & 1u) &&
         a.glyphs == b.glyphs && sameBits(a.advances, b.advances) && sameBits(a.offsets, b.offsets);
}

}  // namespace

// For example, 10 glyphs and 100 segments cost 18 * 32 + 100 * 48 = 5376.
std::uint64_t GlyphRunGeometryCache::entryCost(std::size_t glyphCount, std::size_t segmentCount) {
  return (static_cast<std::uint64_t>(glyphCount) + 8) * 32 +
         static_cast<std::uint64_t>(segmentCount) * 48;
}

std::shared_ptr<const platform::VectorPath> GlyphRunGeometryCache::outlineFor(
    std::uint64_t collectionIdentity, const platform::GlyphRun& run) {
  if (collectionIdentity != collection_) {
    clear();
    collection_ = collectionIdentity;
  }
  // Empty runs and runs above the glyph limit are built anew on each call and count as misses.
  const bool cacheable = !run.glyphs.empty() && run.glyphs.size() <= kMaxCachedGlyphs;
  std::uint64_t key = 0;
  if (cacheable) {
    key = runKey(run);
    const auto [first, last] = index_.equal_range(key);
    for (auto it = first; it != last; ++it) {
      if (!sameRun(it->second->run, run)) continue;
      ++hits_;
      // Splicing moves the list node without invalidating its iterator, so the index needs no
      // update.
      lru_.splice(lru_.begin(), lru_, it->second);
      return it->second->path;
    }
  }
  ++misses_;
  auto path = std::make_shared<const platform::VectorPath>(platform::glyphRunOutline(run));
  if (!cacheable) return path;
  const std::uint64_t cost = entryCost(run.glyphs.size(), path->segmentCount());
  // An outline costing more than the whole budget is returned but not stored; at the front of the
  // list it would make trim evict everything else before itself.
  if (cost <= kMaxTotalBytes) {
    platform::GlyphRun stored = run;
    stored.originX = 0.0;  // where a run is drawn is not part of its outline
    stored.originY = 0.0;
    // The path is shared with the caller, so a later eviction does not destroy an outline still in
    // use.
    lru_.push_front(Entry{key, std::move(stored), path, cost});
    index_.emplace(key, lru_.begin());
    totalBytes_ += cost;
  }
  trim();
  return path;
}

// The hit and miss counters run on across a clear.
void GlyphRunGeometryCache::clear() {
  index_.clear();
  lru_.clear();
  totalBytes_ = 0;
}

void GlyphRunGeometryCache::trim() {
  while (!lru_.empty() && (totalBytes_ > kMaxTotalBytes || lru_.size() > kMaxEntries)) {
    const Entry& last = lru_.back();
    // Several entries may share the key, so only the one pointing at the last list element is
    // erased. This must come before pop_back, which invalidates that iterator and the reference to
    // the entry.
    const auto [first, end] = index_.equal_range(last.key);
    for (auto it = first; it != end; ++it) {
      if (it->second == std::prev(lru_.end())) {
        index_.erase(it);
        break;
      }
    }
    totalBytes_ -= last.cost;
    lru_.pop_back();
  }
}

}  // namespace kv::ui::cad_outline
