/*
 * Turns the panel's row and shape requests into immediate renderer calls. The row methods build on
 * the small fill, outline and text helpers, which fetch their brush or text format from the
 * renderer at each call, so nothing is cached here. Boxes are painted before their text, since
 * later drawing covers earlier drawing. Positions come from the caller, except for the Layer
 * status rows, which read a shared cursor and advance it, so their call order is their order on
 * screen.
 */
#include "render/chrome/panels/side_panel_rows.h"

#include "app/shell/layout/side_panel_geometry.h"
#include "app/shell/theme/ui_theme.h"
#include "document/document.h"
#include "render/chrome/panel_geometry.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {

using platform::CanvasColor;
using platform::CanvasRect;
using platform::TextAlignment;

// The renderer and document are held by reference, so both must outlive this object.
SidePanelRows::SidePanelRows(UiRenderer& renderer, const Document& document, float left,
                             float right)
    : renderer_(renderer), document_(document), left_(left), right_(right) {}

// If the renderer gives no brush the shape is left out and painting goes on; the outline and
// circle helpers do the same.
void SidePanelRows::fillRounded(const CanvasRect& rect, float radius, CanvasColor color) {
  if (const auto brush = renderer_.solidBrush(color))
    renderer_.fillRoundedRect(roundedRect(rect, radius), *brush);
}

void SidePanelRows::outlineRounded(const CanvasRect& rect, float radius, CanvasColor color,
                                   float width) {
  if (const auto brush = renderer_.solidBrush(color))
    renderer_.strokeRoundedRect(roundedRect(rect, radius), *brush, width);
}

void SidePanelRows::fillCircle(platform::CanvasPoint centre, float radius, CanvasColor color) {
  if (const auto brush = renderer_.solidBrush(color))
    renderer_.fillEllipse({centre, radius, radius}, *brush);
}

void SidePanelRows::text(std::string_view text, const CanvasRect& rect, CanvasColor color,
                         bool centred) {
  renderer_.drawText(text, rect, renderer_.smallFormat.get(), color,
                     centred ? TextAlignment::Center : TextAlignment::Leading);
}

void SidePanelRows::boldText(std::string_view text, const CanvasRect& rect, CanvasColor color,
                             bool centred) {
  renderer_.drawText(text, rect, renderer_.smallBoldFormat.get(), color,
                     centred ? TextAlignment::Center : TextAlignment::Leading);
}

// labelWidth is read at each call, so a change affects only the rows drawn after it. The box is 30
// high, which leaves a gap of 2 when rows are placed 32 apart.
void SidePanelRows::propertyRow(float y, std::string_view label, std::string_view value) {
  const float valueLeft = left_ + labelWidth;
  text(label, {left_, y, valueLeft, y + 32.0f}, textMutedColor());
  fillRounded({valueLeft, y, right_, y + 30.0f}, 6.0f, inputFieldColor());
  text(value, {valueLeft + 8.0f, y, right_ - 8.0f, y + 30.0f}, textColor());
}

// The fill must come before the outline and caption, or it would cover them.
void SidePanelRows::smallButton(const CanvasRect& rect, std::string_view label, bool active) {
  fillRounded(rect, 7.0f, active ? accentBackgroundColor() : inputFieldColor());
  if (active) outlineRounded(rect, 7.0f, colorWithAlpha(livePalette().accent, 0.48f), 1.0f);
  text(label, rect, textColor(), true);
}

// The label column is fixed at 64 here and does not follow labelWidth. The value box comes from
// panelFieldRect, so its edges are set there and not by the button positions above.
void SidePanelRows::stepperRow(float y, std::string_view label, std::string_view value) {
  text(label, {left_, y, left_ + 64.0f, y + 32.0f}, textMutedColor());
  smallButton({left_ + 64.0f, y, left_ + 92.0f, y + 28.0f}, "-", false);
  smallButton({right_ - 28.0f, y, right_, y + 28.0f}, "+", false);
  const CanvasRect box = panelFieldRect(left_, right_, y);
  fillRounded(box, 6.0f, inputFieldColor());
  text(value, box, textColor(), true);
}

// All strokes of a glyph share one brush, fetched first; without it nothing is drawn. An unknown
// kind also draws nothing, and the row's label and value still appear.
void SidePanelRows::layerRowGlyph(int kind, float x, float y) {
  const auto brush = renderer_.solidBrush(textMutedColor());
  if (!brush) return;
  const auto line = [&](float x0, float y0, float x1, float y1, float width) {
    renderer_.drawLine({x0, y0}, {x1, y1}, *brush, width);
  };
  switch (kind) {
    case 0:  // three staggered strokes with a dot: the current layer
      line(x - 7.0f, y - 5.0f, x + 7.0f, y - 5.0f, 1.3f);
      line(x - 4.0f, y, x + 7.0f, y, 1.3f);
      line(x - 7.0f, y + 5.0f, x + 4.0f, y + 5.0f, 1.3f);
      renderer_.fillEllipse({{x + 6.0f, y - 5.0f}, 2.0f, 2.0f}, *brush);
      return;
    case 1:  // a struck-through circle: the colour
      renderer_.strokeEllipse({{x, y}, 6.5f, 6.5f}, *brush, 1.3f);
      line(x - 4.0f, y + 4.0f, x + 4.0f, y - 4.0f, 1.3f);
      return;
    case 2:  // dash, dash, dot: the linetype
      line(x - 7.0f, y, x - 2.0f, y, 1.4f);
      line(x + 1.0f, y, x + 5.0f, y, 1.4f);
      line(x + 7.0f, y, x + 8.0f, y, 1.4f);
      return;
    default:
      return;
  }
}

// Callers set rowTop before the first row. With rowTop 100 and rowHeight 32 the value box spans
// 100 to 130 and the next row starts at 132.
void SidePanelRows::layerStatusRow(int kind, std::string_view label, std::string_view value,
                                   bool showColourDot) {
  const float y = rowTop;
  const float h = rowHeight;
  layerRowGlyph(kind, left_ + 8.0f, y + h / 2.0f);
  const float labelLeft = left_ + labelOffset;
  const float m = labelLeft + statusLabelWidth;
  text(label, {labelLeft, y, m, y + h}, textMutedColor());
  fillRounded({m, y, right_, y + h - 2.0f}, 6.0f, inputFieldColor());
  // The dot reaches from 7.5 to 18.5 inside the box, so the value starts at 25 instead of 8 to
  // stay clear of it.
  if (showColourDot) {
    // The layer's colour is drawn at full alpha, so the dot is opaque.
    fillCircle({m + 13.0f, y + (h - 2.0f) / 2.0f}, 5.5f,
               colorWithAlpha(document_.layers.currentLayer().color, 1.0f));
    text(value, {m + 25.0f, y, right_ - 5.0f, y + h - 2.0f}, textColor());
  } else {
    text(value, {m + 8.0f, y, right_ - 8.0f, y + h - 2.0f}, textColor());
  }
  rowTop += h;
}

void SidePanelRows::drawIconShape(std::uint32_t id, float cx, float cy, CanvasColor color,
                                  float strokeWidth) {
  // The icon painter fills 0.8 of its square, so a square of 18.75 gives the 15-unit cell.
  constexpr float kHalfSquare = 15.0f / 0.8f / 2.0f;
  renderer_.drawIcon(id, {cx - kHalfSquare, cy - kHalfSquare, cx + kHalfSquare, cy + kHalfSquare},
                     color, strokeWidth, 0.0f, 0.0f);
}

}  // namespace kv::ui
