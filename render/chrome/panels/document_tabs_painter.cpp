// The document tabs: the strip above the canvas with its "+" and overflow buttons, the overflow
// menu, and the vertical rail of the host drawing and its reference sources.
#include <algorithm>
#include <span>

#include "render/chrome/panel_geometry.h"
#include "render/chrome/panels/chrome_frame.h"
#include "render/chrome/text_conversions.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

using platform::CanvasColor;
using platform::CanvasRect;
using platform::TextAlignment;

constexpr float kTabRadius = 7.0f;

// The dark theme takes a stronger shadow, 0.24 against 0.10 opacity.
CanvasColor shadowColor() {
  return {0.0, 0.0, 0.0, isDarkTheme() ? 0.24 : 0.10};
}

// Each edge has its own offset, so a rectangle can grow as well as move: the rail's 1.5 left and
// 2.0 right make its shadow 0.5 wider than the tab.
CanvasRect shifted(const CanvasRect& r, float dl, float dt, float dr, float db) {
  return {r.left + dl, r.top + dt, r.right + dr, r.bottom + db};
}

// The rail's arrow mark belongs to the reference sources: neither the host drawing (id 0) nor
// the row that counts the entries left out.
bool isReferenceSource(const DocumentTabItem& item) {
  return item.id != 0 && item.id != kRailOverflowRowId;
}

}  // namespace

// The buttons come after the tabs and cover any tab that reaches under them. The open menu is not
// painted from here; drawTabOverflowMenu does that, and has to run later to lie on top.
void UiRenderer::drawDocumentTabs(const DocumentTabStrip& strip) {
  if (!target()) return;
  for (const DocumentTabItem& tab : strip.tabs)
    if (!tab.active) drawDocumentTab(tab);
  // The active tab lies over its neighbours.
  for (const DocumentTabItem& tab : strip.tabs)
    if (tab.active) drawDocumentTab(tab);
  drawTabStripButton(strip.newTabRect, "+", false);
  if (strip.overflowVisible) drawTabStripButton(strip.overflowRect, "⋯", strip.overflowOpen);
}

void UiRenderer::drawDocumentTab(const DocumentTabItem& tab) {
  const CanvasRect& r = tab.rect;
  // Skips tabs with an empty or inverted rectangle. Written as negated comparisons, the test also
  // rejects NaN edges.
  if (!target() || !(r.left < r.right) || !(r.top < r.bottom)) return;
  if (const auto shadow = solidBrush(shadowColor()))
    fillRoundedRect(roundedRect(shifted(r, 1.0f, 2.0f, 1.0f, 2.0f), kTabRadius), *shadow);
  if (const auto body = solidBrush(tab.active ? cardFillColor() : panelFillColor()))
    fillRoundedRect(roundedRect(r, kTabRadius), *body);
  if (const auto outline = solidBrush(tab.active ? accentColor() : borderColor()))
    strokeRoundedRect(roundedRect(r, kTabRadius), *outline, tab.active ? 1.8f : 1.0f);

  const CanvasColor ink = tab.active ? textColor() : textMutedColor();
  // The title stops 25 short of the right edge to leave room for the cross or dot, but keeps a
  // width of at least 8: in a tab 30 wide it runs from 10 to 18.
  drawText(
      widenUtf8(tab.title),
      {r.left + 10.0f, r.top + 2.0f, std::max(r.right - 25.0f, r.left + 18.0f), r.bottom - 2.0f},
      smallFormat.get(), ink, TextAlignment::Leading);

  const float cy = (r.top + r.bottom) / 2.0f;
  // The cross and the dot share one place and the cross wins, so an unsaved tab loses its dot
  // while highlighted. If it offers no close button, the dot stays.
  if (tab.highlighted && tab.closeShown) {
    // With arms of 3.5 the cross spans 14.5 to 7.5 from the right edge, inside the strip the title
    // leaves free.
    const float cx = r.right - 11.0f;
    constexpr float kArm = 3.5f;
    if (const auto cross = solidBrush(ink)) {
      drawLine({cx - kArm, cy - kArm}, {cx + kArm, cy + kArm}, *cross, 1.2f);
      drawLine({cx - kArm, cy + kArm}, {cx + kArm, cy - kArm}, *cross, 1.2f);
    }
  } else if (tab.dirty) {
    if (const auto dot = solidBrush(textColor()))
      fillEllipse({{r.right - 12.0f, cy}, 2.7f, 2.7f}, *dot);
  }
}

void UiRenderer::drawTabStripButton(const CanvasRect& rect, std::string_view symbol, bool active) {
  if (!target() || !(rect.left < rect.right) || !(rect.top < rect.bottom)) return;
  if (const auto body = solidBrush(active ? cardFillColor() : panelFillColor()))
    fillRoundedRect(roundedRect(rect, kTabRadius), *body);
  if (const auto outline = solidBrush(active ? accentColor() : borderColor()))
    strokeRoundedRect(roundedRect(rect, kTabRadius), *outline, 1.1f);
  drawPrimaryText(symbol, rect, smallFormat.get(), TextAlignment::Center);
}

// Needs the overflow button visible, the menu open and at least one item; the last condition is
// what makes front() and back() valid below.
void UiRenderer::drawTabOverflowMenu(const DocumentTabStrip& strip) {
  if (!target() || !strip.overflowVisible || !strip.overflowOpen || strip.overflowItems.empty())
    return;
  // The panel is built from the first and last items alone, so the items must form one column from
  // top to bottom. A wider item in between would stick out.
  const CanvasRect& first = strip.overflowItems.front().rect;
  const CanvasRect& last = strip.overflowItems.back().rect;
  drawCardSurface({first.left - 4.0f, first.top - 4.0f, last.right + 4.0f, last.bottom + 4.0f},
                  8.0f);
  for (const DocumentTabItem& item : strip.overflowItems) {
    const CanvasRect& r = item.rect;
    // Highlighted and active items share the fill; the outline is what tells the active one apart.
    if (item.active || item.highlighted) {
      if (const auto fill = solidBrush(cardFillColor()))
        fillRoundedRect(roundedRect(r, 4.0f), *fill);
    }
    if (item.active) {
      if (const auto outline = solidBrush(accentColor()))
        strokeRoundedRect(roundedRect(r, 4.0f), *outline, 1.1f);
    }
    drawText(widenUtf8(item.title), {r.left + 10.0f, r.top, r.right - 34.0f, r.bottom},
             smallFormat.get(), item.active ? textColor() : textMutedColor(),
             TextAlignment::Leading);
    // Same precedence as in the strip: the close mark replaces the unsaved mark. Both fit in the
    // 34 that the title leaves free on the right.
    if (item.highlighted && item.closeShown) {
      drawPrimaryText("×", {r.right - 27.0f, r.top, r.right - 4.0f, r.bottom},
                      smallBoldFormat.get(), TextAlignment::Center);
    } else if (item.dirty) {
      drawPrimaryText("•", {r.right - 22.0f, r.top, r.right - 3.0f, r.bottom}, smallFormat.get(),
                      TextAlignment::Center);
    }
  }
}

// Draws each entry whole before the next, so a later entry's shadow can fall on the one before it.
// Unlike the strip, the active entry gets no pass of its own.
void UiRenderer::drawTabRail(std::span<const DocumentTabItem> tabs) {
  if (!target()) return;
  for (const DocumentTabItem& tab : tabs) {
    const CanvasRect& r = tab.rect;
    // An entry without area is passed over and the rest are still drawn.
    if (!(r.left < r.right) || !(r.top < r.bottom)) continue;
    if (const auto shadow = solidBrush(shadowColor()))
      fillRoundedRect(roundedRect(shifted(r, 1.5f, 2.5f, 2.0f, 2.5f), kTabRadius), *shadow);
    if (const auto body = solidBrush(tab.active ? cardFillColor() : panelFillColor()))
      fillRoundedRect(roundedRect(r, kTabRadius), *body);
    // Made for inactive entries too, because the arrow mark of a reference source uses it as well.
    const auto accent = solidBrush(accentColor());
    if (const auto outline = tab.active ? accent : solidBrush(borderColor()))
      strokeRoundedRect(roundedRect(r, kTabRadius), *outline, tab.active ? 1.8f : 1.0f);
    // The stripe stops 9 short of both ends, which keeps it clear of the corners' radius of 7.
    if (tab.active && accent)
      drawLine({r.right - 2.5f, r.top + 9.0f}, {r.right - 2.5f, r.bottom - 9.0f}, *accent, 1.6f);

    // The label runs upwards along the rail.
    const bool marked = isReferenceSource(tab);
    // Measured before the turn, so the text's length comes from the entry's height and its
    // thickness from the width. An entry 120 high gives 106, or 98 when it carries the arrow.
    const float length = std::max(r.height() - 14.0f - (marked ? 8.0f : 0.0f), 20.0f);
    const float thickness = std::max(r.width() - 9.0f, 18.0f);
    const float cx = (r.left + r.right) / 2.0f;
    const float cy = (r.top + r.bottom) / 2.0f;
    // The turn is combined with the transform already in force. Its offsets keep the centre in
    // place: (cx, cy) maps to itself, and a point 10 to the right of it lands 10 above, so the
    // text reads from bottom to top.
    const platform::CanvasTransform saved = transform();
    // A quarter turn against the clock about the entry's centre.
    setTransform(saved.after({0.0, -1.0, 1.0, 0.0, cx - cy, cy + cx}));
    drawText(widenUtf8(tab.title),
             {cx - length / 2.0f, cy - thickness / 2.0f, cx + length / 2.0f, cy + thickness / 2.0f},
             smallFormat.get(), tab.active ? textColor() : textMutedColor(), TextAlignment::Center);
    // Has to come before the arrow and the next entry, whose coordinates are not turned.
    setTransform(saved);

    // A small arrow in the bottom right corner: a shaft rising to the right and two short strokes
    // that meet at its tip, (x + 2, y - 3).
    if (marked && accent) {
      const float x = r.right - 9.0f;
      const float y = r.bottom - 10.0f;
      drawLine({x - 4.0f, y + 3.0f}, {x + 2.0f, y - 3.0f}, *accent, 1.2f);
      drawLine({x - 1.0f, y - 3.0f}, {x + 2.0f, y - 3.0f}, *accent, 1.2f);
      drawLine({x + 2.0f, y - 3.0f}, {x + 2.0f, y}, *accent, 1.2f);
    }
  }
}

}  // namespace kv::ui
