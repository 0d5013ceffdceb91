// CAD text on the painter's canvas: laid out once in the program's fonts at 64 DIP and drawn
// under a transform that scales its capitals to the text's height, shears and turns it onto the
// text's insertion point, its glyphs from the fonts' rasterised glyph cache (outlines when they
// are very large).
#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/text/drawn_text_slant.h"
#include "platform/text/private_font_collection.h"
#include "render/view/ui_renderer.h"
#include "text/fonts/glyph_outline_renderer.h"

namespace kv::ui {
namespace {

constexpr float kMinHeight = 1.5f;
constexpr float kMinHeightAllowSmall = 0.5f;
// The placeholder box of text that cannot be laid out.
constexpr float kMinPlaceholderSide = 8.0f;
constexpr float kMaxPlaceholderSide = 36.0f;
constexpr double kPlaceholderStroke = 1.4;

void drawPlaceholder(platform::Canvas& canvas, platform::CanvasPoint point, float height,
                     platform::CanvasColor color) {
  const float side = std::clamp(height, kMinPlaceholderSide, kMaxPlaceholderSide);
  const double left = point.x;
  const double top = point.y - side;
  const double right = point.x + side;
  const double bottom = point.y;
  platform::VectorPath box;
  box.moveTo(left, top);
  box.lineTo(right, top);
  box.lineTo(right, bottom);
  box.lineTo(left, bottom);
  box.close();
  box.moveTo(left, top);
  box.lineTo(right, bottom);
  box.moveTo(right, top);
  box.lineTo(left, bottom);
  canvas.strokePath(box, kPlaceholderStroke, color);
}

}  // namespace

bool UiRenderer::drawCadText(platform::Canvas* canvas, std::string_view text,
                             platform::CanvasPoint point, float height, float rotation,
                             float wrapWidth, bool isMText, platform::CanvasColor color,
                             const CadTextOptions* options) {
  if (!canvas || !std::isfinite(height) || !(height > 0.0f)) return false;
  const CadTextOptions defaults;
  const CadTextOptions& o = options ? *options : defaults;
  const bool counting = o.collectStatistics != 0;
  if (counting) ++textStats.cand;
  const float threshold = o.allowSmall ? kMinHeightAllowSmall : kMinHeight;
  if (!o.alwaysDraw && height < threshold) {
    if (counting) ++textStats.lod;
    return false;
  }
  const TextFormatCache::DrawnText drawnText = textLayouts.acquireDrawnText(
      text, isMText, wrapWidth, static_cast<float>(o.lineSpacing), o.alignment, o.budgeted != 0);
  if (counting) textStats.cmapMissing += drawnText.missingCodePoints;
  if (!drawnText.valid) {
    if (counting) ++textStats.shxUnresolved;
    return false;
  }
  if (!drawnText.runs) {
    drawPlaceholder(*canvas, point, height, color);
    if (counting) ++textStats.shxUnresolved;
    return false;
  }
  // On the window's own target the cached brush; any other canvas draws the colour directly.
  std::shared_ptr<const platform::SolidBrush> brush;
  if (canvas == target()) {
    brush = solidBrush(color);
    if (!brush) return false;
  }
  const platform::CanvasColor drawn = brush ? brush->color() : color;

  const platform::CanvasTransform saved = canvas->transform();
  const double em = height / kTextLayoutHeight;
  const double widthFactor = drawnWidthFactor(o.widthFactor);
  // The layout's y axis runs down the canvas, as the canvas's does: a rotation turns the layout
  // clockwise on the canvas (the callers pass the drawing's counter-clockwise angle negated),
  // and a positive oblique angle moves its upper rows forward, against its y axis.
  const double lean = drawnObliqueLean(o.obliqueAngle);
  const double angle = rotation * std::numbers::pi / 180.0;
  platform::CanvasTransform layoutToCanvas;
  layoutToCanvas.xx = widthFactor * em * std::cos(angle);
  layoutToCanvas.yx = widthFactor * em * std::sin(angle);
  layoutToCanvas.xy = em * (-widthFactor * lean * std::cos(angle) - std::sin(angle));
  layoutToCanvas.yy = em * (-widthFactor * lean * std::sin(angle) + std::cos(angle));
  const double drop = insertionPointDepth(isMText);
  layoutToCanvas.x0 = point.x - drop * layoutToCanvas.xy;
  layoutToCanvas.y0 = point.y - drop * layoutToCanvas.yy;
  canvas->setTransform(saved.after(layoutToCanvas));

  const platform::PrivateFontCollection* fonts = fontRuntime.collection();
  cad_outline::GlyphOutlineRenderer renderer(*canvas, drawn, &glyphOutlines,
                                             fonts ? fonts->identity() : 0, &glyphFonts);
  renderer.drawRuns(*drawnText.runs, 0.0, 0.0);
  canvas->setTransform(saved);
  if (counting) textStats.shxUnresolved += renderer.missingGlyphs;
  if (canvas->inError()) return false;
  if (counting) ++textStats.drawn;
  return true;
}

bool UiRenderer::drawCadTextOnScreen(std::string_view text, platform::CanvasPoint point,
                                     float height, float rotation, float wrapWidth, bool isMText,
                                     platform::CanvasColor color, const CadTextOptions* options) {
  return drawCadText(target(), text, point, height, rotation, wrapWidth, isMText, color, options);
}

}  // namespace kv::ui
