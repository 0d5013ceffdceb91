// The Grid Snap Properties panel above the status bar: the grid spacing and the polar angle
// step of the drawing, each with minus and plus buttons, and the reset of origin and angle.
#include <string>

#include "app/shell/layout/layout.h"
#include "core/text/format_fixed.h"
#include "document/document.h"
#include "render/chrome/panel_geometry.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {

using platform::CanvasRect;
using platform::TextAlignment;

void UiRenderer::drawGridSnapPanel(const Layout& layout, const Document& document) {
  if (!target()) return;
  const GridSnapPopoverLayout& p = layout.gridSnapPopover;
  const CanvasRect& panel = p.panel;
  drawSurface(panel, 11.0f, false, true);
  drawText("Grid Snap Properties",
           {panel.left + 12.0f, panel.top + 8.0f, panel.right - 12.0f, panel.top + 31.0f},
           smallBoldFormat.get(), textColor(), TextAlignment::Leading);
  drawText("Spacing",
           {panel.left + 12.0f, panel.top + 43.0f, panel.left + 94.0f, panel.top + 67.0f},
           smallFormat.get(), textMutedColor(), TextAlignment::Leading);
  drawText("Polar", {panel.left + 12.0f, panel.top + 78.0f, panel.left + 94.0f, panel.top + 102.0f},
           smallFormat.get(), textMutedColor(), TextAlignment::Leading);

  drawFieldBox(p.spacingField, 6.0f, 1.0f,
               formatFixed(document.drafting.gridSnapSpacing, 2) + " mm");
  drawFieldBox(p.polarField, 6.0f, 1.0f,
               formatFixed(document.drafting.polarIncrement, 1) + "\u00B0");
  // The hyphen-minus: the chrome's faces have no U+2212 and would show a missing-glyph box.
  drawGridSnapStepButton(p.spacingDecrease, "-");
  drawGridSnapStepButton(p.spacingIncrease, "+");
  drawGridSnapStepButton(p.polarDecrease, "-");
  drawGridSnapStepButton(p.polarIncrease, "+");

  drawFieldBox(p.reset, 7.0f, 1.0f, "Reset origin / angle");
}

void UiRenderer::drawGridSnapStepButton(const CanvasRect& rect, std::string_view label) {
  if (const auto fill = solidBrush(inputFieldColor()))
    fillRoundedRect(roundedRect(rect, 7.0f), *fill);
  if (const auto border = solidBrush(borderColor()))
    strokeRoundedRect(roundedRect(rect, 7.0f), *border, 1.0f);
  drawText(label, rect, smallBoldFormat.get(), textColor(), TextAlignment::Center);
}

}  // namespace kv::ui
