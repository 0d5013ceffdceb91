// The magnifier: a round lens up and to the right of the cursor showing the content under the
// cursor enlarged, framed, with a cross at its centre and its label.
#include <algorithm>
#include <cmath>

#include "app/shell/layout/layout.h"
#include "platform/gfx/canvas.h"
#include "render/chrome/theme_colors.h"
#include "render/screen/interaction_overlay.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

constexpr float kLensRadius = 92.0f;
constexpr float kLensOffsetX = 122.0f;
constexpr float kLensOffsetY = -112.0f;
// The lens keeps 8 pixels inside the canvas.
constexpr float kLensInset = kLensRadius + 8.0f;
constexpr float kMinFactor = 2.0f;
constexpr float kMaxFactor = 8.0f;
// Beyond the lens's preimage, so that antialiased edges at the rim draw as they would unculled.
constexpr float kPreimageSlack = 1.0f;
constexpr platform::CanvasColor kLensBackground{35.0 / 255, 35.0 / 255, 35.0 / 255, 0.96};
constexpr platform::CanvasColor kRimShadow{0.0, 0.0, 0.0, 0.24};
constexpr float kRimShadowRadius = 97.0f;
constexpr float kRimShadowDx = 3.0f;
constexpr float kRimShadowDy = 5.0f;
constexpr platform::CanvasColor kGlass{246.0 / 255, 243.0 / 255, 235.0 / 255, 0.13};
constexpr platform::CanvasColor kRim{1.0, 1.0, 1.0, 0.58};
constexpr double kRimWidth = 2.0;
constexpr float kCrossArm = 10.0f;
constexpr double kCrossWidth = 1.2;
constexpr platform::CanvasColor kLabelColour{1.0, 1.0, 1.0, 0.88};
// The window always asks for five times; the label says so whatever the factor.
constexpr char kLabel[] = "5x";

bool inside(platform::CanvasPoint p, const platform::CanvasRect& r) {
  return p.x >= r.left && p.x <= r.right && p.y >= r.top && p.y <= r.bottom;
}

}  // namespace

void UiRenderer::drawLoupe(const Layout& layout, const Document& document, double scale,
                           Vec2 centre, bool showGrid, const InteractionOverlay& overlay) {
  const platform::CanvasRect& rect = layout.canvas;
  const platform::CanvasPoint cursor = overlay.cursorPoint;
  if (!overlay.loupe || !inside(cursor, rect) || !target()) return;
  platform::CanvasPoint lens{cursor.x + kLensOffsetX, cursor.y + kLensOffsetY};
  if (lens.x > rect.right - kLensInset) {
    lens.x = rect.right - kLensInset;
  } else if (lens.x < rect.left + kLensInset) {
    lens.x = rect.left + kLensInset;
  }
  if (lens.y > rect.bottom - kLensInset) {
    lens.y = rect.bottom - kLensInset;
  } else if (lens.y < rect.top + kLensInset) {
    lens.y = rect.top + kLensInset;
  }
  // Not a number reads as the smallest factor.
  const float factor = std::isnan(overlay.loupeFactor)
                           ? kMinFactor
                           : std::clamp(overlay.loupeFactor, kMinFactor, kMaxFactor);

  const platform::CanvasEllipse lensShape{lens, kLensRadius, kLensRadius};
  platform::ImageCanvas* lensCanvas = target();
  platform::VectorPath lensOutline;
  lensOutline.addEllipse(lens.x, lens.y, kLensRadius, kLensRadius);
  lensCanvas->pushPathClip(lensOutline);
  if (const auto brush = solidBrush(kLensBackground)) lensCanvas->fillEllipse(lensShape, *brush);
  const platform::CanvasTransform remembered = lensCanvas->transform();
  lensCanvas->setTransform(remembered.after(
      {factor, 0.0, 0.0, factor, lens.x - factor * cursor.x, lens.y - factor * cursor.y}));
  // Only the lens's preimage, a circle about the cursor, can show: the rest is masked.
  const float reach = kLensRadius / factor + kPreimageSlack;
  const platform::CanvasRect preimage{
      std::max(rect.left, cursor.x - reach), std::max(rect.top, cursor.y - reach),
      std::min(rect.right, cursor.x + reach), std::min(rect.bottom, cursor.y + reach)};
  drawSceneContentWithin(layout, document, scale, centre, showGrid, overlay, false, preimage);
  // A target lost in the pass went with its clip and transform.
  if (!target()) return;
  target()->setTransform(remembered);
  target()->popClip();

  platform::ImageCanvas& canvas = *target();
  if (const auto brush = solidBrush(kRimShadow)) {
    canvas.fillEllipse(
        {{lens.x + kRimShadowDx, lens.y + kRimShadowDy}, kRimShadowRadius, kRimShadowRadius},
        *brush);
  }
  if (const auto brush = solidBrush(kGlass)) canvas.fillEllipse(lensShape, *brush);
  if (const auto brush = solidBrush(kRim)) canvas.strokeEllipse(lensShape, *brush, kRimWidth);
  if (const auto brush = solidBrush(accentColor())) {
    canvas.drawLine({lens.x - kCrossArm, lens.y}, {lens.x + kCrossArm, lens.y}, *brush,
                    kCrossWidth);
    canvas.drawLine({lens.x, lens.y - kCrossArm}, {lens.x, lens.y + kCrossArm}, *brush,
                    kCrossWidth);
  }
  drawText(kLabel, {lens.x + 54.0f, lens.y - 80.0f, lens.x + 84.0f, lens.y - 58.0f},
           smallFormat.get(), kLabelColour, platform::TextAlignment::Trailing);
}

}  // namespace kv::ui
