#include "app/shell/layout/side_panel_geometry.h"

#include <algorithm>
#include <cmath>

namespace kv::ui {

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
  const std::size_t first = std::min(firstVisible, entryCount);
  const std::size_t end = first + std::min(shown, entryCount - first);
  for (std::size_t entry = first; entry < end; ++entry) {
    LispPanelRow row;
    row.entry = entry;
    row.row = {c, y, d, y + 28.0f};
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
  out.loadButton = {c, y + 108.0f, e, y + 136.0f};
  out.setKeyButton = {f, y + 108.0f, d, y + 136.0f};
  for (int k = 0; k < 4; ++k) {
    const float top = panel.top + 144.0f + 40.0f * static_cast<float>(k);
    out.decisionRows[k] = {c, top, d, top + 32.0f};
  }
  return out;
}

CommandBrowserLayout layoutCommandFlap(const platform::CanvasRect& rightPanel, float extraHeight,
                                       float scale) {
  const float s = std::max(scale, 0.25f);
  const float extra = extraHeight > 0.0f ? extraHeight : 0.0f;
  const platform::CanvasRect& r = rightPanel;

  CommandBrowserLayout out;
  const float left = r.left + 8.0f * s;
  const float right = std::max(r.right - 8.0f * s, left);
  const float limit = r.bottom - 8.0f * s;
  const float restingTop = std::max(limit - 76.0f * s, r.top + 8.0f * s);
  const float middleTop =
      std::max({r.top + 0.54f * (r.bottom - r.top), r.top + 158.0f * s, r.top + 8.0f * s});
  const float top = std::min(restingTop, middleTop);
  const float bottom = std::max(std::min(top + 116.0f * s + extra, limit), top);
  out.panel = {left, top, right, bottom};

  const float width = right - left;
  out.expanded = extra > 36.0f * s;
  out.wide = width >= 245.0f * s;
  out.wider = width >= 365.0f * s;
  out.dragGrip = {left + 8.0f * s, top + 34.0f * s, right - 8.0f * s, top + 46.0f * s};
  out.closeBox = {right - 35.0f * s, top + 3.0f * s, right - 2.0f * s, top + 32.0f * s};
  if (out.wide)
    out.toggleBox = {right - 162.0f * s, top + 3.0f * s, right - 39.0f * s, top + 32.0f * s};
  float titleInset = 10.0f;
  if (out.expanded)
    titleInset = out.wide ? 166.0f : 39.0f;
  else if (out.wider)
    titleInset = 126.0f;
  out.titleBox = {left + 10.0f * s, top + 7.0f * s,
                  std::max(right - titleInset * s, left + 10.0f * s), top + 29.0f * s};
  return out;
}

platform::CanvasRect panelFieldRect(float innerLeft, float innerRight, float rowTop) {
  return {innerLeft + 96.0f, rowTop, innerRight - 32.0f, rowTop + 28.0f};
}

}  // namespace kv::ui
