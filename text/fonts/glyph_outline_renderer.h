// Draws laid-out CAD text under the canvas transform, so text scales, rotates and shears exactly
// like the geometry around it: glyphs up to a size come from the font's rasterised glyph cache,
// larger ones are filled outlines, and a glyph no program font has is drawn as a crossed box and
// counted.
#pragma once

#include <cstdint>
#include <span>

#include "platform/gfx/canvas.h"
#include "platform/text/text_layout.h"
#include "text/fonts/glyph_run_geometry_cache.h"

namespace kv::ui::cad_outline {

// Glyphs whose em spans more device pixels than this are filled as outlines instead of being
// rasterised into the glyph cache: images that large cost more memory than they save time, and
// a screen seldom shows many of them.
inline constexpr double kMaxCachedGlyphEmPixels = 256.0;

// How far the transform stretches a unit length at most (its largest singular value).
double maxStretch(const platform::CanvasTransform& transform);

// The placeholder of a missing glyph at advance sum `advanceSum` of its run.
struct MissingGlyphBox {
  double left = 0.0;
  double top = 0.0;
  double width = 0.0;
  double height = 0.0;
  double strokeWidth = 0.0;
};

MissingGlyphBox missingGlyphBox(double emSize, double advance, double originX, double originY,
                                double advanceSum, bool rightToLeft);

class GlyphOutlineRenderer {
 public:
  // geometryCache and scaledFonts may be null (no caching); collectionIdentity names the fonts
  // the runs come from, for the outline cache. Runs whose em spans at most maxCachedEmPixels
  // device pixels draw from the glyph cache.
  GlyphOutlineRenderer(platform::Canvas& canvas, platform::CanvasColor color,
                       GlyphRunGeometryCache* geometryCache, std::uint64_t collectionIdentity,
                       platform::ScaledFontCache* scaledFonts = nullptr,
                       double maxCachedEmPixels = kMaxCachedGlyphEmPixels)
      : canvas_(canvas),
        color_(color),
        geometryCache_(geometryCache),
        collectionIdentity_(collectionIdentity),
        scaledFonts_(scaledFonts),
        maxCachedEmPixels_(maxCachedEmPixels) {}

  // Every run of the layout, its top-left corner at (x, y) in canvas units.
  void drawLayout(const platform::TextLayout& layout, double x, double y);
  // The runs of a layout, as drawLayout draws them.
  void drawRuns(std::span<const platform::GlyphRun> runs, double x, double y);
  // One run from the baseline origin (x, y). False, drawing nothing, for a run without a font.
  bool drawGlyphRun(double x, double y, const platform::GlyphRun& run);

  std::uint32_t missingGlyphs = 0;
  // Runs drawn from the glyph cache and runs filled as outlines.
  std::uint32_t cachedRuns = 0;
  std::uint32_t outlinedRuns = 0;

 private:
  // One run under a transform stretching lengths by at most stretch, its cached glyphs drawn
  // through the painter.
  bool drawRun(double x, double y, const platform::GlyphRun& run, double stretch,
               platform::CachedGlyphRunPainter& painter);
  void fillOutline(double x, double y, const platform::GlyphRun& run);
  void drawMissingGlyph(const MissingGlyphBox& box);

  platform::Canvas& canvas_;
  platform::CanvasColor color_;
  GlyphRunGeometryCache* geometryCache_;
  std::uint64_t collectionIdentity_;
  platform::ScaledFontCache* scaledFonts_;
  double maxCachedEmPixels_;
};

}  // namespace kv::ui::cad_outline
