// Draws laid-out CAD text as filled glyph outlines under the canvas transform, so text scales,
// rotates and shears exactly like the geometry around it; a glyph no program font has is drawn
// as a crossed box and counted.
#pragma once

#include <cstdint>

#include "platform/gfx/canvas.h"
#include "platform/text/text_layout.h"
#include "text/fonts/glyph_run_geometry_cache.h"

namespace kv::ui::cad_outline {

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
  // geometryCache may be null (no caching); collectionIdentity names the fonts the runs come
  // from, for the cache.
  GlyphOutlineRenderer(platform::Canvas& canvas, platform::CanvasColor color,
                       GlyphRunGeometryCache* geometryCache, std::uint64_t collectionIdentity)
      : canvas_(canvas),
        color_(color),
        geometryCache_(geometryCache),
        collectionIdentity_(collectionIdentity) {}

  // Every run of the layout, its top-left corner at (x, y) in canvas units.
  void drawLayout(const platform::TextLayout& layout, double x, double y);
  // One run from the baseline origin (x, y). False, drawing nothing, for a run without a font.
  bool drawGlyphRun(double x, double y, const platform::GlyphRun& run);

  std::uint32_t missingGlyphs = 0;

 private:
  void drawMissingGlyph(const MissingGlyphBox& box);

  platform::Canvas& canvas_;
  platform::CanvasColor color_;
  GlyphRunGeometryCache* geometryCache_;
  std::uint64_t collectionIdentity_;
};

}  // namespace kv::ui::cad_outline
