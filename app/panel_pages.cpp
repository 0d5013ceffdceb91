// Presses on the right panel: the page band, then the page shown. The rows are found with the
// same geometry the panel is painted with.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <numbers>
#include <string>

#include "app/app_window.h"
#include "app/shell/hsv_color.h"
#include "app/shell/layout/side_panel_geometry.h"
#include "app/shell/step_series.h"
#include "core/layers/layer_color_text.h"
#include "dwg/dwg_semantic_store.h"

namespace kv::ui {
namespace {

// Routes a press at (x, y) in the right panel to the setting drawn under it. The tab band is asked
// first; a press outside it goes to the handler of the page in chromeState.panelPage, which tests
// its rows in order and acts on the first that holds the point. Handlers write to the document,
// the drafting aids or the chrome state, or pass a command name to the runtime or the ribbon.
// Offsets count from the panel's rectangle through PanelFrame, so a row moved here must move in
// the painting too.
constexpr float kInnerMargin = 16.0f;
constexpr float kContentTop = 52.0f;

// The layers page: the swatch row that opens the colour picker of the current layer, and the
// switch columns of the layer rows (from the panel's left edge).
constexpr float kSwatchLeft = 88.0f;
constexpr float kSwatchTop = 32.0f;
constexpr float kSwatchBottom = 62.0f;
constexpr float kOnColumnEnd = 32.0f;
constexpr float kFrozenColumnEnd = 56.0f;
constexpr float kLockedColumnEnd = 80.0f;
constexpr float kCurrentColumnStart = 88.0f;
constexpr float kCurrentColumnEnd = 104.0f;
constexpr float kPlottableFromRight = 30.0f;

// The current layer's colour picker: presses up to 3 units beyond the outermost saturation ring
// choose a saturation, those out to 60 from the centre a hue, and the value strip takes 3 units
// either side of the bar.
constexpr double kSaturationReach = kSaturationRadius + 3.0;
constexpr double kHueReach = 60.0;
constexpr float kValueStripMargin = 3.0f;

// The canvas colours the display page cycles through.
constexpr std::uint32_t kBackgroundCycle[] = {0x232323, 0x000000, 0xF4F1E9, 0xFFFFFF};

// Both ends belong to the range, so where two ranges share an edge the one tested first takes the
// press.
bool within(float value, float low, float high) {
  return value >= low && value <= high;
}

// A colour outside the cycle starts it again.
std::uint32_t nextCanvasBackground(std::uint32_t current) {
  const auto* found = std::find(std::begin(kBackgroundCycle), std::end(kBackgroundCycle), current);
  // The last colour needs its own test, since found + 1 would be read past the array. So 0x232323
  // gives 0x000000, while 0xFFFFFF, the last, gives 0x232323 again.
  if (found == std::end(kBackgroundCycle) || found + 1 == std::end(kBackgroundCycle))
    return kBackgroundCycle[0];
  return *(found + 1);
}

}  // namespace

// The panel's inner width runs from P to R; a press counts as inside it when P <= x <= R.
struct PanelFrame {
  // A panel from x 1000 to 1300 gets left 1016 and right 1284; with its top at 40, content is 92.
  explicit PanelFrame(const platform::CanvasRect& panel)
      : rect(panel),
        left(panel.left + kInnerMargin),
        right(panel.right - kInnerMargin),
        top(panel.top),
        content(panel.top + kContentTop) {}
  // Tests x alone; the caller still has to match y against a row.
  bool inner(float x) const { return within(x, left, right); }

  // The full panel, without the inner margin. The row and picker geometry take this one, and the
  // layer columns count from its left edge.
  platform::CanvasRect rect;
  float left;
  float right;
  float top;
  // The layers page places its swatch row from here; the grid, text and display rows count from
  // top instead.
  float content;
};

void AppWindow::clickSidePanel(float x, float y) {
  const PanelFrame p(layout.sidePanel);
  if (const std::optional<int> tab = sidePanelTabAt(layout.sidePanel, x, y)) {
    // A tab index beyond the last page is held to the last page, so panelPage stays within the
    // page count.
    chromeState.panelPage = std::min(*tab, kPanelPageCount - 1);
    // Also happens for the tab already shown, so the layers page comes up with its picker closed
    // after a tab press.
    chromeState.layerColorPickerOpen = false;
    invalidate();
    return;
  }
  switch (chromeState.panelPage) {
    case kPanelPageProperties:
      clickPropertiesPage(p, x, y);
      return;
    case kPanelPageBlock:
      clickBlockPage(p, x, y);
      return;
    case kPanelPageLayers:
      clickLayersPage(p, x, y);
      return;
    case kPanelPageGrid:
      clickGridPage(p, x, y);
      return;
    case kPanelPageText:
      clickTextPage(p, x, y);
      return;
    case kPanelPageDisplay:
      clickDisplayPage(p, x, y);
      return;
    default:
      return;  // the solar page takes its presses before the panel
  }
}

// Without an active search the press belongs to the Lisp library view. Otherwise it picks a search
// result, selects it alone and centres the view on it.
void AppWindow::clickPropertiesPage(const PanelFrame& p, float x, float y) {
  if (document.suchResults.active == 0) {
    clickLispLibraryView(x, y);
    return;
  }
  const std::vector<DwgSemanticSelectionRef>& results = document.suchResults.leaves;
  const std::optional<std::size_t> row = suchResultRowAt(p.rect, results.size(), x, y);
  if (!row) return;
  // A copy, so the result stays usable whatever clearing the selection does to the list it came
  // from.
  const DwgSemanticSelectionRef result = results[*row];
  // The drawing may have changed since the search; a result it no longer holds is passed over.
  const std::uint64_t index = (result.sourceId & ~(std::uint64_t{1} << 63)) - 1;
  // A usable sourceId has its top bit set and the entity index plus one below it:
  // 0x8000000000000005 gives index 4. Low bits of zero wrap to the largest 64-bit number and fail
  // the range test. The store is tested first because entityCount is called through it.
  if (!document.semanticStore || (result.sourceId >> 63) == 0 ||
      index >= document.semanticStore->entityCount())
    return;
  document.clearSelection();
  document.selectedSemantic = {result};
  // A result without valid bounds is still selected, but the view stays where it was.
  if (result.bounds.isValid())
    viewCentre = {(result.bounds.minX + result.bounds.maxX) / 2.0,
                  (result.bounds.minY + result.bounds.maxY) / 2.0};
  draftingAids.invalidate();
  renderer.invalidateScene();
  statusText = "SUCH result #" + std::to_string(*row + 1) + " selected";
  invalidate();
}

// The instance under edit comes before the selection. Without one, exactly one instance must be
// selected and nothing else; 0 stands for no instance and ends in the hint.
void AppWindow::clickBlockPage(const PanelFrame& p, float x, float y) {
  const std::uint64_t editedInstance = document.activeBlockEditInstance();
  std::uint64_t instance = editedInstance;
  if (instance == 0 && document.selectedInstances.size() == 1 &&
      document.selectedEntities.empty() && document.selectedSemantic.empty())
    instance = document.selectedInstances.front();
  if (instance == 0) {
    statusText = "Select one block instance to inspect its definition";
    invalidate();
    return;
  }
  const bool reference = document.isXrefInstance(instance);
  const float buttonsTop = p.top + (reference ? kBlockButtonsTopWithPath : kBlockButtonsTop);
  // Two equal buttons with a gap of 8 between them: an inner width of 268 gives 130 each, the
  // second starting 138 from the left.
  const float halfRight = p.left + (p.right - p.left - 8.0f) / 2.0f;
  // The commands below are given by name without an instance, so the selection is set to it before
  // they run.
  const auto selectInstance = [&] {
    document.clearSelection();
    document.setInstanceSelection({instance});
  };
  if (within(y, buttonsTop, buttonsTop + 32.0f) && within(x, p.left, halfRight)) {
    // While a definition is being edited the same button closes it, and the selection is left
    // alone.
    if (editedInstance != 0) {
      applyCommandReply(runtime.execute("BCLOSE"));
      return;
    }
    selectInstance();
    applyCommandReply(runtime.execute(reference ? "XREFEDIT" : "BLOCKEDIT"));
    return;
  }
  if (within(y, buttonsTop, buttonsTop + 32.0f) && within(x, halfRight + 8.0f, p.right)) {
    selectInstance();
    runRibbonAction("BLOCKRENAME");
    return;
  }
  // The second row starts 38 below the first: 32 for the button and 6 for the gap.
  if (within(y, buttonsTop + 38.0f, buttonsTop + 70.0f) && p.inner(x)) {
    selectInstance();
    runRibbonAction("BLOCKBASE");
  }
}

// Returns true for any press on the card, even one between its controls, so that the layer rows
// beneath do not receive it. Only the component that was hit changes; the other two come from the
// layer's present colour.
bool AppWindow::clickLayerColorPicker(const PanelFrame& p, float x, float y) {
  const LayerColorPickerGeometry picker = layerColorPickerGeometry(p.rect);
  if (!containsInclusive(picker.card, x, y)) return false;
  const std::uint32_t layerId = document.layers.currentLayerId();
  const std::uint32_t before = document.layers.currentLayer().color;
  HsvColor hsv = rgbToHsv(before);
  const double cx = picker.centre.x;
  const double cy = picker.centre.y;
  const double dx = x - cx;
  const double dy = y - cy;
  const double distance = std::hypot(dx, dy);
  if (distance <= kSaturationReach) {
    // The reach goes 3 units past the radius, where the ratio exceeds 1, so the clamp gives full
    // saturation there. The centre gives 0.
    hsv.saturation = std::clamp(distance / kSaturationRadius, 0.0, 1.0);
  } else if (distance <= kHueReach) {
    // Screen y runs downwards, so the hue turns clockwise on screen.
    double hue = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
    // atan2 answers from -180 to 180. A press straight above the centre gives -90, which becomes
    // 270.
    if (hue < 0.0) hue += 360.0;
    hsv.hue = hue;
  } else if (within(x, picker.valueBar.left - kValueStripMargin,
                    picker.valueBar.right + kValueStripMargin) &&
             within(y, picker.valueBar.top, picker.valueBar.bottom)) {
    // The top of the bar is full value and the bottom is 0; a press a quarter of the way down
    // gives 0.75.
    hsv.value = std::clamp(1.0 - (y - picker.valueBar.top) / picker.valueBar.height(), 0.0, 1.0);
  }
  const std::uint32_t after = hsvToRgb(hsv.hue, hsv.saturation, hsv.value);
  document.layers.setLayerColor(layerId, after);
  statusText = "Layer color: " + formatColorHex(after);
  // A press that yields the same colour adds no journal entry and keeps the scene.
  if (after != before) {
    renderer.invalidateScene();
    journalCommand("LAYER color");
  }
  invalidate();
  return true;
}

// The order matters: an open picker takes presses on its card, then the swatch row toggles it, and
// a press anywhere else closes it and still goes on to the layer rows.
void AppWindow::clickLayersPage(const PanelFrame& p, float x, float y) {
  if (chromeState.layerColorPickerOpen && clickLayerColorPicker(p, x, y)) return;
  if (within(x, p.left + kSwatchLeft, p.right) &&
      within(y, p.content + kSwatchTop, p.content + kSwatchBottom)) {
    chromeState.layerColorPickerOpen = !chromeState.layerColorPickerOpen;
    invalidate();
    return;
  }
  if (chromeState.layerColorPickerOpen) {
    chromeState.layerColorPickerOpen = false;
    invalidate();
  }
  const std::vector<LayerRecord>& records = document.layers.records();
  const std::optional<std::size_t> row = layerRowAt(p.rect, records.size(), y);
  if (!row) return;
  // Copied because the setters below may alter the records, while the id is needed after them.
  const LayerRecord layer = records[*row];
  const float dx = x - p.rect.left;
  bool changed = false;
  // Each column ends just before its limit: dx 20 switches on or off, 32 already freezes, 70
  // locks.
  if (dx < kOnColumnEnd) {
    changed = document.layers.setLayerOn(layer.id, !layer.isOn);
  } else if (dx < kFrozenColumnEnd) {
    changed = document.layers.setLayerFrozen(layer.id, !layer.isFrozen);
  } else if (dx < kLockedColumnEnd) {
    changed = document.layers.setLayerLocked(layer.id, !layer.isLocked);
  } else if (dx >= kCurrentColumnStart && dx <= kCurrentColumnEnd) {
    changed = document.layers.setCurrentLayer(layer.id);
    // Opens again the picker that was closed above, now for the layer just made current, even if
    // it was current before.
    chromeState.layerColorPickerOpen = true;
  } else if (dx > p.rect.width() - kPlottableFromRight) {
    changed = document.layers.setLayerPlottable(layer.id, !layer.isPlottable);
  } else {
    // The rest of the row, including the gap from 80 to 88, makes the layer current and selects
    // its objects.
    cancelLayerRename();
    changed = document.layers.setCurrentLayer(layer.id);
    selectLayerObjects(layer.id);
  }
  if (changed) {
    draftingAids.invalidate();
    renderer.invalidateScene();
    journalCommand("LAYER properties");
  }
  invalidate();
}

void AppWindow::clickGridPage(const PanelFrame& p, float x, float y) {
  if (!p.inner(x)) return;
  const float t = p.top;
  if (within(y, t + kGridVisibleRow, t + kGridVisibleRow + 30.0f)) {
    chromeState.gridVisible = !chromeState.gridVisible;
    statusText = chromeState.gridVisible ? "GRID ON" : "GRID OFF";
  } else if (within(y, t + kGridSnapRow, t + kGridSnapRow + 30.0f)) {
    // The toggle returns the new state, which the message reports.
    statusText = draftingAids.toggleGridSnap() ? "Vestrogrip Grid ON" : "Vestrogrip Grid OFF";
    journalCommand("GRID SNAP");
  } else if (stepGridSpacingRow(t + kGridSpacingRow, p.left, p.right, x, y) ||
             stepGridAngleRow(t + kGridAngleRow, p.left, p.right, x, y)) {
    return;
  } else if (within(y, t + kGridResetRow, t + kGridResetRow + 30.0f)) {
    draftingAids.setGridFrame(0.0, 0.0, 0.0);
    statusText = "Grid origin / angle reset";
    journalCommand("GRID plane reset");
  } else {
    return;
  }
  invalidate();
}

void AppWindow::clickTextPage(const PanelFrame& p, float x, float y) {
  const float t = p.top;
  if (stepTextHeightRow(t + kTextHeightRow, p.left, p.right, x, y) ||
      stepMTextWidthRow(t + kTextWidthRow, p.left, p.right, x, y))
    return;
  // The same button places as the stepper rows use: 64 to 92 from the inner left, and the last 28
  // at the right.
  const bool decrease = within(x, p.left + 64.0f, p.left + 92.0f);
  const bool increase = within(x, p.right - 28.0f, p.right);
  if (within(y, t + kTextRotationRow, t + kTextRotationRow + 28.0f) && (decrease || increase)) {
    // Rotation is neither clamped nor wrapped, unlike the line spacing below, which stops at its
    // limits.
    document.textRotation += increase ? kTextRotationStep : -kTextRotationStep;
    journalCommand("TEXT defaults");
  } else if (within(y, t + kTextLeadingRow, t + kTextLeadingRow + 28.0f) &&
             (decrease || increase)) {
    const double spacing =
        document.textLineSpacing + (increase ? kLineSpacingStep : -kLineSpacingStep);
    document.textLineSpacing = std::clamp(spacing, kLineSpacingMin, kLineSpacingMax);
    journalCommand("TEXT defaults");
  } else if (within(y, t + kTextButtonsRow, t + kTextButtonsRow + 32.0f) && p.inner(x)) {
    // The middle itself counts as the left button, so it starts TEXT.
    runRibbonAction(x <= (p.left + p.right) / 2.0f ? "TEXT" : "MTEXT");
    return;
  } else {
    return;
  }
  invalidate();
}

void AppWindow::clickDisplayPage(const PanelFrame& p, float x, float y) {
  if (!p.inner(x)) return;
  const float t = p.top;
  if (within(y, t + kOptsShortcutsRow, t + kOptsShortcutsRow + 30.0f)) {
    toggleCommandBrowser();
  } else if (within(y, t + kOptsDimStyleRow, t + kOptsDimStyleRow + 30.0f)) {
    runRibbonAction("DIMSTYLE");
  } else if (within(y, t + kOptsCycleRow, t + kOptsCycleRow + 30.0f)) {
    // The new colour is stored in the document, and the scene is dropped because it was drawn on
    // the old one.
    document.viewportBackground = nextCanvasBackground(document.viewportBackground);
    renderer.invalidateScene();
    journalCommand("BGCOLOR cycle");
    statusText = "Canvas background changed";
    invalidate();
  }
}

}  // namespace kv::ui
