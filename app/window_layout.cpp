/*
 * Turns the window's client size into a layout in units of 1/96 inch, fits the drawing-set panel
 * into it and places the command line field. The order matters: the layout is built first, the
 * panel step may then replace the canvas rectangle and derives its rows, button states and hover
 * from the result, and the field is placed last from the layout's search box. Selection and scroll
 * live in the version-store state and carry over between passes, while the panel's view is rebuilt
 * from nothing each time.
 */
#include <algorithm>
#include <cmath>
#include <string>
#include <tuple>

#include "app/app_window.h"
#include "core/path/cad_drawing_extension.h"
#include "kalvgit/drawing_set/drawing_set.h"

namespace kv::ui {

// The panel step writes buttonEnabled by grid index up to kBinderGridButtonCount, so the two sizes
// must agree or the loop would run past the array or leave flags unset.
static_assert(std::tuple_size_v<decltype(VersionStorePanelView::buttonEnabled)> ==
              kBinderGridButtonCount);

void AppWindow::updateLayout() {
  // A dpi of 0 counts as 96, which keeps the division defined. At 144 dpi the factor is 2/3, so a
  // client 1800 pixels wide is laid out as 1200 units.
  const float toDips = 96.0f / static_cast<float>(dpi == 0 ? 96 : dpi);
  layout.build(static_cast<float>(clientWidth) * toDips, static_cast<float>(clientHeight) * toDips,
               buttonScale, uiSpacing, layout.openGroup, rulers.isVisible());
  layoutVersionStorePanel();
  const PixelRect place = commandLinePlacement();
  host.placeCommandLine(place.x, place.y, place.width, place.height);
}

void AppWindow::layoutVersionStorePanel() {
  VersionStorePanelView& view = layout.versionStorePanel;
  const VersionStorePanel& state = versionProject.versionStore;
  // Starting from an empty view keeps sheet names from piling up over passes and clears hover
  // flags that the early returns below would leave standing.
  view = {};
  view.open = state.shown;
  view.kind = state.mode;
  const bool comparing = state.shown && state.mode == VersionStorePanel::kCompare;
  view.compareReady = comparing && state.compareRevisions.has_value();
  view.compareLoading = comparing && state.compareLoaderBusy;
  if (state.compareRevisions)
    for (std::size_t i = 0; i < 2; ++i)
      view.compareLabels[i] = (*state.compareRevisions)[i].substr(0, 10);

  // The drawing-set area takes the drawing's place while the panel is open.
  if (state.shown) {
    const platform::CanvasRect& canvas = layout.canvas;
    const DrawingSetArea area = layoutDrawingSetArea(
        static_cast<int>(layout.sidePanel.left - 12.0f),
        static_cast<int>(layout.tabStrip.bottom + 8.0f),
        static_cast<int>(layout.commandLine.top - 8.0f), static_cast<int>(canvas.top),
        static_cast<int>(canvas.height()), static_cast<int>(canvas.right));
    layout.canvas = toCanvasRect(area.binder);
    layout.versionStoreNav = toCanvasRect(area.history);
    layout.versionStorePage = toCanvasRect(area.outer);
  }

  // A sheet's name is its path after the last separator of either kind.
  for (const std::filesystem::path& sheet : state.binder.files) {
    const std::string path = sheet.relative_path().string();
    const std::size_t separator = path.find_last_of("\\/");
    view.sheetNames.push_back(separator == std::string::npos ? path : path.substr(separator + 1));
  }
  const std::size_t count = view.sheetNames.size();
  // The list may have shrunk, so the selection is pulled back to the last sheet: index 5 with 3
  // sheets becomes 2. With no sheets it is left alone, since count - 1 would wrap around.
  if (count > 0)
    versionProject.versionStore.selectedSheet =
        std::min(versionProject.versionStore.selectedSheet, count - 1);
  // Whole rows that fit: a canvas 600 high gives 250 / 38, so 6 rows before the upper cap, and one
  // under 388 gives 0.
  const int visible =
      std::clamp((static_cast<int>(layout.canvas.height()) - 350) / 38, 0, kBinderMaxVisibleRows);
  const std::size_t rows = static_cast<std::size_t>(visible);
  // The last page stays full: 10 sheets in 6 rows scroll to 4 at most, and a list shorter than its
  // rows to 0.
  versionProject.versionStore.binderScroll =
      visible == 0 ? 0
                   : std::min<std::size_t>(versionProject.versionStore.binderScroll,
                                           count > rows ? count - rows : 0);
  view.scroll = versionProject.versionStore.binderScroll;
  const int selected = static_cast<int>(versionProject.versionStore.selectedSheet);
  view.selectedSheet = count == 0 ? -1 : selected;

  const bool inList = selected >= 0 && static_cast<std::size_t>(selected) < count;
  const std::string activePath = sessions.findTab() ? sessions.findTab()->path : std::string();
  for (int i = 0; i < kBinderGridButtonCount; ++i) {
    bool enabled = false;
    switch (kBinderGridActions[static_cast<std::size_t>(i)]) {
      case 13:
        enabled = true;
        break;
      case 2:  // up
        enabled = count >= 2 && inList && selected > 0;
        break;
      case 3:  // down
        // Down needs a sheet below the selection: with 3 sheets, selection 1 passes because 2 < 3,
        // and selection 2 fails.
        enabled = count >= 2 && selected >= -1 && static_cast<std::size_t>(selected + 1) < count;
        break;
      case 4:  // remove
        enabled = count >= 1 && inList;
        break;
      case 17:  // add the active drawing
        enabled = !activePath.empty() && isDrawingFileExtension(activePath);
        break;
      default:
        enabled = count >= 1;
        break;
    }
    view.buttonEnabled[static_cast<std::size_t>(i)] = enabled;
  }
  view.pageUpEnabled = view.scroll > 0;
  view.pageDownEnabled = visible > 0 && view.scroll + rows < count;
  view.hint = drawing_binder::panelHint(count);
  view.plotStyleLabel = std::string(drawing_binder::styleName(state.binder.style));

  // Hover follows the pointer where it is now, so a panel opened under it shows it at once.
  if (!state.shown || state.mode != VersionStorePanel::kBinder) return;
  const std::optional<platform::ui::PixelPoint> pointer = host.pointerPosition();
  if (!pointer) return;
  const DipPoint point =
      pixelsToDips(static_cast<float>(pointer->x), static_cast<float>(pointer->y));
  const PixelRect panel = toPixelRect(layout.canvas);
  const BinderHit hit = hitTestBinderPanel(panel, point.x, point.y, count, view.scroll);
  if (hit.action == kBinderActionPageUp) {
    view.pageUpHovered = true;
  } else if (hit.action == kBinderActionPageDown) {
    view.pageDownHovered = true;
  } else {
    const auto* found = std::find(kBinderGridActions.begin(), kBinderGridActions.end(), hit.action);
    if (found != kBinderGridActions.end())
      view.hoveredButton = static_cast<int>(found - kBinderGridActions.begin());
  }
}

PixelRect AppWindow::commandLinePlacement() const {
  const float toPixels = static_cast<float>(dpi == 0 ? 96 : dpi) / 96.0f;
  const auto pixels = [&](float units) { return static_cast<int>(std::lroundf(units * toPixels)); };
  int left = pixels(layout.searchBox.left);
  const int top = pixels(layout.searchBox.top);
  const int right = pixels(layout.searchBox.right);
  const int bottom = pixels(layout.searchBox.bottom);
  // A SUCH result puts its marker at the head of the field; the text starts after it.
  if (document.suchResults.active != 0) {
    // The shift is 28 pixels at 96 dpi, 42 at 144 and no less than 20. Capping the new start at
    // right - 10 leaves room to type, and the outer max keeps a very narrow field from moving left
    // of its own start.
    const int shift = std::max(20, static_cast<int>(std::lround(dpi * 28.0 / 96.0)));
    left = std::max(left, std::min(left + shift, right - 10));
  }
  return {left, top, std::max(10, right - left), std::max(10, bottom - top)};
}

}  // namespace kv::ui
