// The styles of one render call, each distinct style of each drawing resolved once: a frame of
// a million entities in a handful of styles would otherwise resolve layer, linetype and plot
// style a million times over.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>

#include "core/store/entity_style.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv {

class Document;
struct LayerRecord;

namespace render {

struct ResolvedStyleEntry {
  ResolvedEntityStyle resolved;
  // The style's layer; null when it does not exist.
  const LayerRecord* layer = nullptr;
};

class ResolvedStyleMemo {
 public:
  // A drawing with more distinct styles than this in one call starts the memo over.
  static constexpr std::size_t kMaxEntries = 4096;

  // A print resolves every colour for the paper it lands on.
  explicit ResolvedStyleMemo(StyleMedium medium = StyleMedium::kCanvas) : medium_(medium) {}

  // Valid until the next call.
  const ResolvedStyleEntry& resolve(const Document& drawing, const EntityStyle& style,
                                    bool plotStyles);

 private:
  struct Key {
    const Document* drawing = nullptr;
    EntityStyle style;
    bool plotStyles = false;

    friend bool operator==(const Key&, const Key&) = default;
  };
  struct KeyHash {
    std::size_t operator()(const Key& key) const;
  };

  StyleMedium medium_;
  std::unordered_map<Key, ResolvedStyleEntry, KeyHash> entries_;
  // Runs of one style are the common case: the last answer is checked first.
  const Key* lastKey_ = nullptr;
  const ResolvedStyleEntry* lastEntry_ = nullptr;
};

}  // namespace render
}  // namespace kv
