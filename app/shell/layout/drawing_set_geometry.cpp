/*
 * Computes the pixel rectangles of the drawing set area, a history column on the left and a binder
 * on the right, and maps points back to their parts. The hit tests rebuild the rectangles with the
 * same functions that hand them out, so a change of layout moves the click targets too. Nothing is
 * kept between calls. History sizes follow a scale factor, while the binder uses its width and
 * fixed pixel offsets.
 */
#include "app/shell/layout/drawing_set_geometry.h"

#include <algorithm>
#include <cmath>

namespace kv::ui {
namespace {

// Scaled sizes of the history panel are whole pixels.
int scaled(double units, double scale) {
  return static_cast<int>(std::lround(units * scale));
}

// The lower bound wins when the range is reversed.
int clampLowWins(int value, int low, int high) {
  return std::max(std::min(value, high), low);
}

// A sixth of the height, capped at 63 scaled units and 4 for tiny panels: at scale 1 a height of
// 600 gives 63, 240 gives 40 and 24 gives 4.
int historyHeader(const PixelRect& panel, double scale) {
  const int sixth = panel.height / 6;
  return std::min(sixth >= 5 ? sixth : 4, scaled(63, scale));
}

// Splits what the header and the two button rows leave into six steps of at most 38 units. At
// scale 1 a height of 300 leaves 158, so 26; a height of 600 would give 74 and is capped at 38.
// Room for the second button is set aside in every mode.
int historyPitch(const PixelRect& panel, double scale) {
  const int available = panel.height - scaled(41, scale) - scaled(43, scale) -
                        std::max(scaled(8, scale), 2) - historyHeader(panel, scale);
  return clampLowWins(std::max(available, 6) / 6, 1, scaled(38, scale));
}

struct BinderMetrics {
  int gap;
  int margin;
  int cell;
};

BinderMetrics binderMetrics(const PixelRect& panel) {
  const int gap = std::clamp(panel.width / 180, 4, 9);
  const int margin = std::clamp(panel.width / 25, 8, 20);
  // Four cells share the width left by three gaps and two margins: a width of 900 has gap 5 and
  // margin 20, so cells of 211.
  return {gap, margin, std::max((panel.width - 3 * gap - 2 * margin) / 4, 1)};
}

}  // namespace

// The far edges count as inside, so rectangles that touch share an edge and the hit test's order
// decides.
bool PixelRect::contains(double px, double py) const {
  return px >= x && px <= right() && py >= y && py <= bottom();
}

// With rightLimit and canvasRight at 1224 the width is 1200 and the margin 13. The binder starts
// at 239, and the history column runs from 25 to 226, one margin short of it.
DrawingSetArea layoutDrawingSetArea(int rightLimit, int top, int bottom, int canvasTop,
                                    int canvasHeight, int canvasRight) {
  DrawingSetArea area;
  const int width = std::max(rightLimit - 24, 320);
  area.outer = {12, top, width, std::max(bottom - top, 80)};
  const int margin = std::clamp(width / 90, 8, 20);
  const int binderWidth = std::max(width * 80 / 100, 220);
  area.textSize = std::clamp(binderWidth / 75, 9, 18);
  const int columnHeight = std::max(canvasHeight, 40);
  area.binder = {12 + width - binderWidth - margin, canvasTop, binderWidth, columnHeight};
  area.history = {12 + margin, canvasTop, std::max(width - binderWidth - 3 * margin, 36),
                  columnHeight};
  // A narrow canvas pushes the binder left, and the history column gives way.
  if (area.binder.x > canvasRight - 40) {
    // Keeps 40 pixels for the binder and ends the history 8 pixels before it, or at width 0 when
    // there is no room.
    area.binder.x = canvasRight - 40;
    area.history.width = std::max(canvasRight - 40 - area.history.x - 8, 0);
  }
  // Stretches or cuts the binder to end at canvasRight; binderWidth only set its left edge and the
  // text size.
  area.binder.width = canvasRight - area.binder.x;
  return area;
}

// The casts drop fractions, and the width is cut apart from the left edge: 10.6 to 20.4 becomes x
// 10 and width 9.
PixelRect toPixelRect(const platform::CanvasRect& rect) {
  return {static_cast<int>(rect.left), static_cast<int>(rect.top), static_cast<int>(rect.width()),
          static_cast<int>(rect.height())};
}

platform::CanvasRect toCanvasRect(const PixelRect& rect) {
  return {static_cast<float>(rect.x), static_cast<float>(rect.y), static_cast<float>(rect.right()),
          static_cast<float>(rect.bottom())};
}

PixelRect historyFooterButton(const PixelRect& panel, double scale) {
  return {panel.x, panel.bottom() - scaled(41, scale), panel.width, std::max(scaled(33, scale), 1)};
}

PixelRect historyPageTab(const PixelRect& panel, int index, double scale) {
  const int pitch = historyPitch(panel, scale);
  // Leaves a gap of at least one pixel below the tab: at scale 1 a pitch of 26 gives a height of
  // 22.
  const int tabHeight = clampLowWins(pitch - std::max(scaled(4, scale), 1), 1, scaled(33, scale));
  return {panel.x, panel.y + historyHeader(panel, scale) + index * pitch, panel.width, tabHeight};
}

// The first match wins, from the footer through the second button to the tabs, which matters where
// a low panel makes them overlap. Only a page tab reports its index; the other hits carry the
// mode.
HistoryHit hitTestHistoryPanel(const PixelRect& panel, double x, double y, int mode, double scale) {
  if (panel.width <= 0 || panel.height <= 0 || !panel.contains(x, y)) return {};
  if (historyFooterButton(panel, scale).contains(x, y)) return {kHistoryFooter, mode};
  // In other modes the second button takes no clicks, and its place falls through to the tabs or
  // the panel.
  if (mode == 1 || mode == 2 || mode == 4) {
    const PixelRect second{panel.x, panel.bottom() - scaled(41, scale) - scaled(43, scale),
                           panel.width, std::max(scaled(34, scale), 1)};
    if (second.contains(x, y)) return {kHistorySecondButton, mode};
  }
  for (int i = 0; i < kHistoryPageCount; ++i)
    if (historyPageTab(panel, i, scale).contains(x, y)) return {kHistoryPageTab, i};
  return {kHistoryPanel, mode};
}

// Four buttons to a row: index 5 is the second column of the second row, 115 pixels below the
// panel's top.
PixelRect binderGridButton(const PixelRect& panel, int index) {
  const BinderMetrics m = binderMetrics(panel);
  return {panel.x + m.margin + (m.gap + m.cell) * (index % 4), panel.y + 71 + 44 * (index / 4),
          m.cell, 35};
}

PixelRect binderSheetRow(const PixelRect& panel, int index) {
  const BinderMetrics m = binderMetrics(panel);
  return {panel.x + m.margin, panel.y + 280 + 38 * index, std::max(panel.width - 2 * m.margin, 1),
          33};
}

int binderVisibleRows(const PixelRect& panel) {
  // Rows start at 280, and 70 more pixels stay free below them for the footer. A height of 730 has
  // room for 10 rows before the cap, and one under 350 gives none.
  return std::clamp((panel.height - 350) / 38, 0, kBinderMaxVisibleRows);
}

PixelRect binderFooterButton(const PixelRect& panel, bool right) {
  const int width = std::clamp(panel.width / 5, 62, 104);
  const int x = right ? panel.x + panel.width - width - 20 : panel.x + 20;
  return {x, panel.bottom() - 45, width, 32};
}

BinderHit hitTestBinderPanel(const PixelRect& panel, double x, double y, std::size_t sheetCount,
                             std::size_t firstVisible) {
  if (!panel.contains(x, y)) return {};
  for (int i = 0; i < kBinderGridButtonCount; ++i)
    if (binderGridButton(panel, i).contains(x, y)) return {kBinderGridActions[i], -1};
  const int rows = binderVisibleRows(panel);
  for (int i = 0; i < rows; ++i) {
    // Reports the sheet, not the row: with firstVisible 12 the fourth row is sheet 15.
    const std::size_t sheet = firstVisible + static_cast<std::size_t>(i);
    // Rows past the last sheet are empty and select nothing.
    if (sheet >= sheetCount) break;
    if (binderSheetRow(panel, i).contains(x, y))
      return {kBinderActionSelectSheet, static_cast<std::ptrdiff_t>(sheet)};
  }
  // The page buttons answer whatever firstVisible is, so keeping it within the sheets is left to
  // the caller.
  if (binderFooterButton(panel, false).contains(x, y)) return {kBinderActionPageUp, -1};
  if (binderFooterButton(panel, true).contains(x, y)) return {kBinderActionPageDown, -1};
  return {};
}

}  // namespace kv::ui
