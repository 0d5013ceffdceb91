// One run of shaped glyphs in one font, as a layout hands it to a painter, and its outline.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gfx/vector_path.h"

typedef struct _PangoFont PangoFont;

namespace kv::platform {

// A counted reference to a font of a collection: while one is held, the font, and with it the
// identity a cache keys on, cannot be freed and reused.
class FontReference {
 public:
  FontReference() = default;
  explicit FontReference(PangoFont* font);  // adds a reference
  FontReference(const FontReference& other);
  FontReference& operator=(const FontReference& other);
  ~FontReference();

  PangoFont* get() const { return font_; }
  explicit operator bool() const { return font_ != nullptr; }
  friend bool operator==(const FontReference& a, const FontReference& b) {
    return a.font_ == b.font_;
  }

 private:
  PangoFont* font_ = nullptr;
};

// Pango's mark for a zero-width glyph that draws nothing (a joiner, a control character).
inline constexpr std::uint32_t kEmptyGlyph = 0x0FFFFFFF;

// Glyphs in logical order from the baseline origin: a left-to-right run advances to the right,
// a right-to-left run (odd bidi level) to the left, each glyph then lying left of its pen
// position. Glyph 0 is a code point no font of the collection has.
struct GlyphRun {
  FontReference font;
  double emSize = 0.0;  // layout units per em
  std::vector<std::uint32_t> glyphs;
  std::vector<float> advances;
  // Per glyph: along the advance direction, and upwards.
  std::vector<std::array<float, 2>> offsets;
  bool sideways = false;
  std::uint8_t bidiLevel = 0;
  double originX = 0.0;  // baseline origin in layout units, y down
  double originY = 0.0;

  bool rightToLeft() const { return (bidiLevel & 1u) != 0; }
};

// The filled outline of every glyph of the run, relative to its baseline origin, y down. Missing
// and empty glyphs add nothing.
VectorPath glyphRunOutline(const GlyphRun& run);

}  // namespace kv::platform
