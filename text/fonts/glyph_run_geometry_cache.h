// Outlines of recently drawn glyph runs, so redrawing unchanged text costs a key and one
// comparison per glyph instead of asking the font for the same shapes again.
#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <unordered_map>

#include "platform/gfx/vector_path.h"
#include "platform/text/glyph_run.h"

namespace kv::ui::cad_outline {

class GlyphRunGeometryCache {
 public:
  static constexpr std::size_t kMaxCachedGlyphs = 1024;
  static constexpr std::size_t kMaxEntries = 4096;
  static constexpr std::uint64_t kMaxTotalBytes = 32ull << 20;

  // The run's outline relative to its baseline origin. A run of a collection other than the
  // last one empties the cache first, since its fonts are other objects.
  std::shared_ptr<const platform::VectorPath> outlineFor(std::uint64_t collectionIdentity,
                                                         const platform::GlyphRun& run);

  std::uint64_t hits() const { return hits_; }
  std::uint64_t misses() const { return misses_; }
  std::size_t size() const { return lru_.size(); }
  std::uint64_t totalBytes() const { return totalBytes_; }

  // What an entry is estimated to cost: 32 bytes per glyph plus 8 more, 48 per path segment.
  static std::uint64_t entryCost(std::size_t glyphCount, std::size_t segmentCount);

 private:
  struct Entry {
    std::uint64_t key = 0;
    platform::GlyphRun run;  // the run as drawn, compared field by field on a key match
    std::shared_ptr<const platform::VectorPath> path;
    std::uint64_t cost = 0;
  };
  using Position = std::list<Entry>::iterator;

  void clear();
  void trim();

  std::uint64_t collection_ = 0;
  std::list<Entry> lru_;  // most recently used first
  std::unordered_multimap<std::uint64_t, Position> index_;
  std::uint64_t totalBytes_ = 0;
  std::uint64_t hits_ = 0;
  std::uint64_t misses_ = 0;
};

}  // namespace kv::ui::cad_outline
