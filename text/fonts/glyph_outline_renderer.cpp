/*
 * Draws each glyph run through the cached glyph painter or as a filled outline, chosen by its em
 * size times the canvas stretch. The public methods share one painter per call and hand each run
 * to drawRun, which then walks the advances to put a box at each glyph of index 0. The painter is
 * finished before the canvas is drawn on directly.
 */
#include "text/fonts/glyph_outline_renderer.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace kv::ui::cad_outline {

// With singular values a and b, sum is a² + b² and det is ±ab, so the larger one solves a
// quadratic. Scaling by 3 and 2 gives sum 13, det 6, root 5 and sqrt(9) = 3. The max with 0
// catches rounding below zero for pure rotations, where both terms are equal.
double maxStretch(const platform::CanvasTransform& t) {
  const double sum = t.xx * t.xx + t.yx * t.yx + t.xy * t.xy + t.yy * t.yy;
  const double det = t.xx * t.yy - t.xy * t.yx;
  return std::sqrt(0.5 * (sum + std::sqrt(std::max(sum * sum - 4.0 * det * det, 0.0))));
}

// An em of 10 with advance 2 gives width 3.5, height 7 and stroke 0.5, raised from 0.35. An em
// below 1 counts as 1, which keeps the clamp bounds positive and in order. The box stands on the
// baseline, with y growing downwards.
MissingGlyphBox missingGlyphBox(double emSize, double advance, double originX, double originY,
                                double advanceSum, bool rightToLeft) {
  const double w = std::max(emSize, 1.0);
  MissingGlyphBox box;
  box.width = std::clamp(std::fabs(advance), 0.35 * w, w);
  box.height = std::max(0.7 * w, 3.0);
  box.left = rightToLeft ? originX - advanceSum : originX + advanceSum;
  box.top = originY - box.height;
  box.strokeWidth = std::max(0.035 * w, 0.5);
  return box;
}

void GlyphOutlineRenderer::drawLayout(const platform::TextLayout& layout, double x, double y) {
  drawRuns(*layout.glyphRuns(), x, y);
}

void GlyphOutlineRenderer::drawRuns(std::span<const platform::GlyphRun> runs, double x, double y) {
  // Computed once for all runs; this holds because fillOutline restores the transform it changes.
  const double stretch = maxStretch(canvas_.transform());
  platform::CachedGlyphRunPainter painter(canvas_, color_, scaledFonts_);
  for (const platform::GlyphRun& run : runs)
    drawRun(x + run.originX, y + run.originY, run, stretch, painter);
}

bool GlyphOutlineRenderer::drawGlyphRun(double x, double y, const platform::GlyphRun& run) {
  platform::CachedGlyphRunPainter painter(canvas_, color_, scaledFonts_);
  return drawRun(x, y, run, maxStretch(canvas_.transform()), painter);
}

bool GlyphOutlineRenderer::drawRun(double x, double y, const platform::GlyphRun& run,
                                   double stretch, platform::CachedGlyphRunPainter& painter) {
  if (!run.font) return false;
  if (run.glyphs.empty()) return true;
  // NaN compares false, so a transform without a size falls to the outline.
  const bool small = run.emSize * stretch <= maxCachedEmPixels_;
  // A small run also falls back to the outline when the painter does not show it.
  if (small && painter.show(run, x, y)) {
    ++cachedRuns;
  } else {
    painter.finish();
    fillOutline(x, y, run);
    ++outlinedRuns;
  }

  double advanceSum = 0.0;
  for (std::size_t i = 0; i < run.glyphs.size(); ++i) {
    // The advance list may be shorter than the glyph list; a glyph without an entry counts as half
    // an em.
    const double advance = i < run.advances.size() ? run.advances[i] : run.emSize * 0.5;
    if (run.glyphs[i] == 0) {
      ++missingGlyphs;
      painter.finish();
      drawMissingGlyph(missingGlyphBox(run.emSize, advance, x, y, advanceSum, run.rightToLeft()));
    }
    // Summed for present glyphs too, since a later box is placed by everything before it.
    advanceSum += advance;
  }
  return true;
}

// The outline is relative to the baseline origin, so the position goes into the transform and one
// cached path serves every place the run is drawn.
void GlyphOutlineRenderer::fillOutline(double x, double y, const platform::GlyphRun& run) {
  const std::shared_ptr<const platform::VectorPath> outline =
      geometryCache_ ? geometryCache_->outlineFor(collectionIdentity_, run)
                     : std::make_shared<const platform::VectorPath>(platform::glyphRunOutline(run));
  const platform::CanvasTransform saved = canvas_.transform();
  canvas_.setTransform(saved.translatedBefore(x, y));
  canvas_.fillPath(*outline, color_);
  canvas_.setTransform(saved);
}

void GlyphOutlineRenderer::drawMissingGlyph(const MissingGlyphBox& box) {
  const double right = box.left + box.width;
  const double bottom = box.top + box.height;
  platform::VectorPath path;
  path.moveTo(box.left, box.top);
  path.lineTo(right, box.top);
  path.lineTo(right, bottom);
  path.lineTo(box.left, bottom);
  path.close();
  path.moveTo(box.left, box.top);
  path.lineTo(right, bottom);
  path.moveTo(right, box.top);
  path.lineTo(box.left, bottom);
  canvas_.strokePath(path, box.strokeWidth, color_);
}

}  // namespace kv::ui::cad_outline
