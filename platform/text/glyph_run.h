// One run of shaped glyphs in one font, as a layout hands it to a painter: its outline, or its
// glyphs drawn from the font's rasterised glyph cache.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/gfx/vector_path.h"

typedef struct _PangoFont PangoFont;
typedef struct _cairo_font_face cairo_font_face_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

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

// The scaled fonts last drawn with, each held by a reference: in a steady frame, runs of the same
// face under the same matrix neither look theirs up in Cairo's shared table nor let it go.
class ScaledFontCache {
 public:
  static constexpr std::size_t kEntries = 16;

  ScaledFontCache() = default;
  ~ScaledFontCache();
  ScaledFontCache(const ScaledFontCache&) = delete;
  ScaledFontCache& operator=(const ScaledFontCache&) = delete;

  // The face at the font matrix (xx, yx, xy, yy), unhinted; the cache keeps the reference.
  // Null when Cairo cannot make it (a matrix that cannot be inverted).
  cairo_scaled_font_t* find(cairo_font_face_t* face, const std::array<double, 4>& matrix);

 private:
  struct Entry {
    cairo_font_face_t* face = nullptr;
    std::array<double, 4> matrix{};
    cairo_scaled_font_t* font = nullptr;
  };
  std::array<Entry, kEntries> entries_;
  std::size_t next_ = 0;  // the entry the next new font replaces
};

// Draws the run from its baseline origin (x, y) in the canvas's current units with the glyph
// images of a scaled font made from the run's FreeType face under the whole map from the run's
// em to device pixels, unhinted and without metric hinting, so a glyph is rasterised once per
// size and matrix and later draws copy it. Missing and empty glyphs draw nothing. False, having
// drawn nothing, when the run has no font or no scaled font can be made for that map (the
// caller then fills the outline). fonts may be null: the scaled font is then looked up anew.
bool showCachedGlyphRun(Canvas& canvas, const GlyphRun& run, double x, double y, CanvasColor color,
                        ScaledFontCache* fonts);

// Draws runs one after another as showCachedGlyphRun does, in one colour under the canvas's
// transform as it stood at the first run: the context is set up once for all of them and given
// back by finish (or the painter's end), which the caller calls before drawing anything else.
class CachedGlyphRunPainter {
 public:
  CachedGlyphRunPainter(Canvas& canvas, CanvasColor color, ScaledFontCache* fonts)
      : canvas_(canvas), color_(color), fonts_(fonts) {}
  ~CachedGlyphRunPainter();
  CachedGlyphRunPainter(const CachedGlyphRunPainter&) = delete;
  CachedGlyphRunPainter& operator=(const CachedGlyphRunPainter&) = delete;

  // As showCachedGlyphRun.
  bool show(const GlyphRun& run, double x, double y);
  // Gives the context back as it was before the first run; a later show sets it up again.
  void finish();

 private:
  Canvas& canvas_;
  CanvasColor color_;
  ScaledFontCache* fonts_;
  CanvasTransform transform_;   // the canvas's, while the context draws in device pixels
  cairo_t* context_ = nullptr;  // set while the context is set up for the runs
  cairo_scaled_font_t* current_ = nullptr;  // the context's scaled font while set up
};

}  // namespace kv::platform
