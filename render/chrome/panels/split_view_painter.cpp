// The controls that choose what the canvas shows: the pane buttons and split switch at the foot
// of the rail with the divider and the active pane's frame, and the VIEW CONTROL panel with its
// SPLIT VIEW switch and orientation buttons.
#include <algorithm>

#include "app/shell/layout/layout.h"
#include "app/shell/split_view_state.h"
#include "app/shell/theme/ui_theme.h"
#include "render/chrome/panel_geometry.h"
#include "render/chrome/theme_colors.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

using platform::CanvasColor;
using platform::CanvasRect;
using platform::TextAlignment;

constexpr float kPaneButtonRadius = 6.5f;
constexpr CanvasColor kWhite{1.0, 1.0, 1.0, 1.0};

// The track of a switch that is off.
CanvasColor switchTrackOffColor() {
  // The theme is read on each call, so a switch repainted after a theme change takes the new grey
  // without any cached colour to refresh.
  return isDarkTheme() ? colorWithAlpha(0x39393D, 1.0f) : colorWithAlpha(0xE5E5EA, 1.0f);
}

// Gives black at the first opacity in the dark theme and the second in the light one. The knob
// shadows below pass about twice the opacity for dark, for example 0.28 against 0.14.
CanvasColor black(double darkAlpha, double lightAlpha) {
  return {0.0, 0.0, 0.0, isDarkTheme() ? darkAlpha : lightAlpha};
}

// Both comparisons are strict, so a rectangle of zero width or height, or one with swapped edges,
// counts as empty. The callers use this to leave out a control whose rectangle has no size.
bool hasArea(const CanvasRect& r) {
  return r.left < r.right && r.top < r.bottom;
}

}  // namespace

void UiRenderer::drawPaneSelector(const Layout& layout, const SplitViewState& split) {
  if (!target()) return;
  const auto border = solidBrush(borderColor());
  const auto accent = solidBrush(accentColor());
  // Both brushes are dereferenced further down without another test, so nothing is drawn unless
  // both exist. The other brushes in this method are tested where they are made, and a missing one
  // drops only its own shape.
  if (!border || !accent) return;

  // The rectangle is taken by value because the selected button widens its own copy; the layout's
  // rectangle must stay as it is.
  const auto paneButton = [&](CanvasRect rect, int pane, const char* label) {
    if (!hasArea(rect)) return;
    // Pane 1 can't be shown while the split is off. Disabled also rules out selected, so a
    // leftover activePane of 1 highlights neither button until the split is on again.
    const bool disabled = pane == 1 && split.mode == SplitViewState::kOff;
    const bool selected = !disabled && split.activePane == pane;
    // Only the right edge moves, so the selected button sticks out by 4 units. Fill, outline and
    // label all use the widened copy, which shifts the centred label by 2 units.
    if (selected) rect.right += 4.0f;
    const CanvasColor fill = disabled ? colorWithAlpha(livePalette().panelBackground, 0.38f)
                                      : (selected ? cardFillColor() : panelFillColor());
    if (const auto brush = solidBrush(fill))
      fillRoundedRect(roundedRect(rect, kPaneButtonRadius), *brush);
    strokeRoundedRect(roundedRect(rect, kPaneButtonRadius), selected ? *accent : *border,
                      selected ? 1.7f : 1.0f);
    drawText(label, rect, smallBoldFormat.get(), disabled ? textMutedColor() : textColor(),
             TextAlignment::Center);
  };
  paneButton(layout.paneButtonA, 0, "A");
  paneButton(layout.paneButtonB, 1, "B");

  const CanvasRect& toggle = layout.splitToggle;
  const bool on = split.mode != SplitViewState::kOff;
  if (hasArea(toggle)) {
    if (const auto fill = solidBrush(on ? accentBackgroundColor() : panelFillColor()))
      fillRoundedRect(roundedRect(toggle, kPaneButtonRadius), *fill);
    strokeRoundedRect(roundedRect(toggle, kPaneButtonRadius), on ? *accent : *border,
                      on ? 1.7f : 1.0f);
    // The track leaves 5 units free on both sides but stays between 24 and 34 wide. A toggle 40
    // wide gives 30; one 30 wide gives 20, raised to 24; one 60 wide gives 50, cut to 34.
    const float width = std::min(std::max(toggle.width() - 10.0f, 24.0f), 34.0f);
    const float cx = (toggle.left + toggle.right) / 2.0f;
    const float cy = (toggle.top + toggle.bottom) / 2.0f;
    // The track is 20 high, so the corner radius of 10 used for its fill turns both ends into half
    // circles.
    const CanvasRect track{cx - width / 2.0f, cy - 10.0f, cx + width / 2.0f, cy + 10.0f};
    if (const auto fill = solidBrush(on ? accentColor() : switchTrackOffColor()))
      fillRoundedRect(roundedRect(track, 10.0f), *fill);
    // The knob's centre sits one end radius inside the track. With a knob radius of 8 that leaves
    // a rim of 2 units around it at either end.
    const float knob = on ? track.right - 10.0f : track.left + 10.0f;
    // The shadow must be painted before the knob. It is slightly larger and half a unit lower, so
    // only a thin edge of it shows, more of it below than above.
    if (const auto shadow = solidBrush(black(0.28, 0.14)))
      fillEllipse({{knob, cy + 0.5f}, 8.35f, 8.35f}, *shadow);
    if (const auto white = solidBrush(kWhite)) fillEllipse({{knob, cy}, 8.0f, 8.0f}, *white);
  }

  // With the split off there is one pane, hence no divider and no frame to mark the active one.
  if (!on) return;
  const CanvasRect& c = layout.canvas;
  CanvasRect divider;
  CanvasRect frames[2];
  if (split.mode == SplitViewState::kVertical) {
    // The ratio is the left pane's share of the width. For a canvas from 100 to 900 and a ratio of
    // 0.25, x is 300: the divider covers 298.5 to 301.5 and the frames meet its edges. The ratio
    // is not clamped here, so it must arrive between 0 and 1 to keep the divider on the canvas.
    const float x = c.left + (c.right - c.left) * static_cast<float>(split.ratio);
    divider = {x - 1.5f, c.top, x + 1.5f, c.bottom};
    frames[0] = {c.left, c.top, x - 1.5f, c.bottom};
    frames[1] = {x + 1.5f, c.top, c.right, c.bottom};
  } else {
    // This branch takes every mode that is neither off nor vertical. The ratio is now the upper
    // pane's share of the height, and frame 0 is the upper pane.
    const float y = c.top + (c.bottom - c.top) * static_cast<float>(split.ratio);
    divider = {c.left, y - 1.5f, c.right, y + 1.5f};
    frames[0] = {c.left, c.top, c.right, y - 1.5f};
    frames[1] = {c.left, y + 1.5f, c.right, c.bottom};
  }
  if (const auto bar = solidBrush(colorWithAlpha(livePalette().accent, 0.52f)))
    fillRect(divider, *bar);
  // Only the value 1 picks the second frame; anything else falls back to the first, which keeps
  // the index within the two entries.
  if (const auto frame = solidBrush(colorWithAlpha(livePalette().accent, 0.82f)))
    strokeRoundedRect(roundedRect(frames[split.activePane == 1 ? 1 : 0], 0.0f), *frame, 1.35f);
}

void UiRenderer::drawViewControlPanel(const Layout& layout, const SplitViewState& split,
                                      bool open) {
  if (!target() || !open) return;
  const CanvasRect& panel = layout.viewControlPanel;
  drawCardSurface(panel, 10.0f);
  drawPrimaryText("VIEW CONTROL",
                  {panel.left + 12.0f, panel.top + 5.0f, panel.right - 12.0f, panel.top + 29.0f},
                  smallBoldFormat.get(), TextAlignment::Leading);
  drawSplitViewRow(layout.splitViewRow, split.mode != SplitViewState::kOff);

  // While the split is off, the orientation last used stays highlighted, so the buttons do not go
  // blank when the switch is turned off. If the value matches neither orientation, neither button
  // is highlighted.
  const int shown = split.mode != SplitViewState::kOff ? split.mode : split.lastMode;
  const auto orientationButton = [&](const CanvasRect& rect, int orientation, const char* label) {
    const bool matching = shown == orientation;
    if (const auto fill = solidBrush(matching ? accentBackgroundColor() : inputFieldColor()))
      fillRoundedRect(roundedRect(rect, 6.0f), *fill);
    if (const auto outline = solidBrush(matching ? accentColor() : borderColor()))
      strokeRoundedRect(roundedRect(rect, 6.0f), *outline, matching ? 1.35f : 0.9f);
    drawPrimaryText(label, rect, smallFormat.get(), TextAlignment::Center);
  };
  orientationButton(layout.verticalButton, SplitViewState::kVertical, "VERTICAL");
  orientationButton(layout.horizontalButton, SplitViewState::kHorizontal, "HORIZONTAL");
}

void UiRenderer::drawSplitViewRow(const CanvasRect& rect, bool on) {
  // Checks the target itself and skips an empty row, so it does not depend on its caller for
  // either.
  if (!target() || !hasArea(rect)) return;
  if (const auto fill = solidBrush(inputFieldColor()))
    fillRoundedRect(roundedRect(rect, 10.0f), *fill);
  if (const auto outline = solidBrush(borderColor()))
    strokeRoundedRect(roundedRect(rect, 10.0f), *outline, 0.85f);
  // The label's box ends 76 units from the right edge and the track starts at 61, which keeps 15
  // units between them.
  drawPrimaryText("SPLIT VIEW", {rect.left + 12.0f, rect.top, rect.right - 76.0f, rect.bottom},
                  smallFormat.get(), TextAlignment::Leading);
  const float cy = (rect.top + rect.bottom) / 2.0f;
  // The track is 51 by 31, and its radius of 15.5 is half the height, which rounds the ends fully.
  const CanvasRect track{rect.right - 61.0f, cy - 15.5f, rect.right - 10.0f, cy + 15.5f};
  if (const auto fill = solidBrush(on ? accentColor() : switchTrackOffColor()))
    fillRoundedRect(roundedRect(track, 15.5f), *fill);
  // Both positions are the track's ends moved in by 15.5: 10 + 15.5 = 25.5 from the right when on,
  // 61 - 15.5 = 45.5 when off. A change to the track's edges must be carried over to these two
  // numbers.
  const float knob = on ? rect.right - 25.5f : rect.right - 45.5f;
  if (const auto shadow = solidBrush(black(0.30, 0.16)))
    fillEllipse({{knob, cy + 0.75f}, 14.1f, 14.1f}, *shadow);
  if (const auto white = solidBrush(kWhite)) fillEllipse({{knob, cy}, 13.5f, 13.5f}, *white);
}

}  // namespace kv::ui
