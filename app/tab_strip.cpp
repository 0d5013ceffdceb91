// The document tab strip of the window: its items and overflow list made afresh from the tab
// list for every paint, click and pointer move, and the clicks, hover and wheel on them.
#include <algorithm>

#include "app/app_window.h"

namespace kv::ui {

// Worked out afresh on each call and not cached. The paint items, the overflow list, clicks and
// hover all start from this result, so they agree on where a tab lies as long as the tab list and
// layout.tabStrip stay the same between the calls.
TabStripLayout AppWindow::documentTabLayout() const {
  const std::vector<DocumentTab>& tabs = sessions.tabs();
  const std::uint64_t activeId = sessions.tabList().activeTabId();
  // Stays 0 when no tab carries the active id, so the first tab is then laid out as the active
  // one; for an empty list 0 goes along with a count of 0.
  std::uint64_t activeIndex = 0;
  for (std::size_t i = 0; i < tabs.size(); ++i)
    if (tabs[i].id == activeId) activeIndex = i;
  return computeTabStripLayout(tabs.size(), activeIndex, layout.tabStrip.left,
                               layout.tabStrip.right);
}

std::vector<DocumentTabItem> AppWindow::documentTabItems() const {
  const std::vector<DocumentTab>& tabs = sessions.tabs();
  const std::uint64_t activeId = sessions.tabList().activeTabId();
  std::vector<DocumentTabItem> items;
  for (const PlacedTab& placed : documentTabLayout().tabs) {
    const DocumentTab& tab = tabs[placed.index];
    DocumentTabItem item;
    item.id = tab.id;
    // The title is cut to the placed width: a tab from x0 = 100 to x1 = 220 gets 120 to fit in.
    // Rows of the overflow list keep the full name.
    item.title = shortTabTitle(tab.displayName.empty() ? kUntitledTabName : tab.displayName,
                               placed.x1 - placed.x0);
    item.rect = {placed.x0, layout.tabStrip.top, placed.x1, layout.tabStrip.bottom};
    item.active = tab.id == activeId;
    item.dirty = tab.hasUnsavedChanges();
    item.highlighted = true;
    // Only the tab last recorded by hoverTabStrip shows its close mark, so a click can close a tab
    // in the strip only after the pointer has hovered over it.
    item.closeShown = tab.id == tabState.hoverTabId;
    items.push_back(std::move(item));
  }
  return items;
}

std::vector<DocumentTabItem> AppWindow::overflowTabItems() const {
  const TabStripLayout strip = documentTabLayout();
  if (!tabState.overflowOpen || !strip.overflow) return {};
  const std::vector<DocumentTab>& tabs = sessions.tabs();
  const std::vector<std::uint64_t> hidden = hiddenTabIndexes(strip, tabs.size());
  // The highest first row that still fills the list: with 13 hidden tabs and room for 10 rows it
  // is 3. The comparison keeps the unsigned subtraction from wrapping when fewer tabs are hidden
  // than fit.
  const std::uint64_t lastStart =
      hidden.size() > kOverflowVisibleRows ? hidden.size() - kOverflowVisibleRows : 0;
  // The stored scroll can be too large once tabs were closed or the strip widened. It is limited
  // in a local here, and the stored value stays as it was.
  const std::uint64_t first = std::min(tabState.overflowScroll, lastStart);
  const float right = layout.tabStrip.right;
  const float left = right - std::min(right - layout.tabStrip.left, kOverflowMaxWidth);
  const std::uint64_t activeId = sessions.tabList().activeTabId();
  std::vector<DocumentTabItem> items;
  for (std::uint64_t k = 0; k < kOverflowVisibleRows && first + k < hidden.size(); ++k) {
    const DocumentTab& tab = tabs[hidden[first + k]];
    // Each row ends exactly where the next begins. The hit tests include the edges and take the
    // first match, so a point on a shared edge belongs to the upper row.
    const float top = layout.tabStrip.bottom + kOverflowGap + kOverflowRowHeight * k;
    DocumentTabItem item;
    item.id = tab.id;
    item.title = tab.displayName.empty() ? kUntitledTabName : tab.displayName;
    item.rect = {left, top, right, top + kOverflowRowHeight};
    item.active = tab.id == activeId;
    item.dirty = tab.hasUnsavedChanges();
    // Here highlighted means the row under the pointer, while in the strip it is set for each tab.
    item.highlighted = tab.id == tabState.overflowHoverId;
    item.closeShown = tabs.size() > 1;
    items.push_back(std::move(item));
  }
  return items;
}

DocumentTabStrip AppWindow::documentTabStrip() const {
  const TabStripLayout strip = documentTabLayout();
  DocumentTabStrip shown;
  shown.tabs = documentTabItems();
  const float top = layout.tabStrip.top;
  const float bottom = layout.tabStrip.bottom;
  shown.newTabRect = {strip.newTabLeft, top, strip.newTabRight, bottom};
  shown.overflowRect = {strip.overflowLeft, top, strip.overflowRight, bottom};
  shown.overflowVisible = strip.overflow;
  // The stored flag can outlast the overflow itself, for instance after tabs were closed, so the
  // list counts as open only while the strip still has hidden tabs.
  shown.overflowOpen = tabState.overflowOpen && strip.overflow;
  shown.overflowItems = overflowTabItems();
  return shown;
}

// Tests the open list first, then the overflow button, the new-tab button and the tabs. A false
// return means that nothing here took the click, except where it passes on the result of closeTab
// or switchTab.
bool AppWindow::handleTabStripClick(float x, float y) {
  if (tabState.overflowOpen) {
    // Must be fetched before the flag is cleared, because overflowTabItems returns nothing for a
    // closed list.
    const std::vector<DocumentTabItem> entries = overflowTabItems();
    tabState.overflowOpen = false;
    tabState.overflowHoverId = 0;
    for (const DocumentTabItem& entry : entries) {
      if (!containsInclusive(entry.rect, x, y)) continue;
      if (entry.closeShown && x >= entry.rect.right - kOverflowCloseZone) return closeTab(entry.id);
      return switchTab(entry.id);
    }
    // A click outside the rows closes the list and still goes on to the strip below, so one click
    // can both close the list and switch tabs.
    invalidate();
  }
  const TabStripLayout strip = documentTabLayout();
  const platform::CanvasRect& band = layout.tabStrip;
  if (strip.overflow &&
      containsInclusive({strip.overflowLeft, band.top, strip.overflowRight, band.bottom}, x, y)) {
    tabState.overflowOpen = true;
    invalidate();
    return true;
  }
  if (containsInclusive({strip.newTabLeft, band.top, strip.newTabRight, band.bottom}, x, y)) {
    newDrawingTab();
    return true;
  }
  // Kept in a named local because hit points into it until the end of the method.
  const std::vector<DocumentTabItem> items = documentTabItems();
  // The active tab lies over its neighbours, then the later ones over the earlier.
  const DocumentTabItem* hit = nullptr;
  for (const DocumentTabItem& item : items)
    if (item.active && containsInclusive(item.rect, x, y)) hit = &item;
  for (auto it = items.rbegin(); !hit && it != items.rend(); ++it)
    if (containsInclusive(it->rect, x, y)) hit = &*it;
  if (!hit) return false;
  if (hit->highlighted && hit->closeShown && x >= hit->rect.right - kTabCloseZone) {
    closeTab(hit->id);
  } else if (!hit->active) {
    switchTab(hit->id);
  }
  return true;
}

// Works out the new hover state in locals and writes it back only if something changed, so pointer
// moves within the same tab or row cause no repaint.
void AppWindow::hoverTabStrip(DipPoint p) {
  const TabStripLayout strip = documentTabLayout();
  const platform::CanvasRect& band = layout.tabStrip;
  const bool overButton =
      strip.overflow &&
      containsInclusive({strip.overflowLeft, band.top, strip.overflowRight, band.bottom}, p.x, p.y);
  std::uint64_t hoverEntry = tabState.overflowHoverId;
  bool inList = false;
  if (tabState.overflowOpen) {
    hoverEntry = 0;
    const std::vector<DocumentTabItem> entries = overflowTabItems();
    for (const DocumentTabItem& entry : entries) {
      if (containsInclusive(entry.rect, p.x, p.y)) {
        hoverEntry = entry.id;
        inList = true;
        break;
      }
    }
    // The corridor between the strip and the first entry keeps the list open on the way down.
    if (!inList && !entries.empty()) {
      const platform::CanvasRect& first = entries.front().rect;
      inList = containsInclusive({first.left, band.bottom, first.right, first.top}, p.x, p.y);
    }
  }
  std::uint64_t hoverTab = 0;
  // The list and the overflow button take the pointer first, so no tab shows its close mark while
  // the pointer is on them.
  if (!inList && !overButton) {
    for (const DocumentTabItem& item : documentTabItems()) {
      if (containsInclusive(item.rect, p.x, p.y)) {
        hoverTab = item.id;
        break;
      }
    }
  }
  // The list has no state of its own for staying open: it closes on the first move that is on
  // neither the button, a row nor the corridor.
  const bool open = strip.overflow && (overButton || inList);
  if (open == tabState.overflowOpen && hoverEntry == tabState.overflowHoverId &&
      hoverTab == tabState.hoverTabId)
    return;
  tabState.overflowOpen = open;
  tabState.overflowHoverId = hoverEntry;
  tabState.hoverTabId = hoverTab;
  if (!tabState.overflowOpen) tabState.overflowScroll = 0;
  invalidate();
}

// Returns false when the list is closed or the pointer is off its rows, which tells the caller
// that the wheel was not used here.
bool AppWindow::scrollTabOverflow(DipPoint p, std::int32_t delta) {
  if (!tabState.overflowOpen) return false;
  const std::vector<DocumentTabItem> entries = overflowTabItems();
  if (entries.empty()) return false;
  const platform::CanvasRect& first = entries.front().rect;
  const platform::CanvasRect& last = entries.back().rect;
  if (!containsInclusive({first.left, first.top, last.right, last.bottom}, p.x, p.y)) return false;
  const std::uint64_t hidden = documentTabLayout().hidden;
  const std::uint64_t lastStart = hidden > kOverflowVisibleRows ? hidden - kOverflowVisibleRows : 0;
  // Each call moves by one row whatever the size of delta; a positive delta goes towards the first
  // entry.
  if (delta > 0) {
    if (tabState.overflowScroll > 0) --tabState.overflowScroll;
  } else {
    tabState.overflowScroll = std::min(tabState.overflowScroll + 1, lastStart);
  }
  invalidate();
  return true;
}

}  // namespace kv::ui
