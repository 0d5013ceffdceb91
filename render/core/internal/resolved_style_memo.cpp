/*
 * Answers how a style is drawn in a given drawing, resolving it on first sight and serving repeats
 * from a hash map. A lookup tries the previous answer, then the map, and only then resolves the
 * style and finds its layer. Stored entries are not checked against the drawing again, so its
 * layers, plot styles and linetype scale must stay unchanged while the memo is in use.
 */
#include "render/core/internal/resolved_style_memo.h"

#include <cstring>
#include <span>

#include "core/hash/fnv1a.h"
#include "document/document.h"

namespace kv::render {

std::size_t ResolvedStyleMemo::KeyHash::operator()(const Key& key) const {
  const EntityStyle& s = key.style;
  // Equal scales hash alike: -0 becomes +0.
  const float scale = s.linetypeScale + 0.0f;
  std::uint32_t scaleBits = 0;
  std::memcpy(&scaleBits, &scale, sizeof scaleBits);
  // Fields are packed into whole words, so struct padding never reaches the hash; the 16-bit cast
  // keeps a negative linetype code clear of the flags above it.
  const std::uint64_t words[4] = {
      std::uint64_t{s.color} << 32 | static_cast<std::uint32_t>(s.layerId),
      std::uint64_t{s.flags} << 48 |
          std::uint64_t{static_cast<std::uint16_t>(s.linetypeCode)} << 32 | scaleBits,
      std::uint64_t{s.plotColorIndex} << 24 | std::uint64_t{s.generatedOutput} << 16 |
          std::uint64_t{s.lineweight} << 8 | s.reserved | (key.plotStyles ? 1ull << 32 : 0),
      reinterpret_cast<std::uintptr_t>(key.drawing)};
  return static_cast<std::size_t>(fnv1a64(std::as_bytes(std::span(words))));
}

const ResolvedStyleEntry& ResolvedStyleMemo::resolve(const Document& drawing,
                                                     const EntityStyle& style, bool plotStyles) {
  const Key key{&drawing, style, plotStyles};
  if (lastKey_ != nullptr && *lastKey_ == key) return *lastEntry_;
  auto found = entries_.find(key);
  if (found == entries_.end()) {
    // Clearing frees the nodes lastKey_ and lastEntry_ point to, so both are set again below; a
    // rehash on insertion leaves them valid.
    if (entries_.size() >= kMaxEntries) entries_.clear();
    ResolvedStyleEntry entry;
    entry.resolved = resolveEntityStyle(style, drawing.layers, drawing.plotStyles.entries.data(),
                                        plotStyles, drawing.ltScale, medium_);
    entry.layer = drawing.layers.findById(static_cast<std::uint32_t>(style.layerId));
    found = entries_.emplace(key, entry).first;
  }
  lastKey_ = &found->first;
  lastEntry_ = &found->second;
  return found->second;
}

}  // namespace kv::render
