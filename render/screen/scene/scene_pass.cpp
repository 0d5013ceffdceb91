// One view of the window as its paint draws it: the canvas card with its drop shadow, the
// view's content, the sun-shadow preview and the magnifier, and the text statistics reported
// once a second.
#include <cmath>
#include <span>
#include <string>
#include <vector>

#include "app/shell/layout/layout.h"
#include "compute/solar/sun_position.h"
#include "document/document.h"
#include "platform/gfx/canvas.h"
#include "platform/log/debug_output.h"
#include "render/chrome/theme_colors.h"
#include "render/screen/interaction_overlay.h"
#include "render/screen/mapped_path.h"
#include "render/screen/scene/shadow_quads.h"
#include "render/screen/scene/text_stats_lines.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

constexpr std::uint64_t kFrameLayoutBudget = 128;
constexpr float kCanvasRadius = 13.0f;
constexpr float kDropShadowDx = 2.0f;
constexpr float kDropShadowDy = 4.0f;
constexpr float kDropShadowAlphaDark = 0.24f;
constexpr float kDropShadowAlphaLight = 0.10f;
// Below this many pixels per drawing unit the view cannot be mapped.
constexpr double kMinShadowScale = 1e-12;
constexpr platform::CanvasColor kShadowFill{0.18823529, 0.30588236, 0.5411765, 0.21};
constexpr platform::CanvasColor kShadowOutline{0.4862745, 0.6078432, 0.8431373, 0.75};
constexpr double kShadowOutlineWidth = 1.0;
constexpr std::uint64_t kStatisticsIntervalMs = 1000;

bool finite(platform::CanvasPoint p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

}  // namespace

// Draws from back to front: shadow, card, content under a clip, sun shadows over the content, and
// last the loupe outside that clip. The target is asked for again after the content, because
// drawing can lose it.
void UiRenderer::drawScene(const Layout& layout, const Document& document, double scale,
                           Vec2 centre, bool showGrid, const InteractionOverlay& overlay,
                           bool shadows, const SunSample* sun) {
  // The count starts again with each call, before any text is drawn, so one pass can't use up what
  // the next may create.
  textLayouts.creationBudget = kFrameLayoutBudget;
  textLayouts.createdInWindow = 0;
  platform::ImageCanvas* canvas = target();
  if (!canvas) return;
  const platform::CanvasRect& rect = layout.canvas;
  const float shadowAlpha = isDarkTheme() ? kDropShadowAlphaDark : kDropShadowAlphaLight;
  // The shadow is the card's own rectangle moved 2 right and 4 down, so a card spanning 100 to 500
  // across casts one from 102 to 502. It has to come before the card, which then covers all but
  // the strip along the right and bottom edges.
  if (const auto brush = solidBrush({0.0, 0.0, 0.0, shadowAlpha})) {
    canvas->fillRoundedRect({{rect.left + kDropShadowDx, rect.top + kDropShadowDy,
                              rect.right + kDropShadowDx, rect.bottom + kDropShadowDy},
                             kCanvasRadius,
                             kCanvasRadius},
                            *brush);
  }
  // Alpha is forced to 1, or the shadow underneath would show through the card.
  if (const auto brush = solidBrush(colorWithAlpha(document.viewportBackground, 1.0f)))
    canvas->fillRoundedRect({rect, kCanvasRadius, kCanvasRadius}, *brush);

  canvas->pushAxisAlignedClip(rect);
  // The counter runs on over several passes until a report resets it, so only a change from this
  // value tells that this pass put texts off.
  const std::uint64_t deferredBefore = textStats.deferred;
  drawSceneContent(layout, document, scale, centre, showGrid, overlay, true);
  // A lost target takes its clips with it.
  if (!target()) return;
  if (textStats.deferred != deferredBefore &&
      textLayouts.drawnTextCount() < TextFormatCache::kMaxDrawnTexts) {
    // Waiting helps only while the cache can still take the texts put off.
    layoutsDeferred = true;
  }
  if (shadows && sun != nullptr && scale > kMinShadowScale)
    drawShadowPreview(layout, document, scale, centre, *sun);
  // Popped before the loupe is drawn, so that the canvas rectangle doesn't cut it.
  target()->popClip();

  drawLoupe(layout, document, scale, centre, showGrid, overlay);
  if (reportTextStats != 0) reportTextStatistics();
}

// Collects the quads that matter for the visible box and paints them one at a time. The fill is
// translucent, so where two quads overlap the tint is stronger than under one.
void UiRenderer::drawShadowPreview(const Layout& layout, const Document& document, double scale,
                                   Vec2 centre, const SunSample& sun) {
  const SceneViewMapping mapping(layout.canvas, centre, scale);
  const Aabb2 viewBox = mapping.viewBox(layout.canvas);
  const std::vector<ShadowQuad> quads =
      collectShadowQuads(document, sun.azimuth, sun.elevation, &viewBox);
  platform::ImageCanvas* canvas = target();
  if (!canvas || quads.empty()) return;
  const auto toScreen = [&mapping](Vec2 p) { return mapping.toScreen(p); };
  for (const ShadowQuad& quad : quads) {
    // The order walks round the edge: along a to b, across to the shifted b, and back by the
    // shifted a. Swapping the last two would cross the sides.
    const Vec2 corners[4] = {quad.a, quad.b, quad.bShifted, quad.aShifted};
    // One corner that maps to infinity or NaN drops its whole quad, and the remaining quads are
    // still drawn.
    bool drawable = true;
    for (const Vec2 corner : corners)
      drawable = drawable && finite(toScreen(corner));
    if (!drawable) continue;
    const platform::VectorPath figure = closedPathThrough(std::span<const Vec2>(corners), toScreen);
    canvas->fillPath(figure, kShadowFill);
    canvas->strokePath(figure, kShadowOutlineWidth, kShadowOutline);
  }
}

void UiRenderer::reportTextStatistics() {
  const std::uint64_t now = tickMilliseconds();
  // The first test protects the unsigned subtraction: with now at 500 and the last report at 1500
  // the difference would wrap to a huge number and pass for a full interval. The check runs only
  // when a scene is drawn, so reports can lie further apart than the interval.
  if (now < lastTextStatsReportMs || now - lastTextStatsReportMs < kStatisticsIntervalMs) return;
  if (const std::string native = nativeTextLine(textStats); !native.empty())
    platform::writeDebugOutput(native);
  platform::writeDebugOutput(
      textRenderLine(textStats, textLayouts.layoutCount(), textLayouts.estimatedBytes()));
  // Each report covers the interval since the one before.
  textStats = {};
  lastTextStatsReportMs = now;
}

}  // namespace kv::ui
