/*
 * Computes the right panel's rectangles from its outer rectangle alone and turns points back into
 * tab and row indices. The tab and SUCH lookups start from sidePanelFrame, which insets the sides;
 * the hit tests reuse the row rectangles or row counts of the layout, so the two cannot drift
 * apart. The LISP page and the command flap are laid out whole in one call. Nothing is stored
 * between calls, so a changed panel only needs a new call.
 */
#include "app/shell/layout/side_panel_geometry.h"

#include <algorithm>
#include <cmath>

namespace kv::ui {

platform::CanvasRect SidePanelFrame::full(float offset, float height) const {
  return {left, top + offset, right, top + offset + height};
}

platform::CanvasRect SidePanelFrame::leftHalf(float offset, float height) const {
  return {left, top + offset, left + half, top + offset + height};
}

// Starts 8 past the end of leftHalf and ends at right, so both halves have the same width.
platform::CanvasRect SidePanelFrame::rightHalf(float offset, float height) const {
  return {left + half + 8.0f, top + offset, right, top + offset + height};
}

// Neighbours compute their shared edge with the same expression. The last tab takes right itself,
// because seven added widths may miss it by a rounding error.
platform::CanvasRect SidePanelFrame::tab(int t) const {
  const float x0 = left + static_cast<float>(t) * tabWidth;
  const float x1 =
      t == kSidePanelTabCount - 1 ? right : left + static_cast<float>(t + 1) * tabWidth;
  return {x0, top + 8.0f, x1, top + 32.0f};
}

// A panel from 0 to 312 gives left 16, right 296, tabWidth 40 and half 136.
SidePanelFrame sidePanelFrame(const platform::CanvasRect& panel) {
  SidePanelFrame f;
  f.top = panel.top;
  f.bottom = panel.bottom;
  f.left = panel.left + 16.0f;
  f.right = panel.right - 16.0f;
  const float width = f.right - f.left;
  f.tabWidth = width / static_cast<float>(kSidePanelTabCount);
  f.half = (width - 8.0f) / 2.0f;
  return f;
}

std::optional<int> sidePanelTabAt(const platform::CanvasRect& panel, float x, float y) {
  const SidePanelFrame f = sidePanelFrame(panel);
  if (x < f.left || x > f.right || y < f.top + 8.0f || y > f.top + 38.0f) return std::nullopt;
  // The floor of 1 keeps a very narrow panel from dividing by zero. With tabs 40 wide, x exactly
  // at right gives 280 / 40 = 7, which the clamp below brings back to 6.
  const float t = std::floor((x - f.left) / std::max(1.0f, f.tabWidth));
  return static_cast<int>(std::clamp(t, 0.0f, static_cast<float>(kSidePanelTabCount - 1)));
}

platform::CanvasRect suchResultRow(const SidePanelFrame& frame, std::size_t row) {
  return frame.full(154.0f + 38.0f * static_cast<float>(row), 34.0f);
}

// Rows are 34 high at a pitch of 38, so a point in the gap of 4 between two rows hits neither.
std::optional<std::size_t> suchResultRowAt(const platform::CanvasRect& panel,
                                           std::size_t matchCount, float x, float y) {
  const SidePanelFrame f = sidePanelFrame(panel);
  const std::size_t rows = std::min(matchCount, kSuchListedRows);
  for (std::size_t i = 0; i < rows; ++i) {
    const platform::CanvasRect r = suchResultRow(f, i);
    if (x >= r.left && x <= r.right && y >= r.top && y <= r.bottom) return i;
  }
  return std::nullopt;
}

std::size_t visibleLayerRows(const platform::CanvasRect& panel, std::size_t layerCount) {
  const float room = panel.bottom - 8.0f - (panel.top + kLayerListTop);
  // Written as a negation so that a negative or NaN room returns here and never reaches the
  // unsigned cast. A panel 600 high has room 392, and 392 / 32 gives 12 rows.
  if (!(room >= kLayerRowPitch)) return 0;
  const auto fit = static_cast<std::size_t>(std::floor(room / kLayerRowPitch));
  return std::min(fit, layerCount);
}

// Tests the height only; the caller must check x. Rows touch, so no gap is left out: 70 below the
// first row's top is row 2.
std::optional<std::size_t> layerRowAt(const platform::CanvasRect& panel, std::size_t layerCount,
                                      float y) {
  const float first = panel.top + kLayerListTop;
  if (!(y >= first)) return std::nullopt;
  const auto row = static_cast<std::size_t>((y - first) / kLayerRowPitch);
  if (row >= visibleLayerRows(panel, layerCount)) return std::nullopt;
  return row;
}

LayerColorPickerGeometry layerColorPickerGeometry(const platform::CanvasRect& panel) {
  // Keeps the card 8 inside the right edge; in a panel narrower than 208 the left inset wins.
  const float px = std::max(panel.right - 200.0f, panel.left + 8.0f);
  const float py = panel.top + 144.0f;
  LayerColorPickerGeometry g;
  g.card = {px, py, px + 192.0f, py + 200.0f};
  g.centre = {px + 80.0f, py + 96.0f};
  // Reaches 56 above and below the centre, matching kHueRingRadius.
  g.valueBar = {px + 160.0f, g.centre.y - 56.0f, px + 176.0f, g.centre.y + 56.0f};
  return g;
}

int lispPanelVisibleEntries(std::optional<std::size_t> selectedEntry) {
  return selectedEntry ? 3 : 5;
}

LispLibraryPanelLayout layoutLispPanel(const platform::CanvasRect& panel, std::size_t entryCount,
                                       std::size_t firstVisible,
                                       std::optional<std::size_t> selectedEntry) {
  const float c = panel.left + 16.0f;
  const float d = panel.right - 16.0f;
  const float e = c + (d - c - 8.0f) / 2.0f;
  const float f = e + 8.0f;
  const float y0 = panel.top + 52.0f;

  LispLibraryPanelLayout out;
  out.objectTab = {c, y0, e, y0 + 28.0f};
  out.lispTab = {f, y0, d, y0 + 28.0f};
  out.hintBox = {c, y0 + 70.0f, d, y0 + 112.0f};
  out.folderBox = {c, y0 + 116.0f, d, y0 + 156.0f};
  out.openFolderButton = {c, y0 + 160.0f, e, y0 + 188.0f};
  out.rescanButton = {f, y0 + 160.0f, d, y0 + 188.0f};

  float y = y0 + 194.0f;
  const std::size_t shown = static_cast<std::size_t>(lispPanelVisibleEntries(selectedEntry));
  // Capping first at entryCount keeps the unsigned subtraction below from wrapping; scrolling past
  // the end gives no rows. With 4 entries and firstVisible 3, only entry 3 is listed.
  const std::size_t first = std::min(firstVisible, entryCount);
  const std::size_t end = first + std::min(shown, entryCount - first);
  for (std::size_t entry = first; entry < end; ++entry) {
    LispPanelRow row;
    row.entry = entry;
    row.row = {c, y, d, y + 28.0f};
    // An empty optional equals no entry, so without a selection no row opens its detail box.
    row.selected = selectedEntry == entry;
    if (row.selected) {
      row.detail = {c + 4.0f, y + 32.0f, d, y + 144.0f};
      y += 150.0f;
    } else {
      y += 32.0f;
    }
    out.rows.push_back(row);
  }
  out.listBottom = y + 4.0f;
  // Placed from the end of the list, so both buttons move down as rows are added or a detail box
  // opens.
  out.loadButton = {c, y + 108.0f, e, y + 136.0f};
  out.setKeyButton = {f, y + 108.0f, d, y + 136.0f};
  for (int k = 0; k < 4; ++k) {
    // Measured from the panel's top, not from the list: the tops are 144, 184, 224 and 264 below
    // it.
    const float top = panel.top + 144.0f + 40.0f * static_cast<float>(k);
    out.decisionRows[k] = {c, top, d, top + 32.0f};
  }
  return out;
}

CommandBrowserLayout layoutCommandFlap(const platform::CanvasRect& rightPanel, float extraHeight,
                                       float scale) {
  const float s = std::max(scale, 0.25f);
  // A negative or NaN height counts as 0.
  const float extra = extraHeight > 0.0f ? extraHeight : 0.0f;
  const platform::CanvasRect& r = rightPanel;

  CommandBrowserLayout out;
  const float left = r.left + 8.0f * s;
  const float right = std::max(r.right - 8.0f * s, left);
  const float limit = r.bottom - 8.0f * s;
  const float restingTop = std::max(limit - 76.0f * s, r.top + 8.0f * s);
  const float middleTop =
      std::max({r.top + 0.54f * (r.bottom - r.top), r.top + 158.0f * s, r.top + 8.0f * s});
  // The higher of the two positions wins. At scale 1 a panel 800 high gives min(716, 432), so the
  // flap runs from 432 to 548; one 200 high gives min(116, 158), and the limit cuts it to 116 to
  // 192.
  const float top = std::min(restingTop, middleTop);
  const float bottom = std::max(std::min(top + 116.0f * s + extra, limit), top);
  out.panel = {left, top, right, bottom};

  const float width = right - left;
  // Judged by the requested extra height, even where the limit above cut the flap short.
  out.expanded = extra > 36.0f * s;
  out.wideEnoughForToggle = width >= 245.0f * s;
  out.wide = width >= 365.0f * s;
  out.dragGrip = {left + 8.0f * s, top + 34.0f * s, right - 8.0f * s, top + 46.0f * s};
  out.closeBox = {right - 35.0f * s, top + 3.0f * s, right - 2.0f * s, top + 32.0f * s};
  if (out.wideEnoughForToggle)
    out.toggleBox = {right - 162.0f * s, top + 3.0f * s, right - 39.0f * s, top + 32.0f * s};
  // While expanded, the insets 166 and 39 end the title 4 units before the toggle box or, without
  // one, the close box.
  float titleInset = 10.0f;
  if (out.expanded)
    titleInset = out.wideEnoughForToggle ? 166.0f : 39.0f;
  else if (out.wide)
    titleInset = 126.0f;
  out.titleBox = {left + 10.0f * s, top + 7.0f * s,
                  std::max(right - titleInset * s, left + 10.0f * s), top + 29.0f * s};
  return out;
}

// Inner edges 16 and 296 give a field from 112 to 264.
platform::CanvasRect panelFieldRect(float innerLeft, float innerRight, float rowTop) {
  return {innerLeft + 96.0f, rowTop, innerRight - 32.0f, rowTop + 28.0f};
}

}  // namespace kv::ui
