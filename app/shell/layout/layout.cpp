/*
 * Computes the main window's rectangles from its size, two scales, the open ribbon group and the
 * ruler switch, and tells which of them a point falls in. Layout::build places the fixed bands
 * first, then calls helpers that read what earlier steps stored, so their order matters: the
 * grid-snap popover needs the status slots, the Views popover the quick buttons, and the rail rows
 * the split-view buttons. In the helpers e is the clamped button scale and d the clamped spacing.
 * The hit tests read the stored rectangles, so they answer for the last build.
 */
#include "app/shell/layout/layout.h"

#include <algorithm>
#include <cstddef>

namespace kv::ui {
namespace {

using platform::CanvasRect;

// Fixed sizes of the grid-snap popover, in plain layout units whatever the metrics.
inline constexpr float kPopoverWidth = 252.0f;
inline constexpr float kPopoverHeight = 142.0f;

// The top bar's quick buttons, left to right.
void buildQuickBar(Layout& layout, float topBar, float e, float d) {
  const float buttonHeight = 32.0f * e;
  float x = static_cast<float>(snapToStep(52.0 * d, 4.0 * d));
  // Snapping rounds halves away from zero: with e and d at 1 the bar is 46 high, the centred top
  // is 7, and the nearest step of 2 gives 8.
  const float y = static_cast<float>(snapToStep((topBar - buttonHeight) / 2.0, 2.0 * d));
  // Indexed by an entry's widthClass, which must therefore be 0, 1 or 2.
  constexpr float kWidthUnits[] = {88.0f, 104.0f, 144.0f};
  layout.quickItems.clear();
  for (const QuickBarEntry& entry : kQuickBar) {
    const float width = kWidthUnits[entry.widthClass] * e;
    layout.quickItems.push_back({std::string(entry.label), std::string(entry.command),
                                 std::string(kQuickBarGroup), kRibbonSmall,
                                 CanvasRect{x, y, x + width, y + buttonHeight}});
    x += width + 8.0f * d;
  }
  layout.quickBar = {layout.quickItems.front().rect.left, y, layout.quickItems.back().rect.right,
                     y + buttonHeight};
}

// The Views popover hangs below the "$MULTIVIEW" button and stays inside the window.
void buildViewsPopover(Layout& layout, float d) {
  // The popover hangs from this button, so the quick bar must be built first and its table must
  // keep the kViewsCommand entry.
  const auto views =
      std::find_if(layout.quickItems.begin(), layout.quickItems.end(),
                   [](const RibbonItem& item) { return item.command == kViewsCommand; });
  const float width = 278.0f * d;
  // The inner max keeps the upper bound from dropping below the lower one, which std::clamp does
  // not allow. With d at 1, a window 200 wide would give an upper bound of -90; it becomes 12, and
  // the popover starts there.
  const float left = std::clamp(views->rect.left, 12.0f * d,
                                std::max(layout.width - 12.0f * d - width, 12.0f * d));
  const float top = views->rect.bottom + 7.0f * d;
  const CanvasRect panel{left, top, left + width, top + 130.0f * d};
  layout.viewControlPanel = panel;
  const float innerLeft = panel.left + 9.0f * d;
  const float innerRight = panel.right - 9.0f * d;
  layout.splitViewRow = {innerLeft, top + 40.0f * d, innerRight, top + 82.0f * d};
  // With d at 1 the inner width is 260, so each button gets 127 with 6 between them.
  const float half = (innerRight - innerLeft - 6.0f * d) / 2.0f;
  layout.verticalButton = {innerLeft, top + 89.0f * d, innerLeft + half, top + 121.0f * d};
  layout.horizontalButton = {innerRight - half, top + 89.0f * d, innerRight, top + 121.0f * d};
}

void buildStatusBar(Layout& layout) {
  const float w = layout.width;
  const float x0 = layout.sidePanel.left;
  // The 80 taken off is the seven gaps of 4 plus the 52 of the last slot. In a window 1280 wide
  // with d at 1, the side panel starts at 988 and (282 - 80) / 7 is under 29, so the slots take
  // the minimum of 30.
  const float slotWidth =
      std::clamp((std::max(w - x0 - 10.0f, 120.0f) - 80.0f) / 7.0f, 30.0f, 44.0f);
  const float top = layout.statusBar.top + 5.0f;
  const float bottom = layout.statusBar.bottom - 5.0f;
  for (int i = 0; i < kSlotPlotStyle; ++i) {
    const float start = x0 + static_cast<float>(i) * (slotWidth + 4.0f);
    layout.statusSlots[i] = {start, top, std::min(start + slotWidth, w - 2.0f), bottom};
  }
  // The last slot gets what is left, up to 52, and is dropped when 20 or less remains. In the 1280
  // example it starts at 1226 and runs to 1278.
  const float start = x0 + 7.0f * (slotWidth + 4.0f);
  layout.statusSlots[kSlotPlotStyle] =
      w - start > 20.0f ? CanvasRect{start, top, start + std::min(52.0f, w - 2.0f - start), bottom}
                        : CanvasRect{};
}

void buildGridSnapPopover(Layout& layout, float d) {
  // Unless a limit applies, the panel ends 86 right of the grid-snap slot, and the value fields,
  // which stop 86 short of the panel's edge, end level with that slot. The right-hand limit is
  // applied last, so in a window too narrow for both margins the left one gives way.
  const float right =
      std::min(std::max(layout.statusSlots[kSlotGridSnap].right + 86.0f, 12.0f * d + kPopoverWidth),
               layout.width - 12.0f * d);
  const float left = right - kPopoverWidth;
  const float bottom = layout.statusBar.top - 8.0f;
  const float top = bottom - kPopoverHeight;
  GridSnapPopoverLayout& p = layout.gridSnapPopover;
  p.panel = {left, top, right, bottom};
  const auto row = [&](float rowTop, CanvasRect& field, CanvasRect& decrease,
                       CanvasRect& increase) {
    field = {left + 82.0f, rowTop, right - 86.0f, rowTop + 26.0f};
    decrease = {right - 78.0f, rowTop, right - 50.0f, rowTop + 26.0f};
    increase = {right - 36.0f, rowTop, right - 8.0f, rowTop + 26.0f};
  };
  row(top + 42.0f, p.spacingField, p.spacingDecrease, p.spacingIncrease);
  row(top + 77.0f, p.polarField, p.polarDecrease, p.polarIncrease);
  p.reset = {left + 12.0f, top + 111.0f, right - 12.0f, top + 133.0f};
}

// The rulers take a band off the top and the right of the canvas, leaving it at least 40 wide
// and high.
void cutRulers(Layout& layout, float d) {
  const CanvasRect c = layout.canvas;
  // The rulers shrink before the canvas does. The three ruler pieces and the new canvas share the
  // edges r and b, so together they cover the old canvas without overlap.
  const float r = std::max(c.right - 56.0f * d, c.left + 40.0f);
  const float b = std::min(c.top + 30.0f * d, c.bottom - 40.0f);
  layout.rulerTop = {c.left, c.top, r, b};
  layout.rulerRight = {r, b, c.right, c.bottom};
  layout.rulerCorner = {r, c.top, c.right, b};
  layout.canvas = {c.left, b, r, c.bottom};
}

// The rail's group buttons and, when a group is open, its flyout and tiles.
void buildRibbonRail(Layout& layout, int previousGroup, float topBar, float commandTop, float e,
                     float d) {
  const CanvasRect& rail = layout.ribbonTabColumn;
  const CanvasRect rowArea{rail.left, rail.top + 4.0f * d, rail.right,
                           layout.paneButtonA.top - 8.0f * d};
  const auto rows = splitRailRows(rowArea, 48.0f * e, 6.0f * d);
  // Each button is rewritten with an empty panel, which also clears the one left by a group that
  // was open in the last build.
  for (int i = 0; i < kRailRowCount; ++i)
    layout.groupButtons[i] = {i, std::string(kRibbonGroupNames[i]), rows[i], CanvasRect{}};

  layout.flyoutItems.clear();
  layout.flyout = {};
  if (layout.openGroup < 0) {
    layout.flyoutScroll = 0.0;
    return;
  }
  // The offset survives only while the same group stays open; it is then clamped again by the
  // flyout layout, because a resize may have shortened the scroll range.
  if (layout.openGroup != previousGroup) layout.flyoutScroll = 0.0;

  // tiles and spans grow together, so index i means the same command in both and in the rectangles
  // that come back.
  std::vector<const RibbonCommandRow*> tiles;
  std::vector<int> spans;
  for (const RibbonCommandRow& row : ribbonCommandRows()) {
    if (row.groupId != layout.openGroup || !row.tile) continue;
    tiles.push_back(&row);
    spans.push_back(ribbonSpanForKind(row.kind));
  }
  const CanvasRect& anchor = layout.groupButtons[layout.openGroup].rect;
  const FlyoutRect area{0.0, topBar + 12.0 * d, layout.width - 12.0 * d, commandTop - 12.0 * d};
  layout.flyout = layoutRibbonFlyout({anchor.left, anchor.top, anchor.right, anchor.bottom}, area,
                                     spans, 1.0, e, d, layout.flyoutScroll);
  layout.groupButtons[layout.openGroup].panel = layout.flyout.panel.toCanvas();
  layout.flyoutScroll = layout.flyout.scrollOffset;
  // A flyout that did not fit has no tiles, so the count is 0 and no items are made.
  const std::size_t count = std::min(tiles.size(), layout.flyout.tiles.size());
  for (std::size_t i = 0; i < count; ++i) {
    const RibbonCommandRow& row = *tiles[i];
    layout.flyoutItems.push_back({std::string(row.label), std::string(row.command),
                                  std::string(row.group), row.kind,
                                  layout.flyout.tiles[i].toCanvas()});
  }
}

// Of two rectangles that share an edge, only one holds a point on it.
bool insideHalfOpen(const FlyoutRect& rect, double x, double y) {
  return x >= rect.left && x < rect.right && y >= rect.top && y < rect.bottom;
}

}  // namespace

bool containsInclusive(const CanvasRect& rect, float x, float y) {
  return rect.left <= x && x <= rect.right && rect.top <= y && y <= rect.bottom;
}

void Layout::build(float clientWidth, float clientHeight, float buttonScale, float spacing,
                   int ribbonOpenGroup, bool rulersVisible) {
  const float e = clampButtonScale(buttonScale);
  const float d = clampSpacing(spacing);
  const float w = clientWidth;
  const float h = clientHeight;
  width = w;
  height = h;

  // The bar holds a quick button with 6 units of spacing above and below, but is at least 46 high
  // before scaling.
  const float topBar = std::max(32.0f * e + 12.0f * d, 46.0f * d);
  const float panelWidth = std::clamp(0.16f * w, 280.0f, 360.0f);
  // Counted up from the window's foot: the status bar takes 30, a gap 8 and the command area 66,
  // all times d. At a height of 800 with d at 1, the command area runs from 696 to 762.
  const float commandTop = h - 30.0f * d - 8.0f * d - 66.0f * d;
  const float railTop = topBar + 44.0f * d;
  const float bodyBottom = commandTop - 12.0f * d;

  ribbonBar = {0.0f, 0.0f, w, topBar};
  logoTile = kLogoTile;
  tabStrip = {12.0f * d, topBar + 5.0f * d, w - 12.0f * d, topBar + 37.0f * d};
  ribbonTabColumn = {12.0f * d, railTop, 12.0f * d + 46.0f * e, bodyBottom};
  sidePanel = {w - 12.0f * d - panelWidth, railTop, w - 12.0f * d, bodyBottom};
  canvas = {ribbonTabColumn.right + 9.0f * d, railTop, sidePanel.left - 9.0f * d, bodyBottom};
  commandLine = {12.0f * d, commandTop, w - 12.0f * d, h - 38.0f * d};
  searchBox = {commandLine.left + 118.0f * d, commandTop + 28.0f * d, commandLine.right - 18.0f * d,
               h - 48.0f * d};
  statusBar = {0.0f, h - 30.0f * d, w, h};

  const float splitLeft = ribbonTabColumn.left + 2.0f * d;
  const float splitRight = ribbonTabColumn.right + 4.0f * d;
  const float buttonHeight = 26.0f * d;
  const auto above = [&](float bottom) {
    return CanvasRect{splitLeft, bottom - buttonHeight, splitRight, bottom};
  };
  // Stacked upwards, each button placed from the one below it. The rail rows later end above
  // paneButtonA.
  splitToggle = above(ribbonTabColumn.bottom - 2.0f * d);
  paneButtonB = above(splitToggle.top - 4.0f * d);
  paneButtonA = above(paneButtonB.top - 4.0f * d);

  buildStatusBar(*this);
  buildGridSnapPopover(*this, d);
  // Cleared first, so turning the rulers off leaves no old rectangles behind.
  rulerTop = rulerRight = rulerCorner = {};
  if (rulersVisible) cutRulers(*this, d);
  versionStoreNav = {};

  buildQuickBar(*this, topBar, e, d);
  buildViewsPopover(*this, d);
  // Read before openGroup is overwritten; otherwise a newly opened group would inherit the scroll
  // offset of the previous one.
  const int previousGroup = openGroup;
  // Any other value becomes -1, so a non-negative openGroup can index groupButtons directly.
  openGroup = ribbonOpenGroup >= 0 && ribbonOpenGroup < kRailRowCount ? ribbonOpenGroup : -1;
  buildRibbonRail(*this, previousGroup, topBar, commandTop, e, d);
}

// The pointer goes into quickItems, which the next build clears, so it must not be kept across
// builds.
const RibbonItem* Layout::quickItemAt(float x, float y) const {
  for (const RibbonItem& item : quickItems)
    if (containsInclusive(item.rect, x, y)) return &item;
  return nullptr;
}

int Layout::groupButtonAt(float x, float y) const {
  // In a rail without height all rows collapse onto one line, and the last one wins.
  for (int i = kRailRowCount - 1; i >= 0; --i)
    if (containsInclusive(groupButtons[i].rect, x, y)) return i;
  return -1;
}

const RibbonItem* Layout::flyoutItemAt(float x, float y) const {
  // Tiles keep their scrolled positions even outside the viewport, so the point is tested against
  // the viewport first.
  if (!flyout.valid || !insideHalfOpen(flyout.viewport, x, y)) return nullptr;
  for (std::size_t i = 0; i < flyoutItems.size() && i < flyout.tiles.size(); ++i) {
    const FlyoutRect& tile = flyout.tiles[i];
    if (isTileShownWhole(tile, flyout.viewport) && insideHalfOpen(tile, x, y))
      return &flyoutItems[i];
  }
  return nullptr;
}

bool Layout::isInsideOpenFlyout(float x, float y) const {
  if (openGroup < 0 || !flyout.valid) return false;
  if (containsInclusive(groupButtons[openGroup].rect, x, y)) return true;
  if (containsInclusive(flyout.panel.toCanvas(), x, y)) return true;
  const FlyoutRect& band = flyout.connectorBounds;
  // The width test also keeps the division below from dividing by zero.
  if (!(x >= band.left && x <= band.right) || !(band.right > band.left)) return false;
  // The connector curves have evenly spaced x control points, so x grows linearly with t and the
  // fraction across the band is the curve parameter itself.
  const double t = (x - band.left) / (band.right - band.left);
  return y >= flyout.connectorUpper.yAt(t) && y < flyout.connectorLower.yAt(t);
}

int Layout::statusSlotAt(float x, float y) const {
  // The empty test matters for a dropped last slot: an all-zero rectangle would still hold the
  // point (0, 0) in an inclusive test.
  for (int i = 0; i < kStatusSlotCount; ++i)
    if (!statusSlots[i].isEmpty() && containsInclusive(statusSlots[i], x, y)) return i;
  return -1;
}

}  // namespace kv::ui
