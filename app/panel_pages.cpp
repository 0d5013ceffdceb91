// Presses on the right panel: the page band, then the page shown. Each page's rows sit at fixed
// offsets below the content top, within the panel's inner width.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <iterator>
#include <numbers>
#include <string>

#include "app/app_window.h"
#include "app/shell/hsv_color.h"
#include "app/shell/step_series.h"
#include "core/layers/layer_color_text.h"
#include "dwg/dwg_semantic_store.h"

namespace kv::ui {
namespace {

constexpr float kInnerMargin = 16.0f;
constexpr float kPageBandTop = 8.0f;
constexpr float kPageBandBottom = 38.0f;
constexpr float kContentTop = 52.0f;

// The SUCH result list of the properties page.
constexpr float kSuchFirstRow = 102.0f;
constexpr float kSuchRowHeight = 38.0f;
constexpr std::size_t kSuchVisibleRows = 9;

// The layers page: the swatch row that opens the colour picker of the current layer, and the
// layer rows with their switch columns (from the panel's left edge).
constexpr float kSwatchLeft = 88.0f;
constexpr float kSwatchTop = 32.0f;
constexpr float kSwatchBottom = 62.0f;
constexpr float kOnColumnEnd = 32.0f;
constexpr float kFrozenColumnEnd = 56.0f;
constexpr float kLockedColumnEnd = 80.0f;
constexpr float kCurrentColumnStart = 88.0f;
constexpr float kCurrentColumnEnd = 104.0f;
constexpr float kPlottableFromRight = 30.0f;

// The current layer's colour picker: a hue ring around a saturation disc, and a value strip.
constexpr float kPickerWidth = 192.0f;
constexpr float kPickerHeight = 200.0f;
constexpr float kPickerTop = 144.0f;
constexpr float kWheelCentreX = 80.0f;
constexpr float kWheelCentreY = 96.0f;
constexpr double kSaturationRadius = 41.08;
constexpr double kSaturationScale = 38.08;
constexpr double kHueRadius = 60.0;
constexpr float kValueStripLeft = 35.0f;  // from the picker's right
constexpr float kValueStripRight = 13.0f;
constexpr double kValueStripHalf = 56.0;

// The canvas colours the display page cycles through.
constexpr std::uint32_t kBackgroundCycle[] = {0x232323, 0x000000, 0xF4F1E9, 0xFFFFFF};

bool within(float value, float low, float high) {
  return value >= low && value <= high;
}

// A colour outside the cycle starts it again.
std::uint32_t nextCanvasBackground(std::uint32_t current) {
  const auto* found = std::find(std::begin(kBackgroundCycle), std::end(kBackgroundCycle), current);
  if (found == std::end(kBackgroundCycle) || found + 1 == std::end(kBackgroundCycle))
    return kBackgroundCycle[0];
  return *(found + 1);
}

}  // namespace

// The panel's inner width runs from P to R; a press counts as inside it when P <= x <= R.
struct PanelFrame {
  explicit PanelFrame(const platform::CanvasRect& panel)
      : rect(panel),
        left(panel.left + kInnerMargin),
        right(panel.right - kInnerMargin),
        top(panel.top),
        content(panel.top + kContentTop) {}
  bool inner(float x) const { return within(x, left, right); }

  platform::CanvasRect rect;
  float left;
  float right;
  float top;
  float content;
};

void AppWindow::clickSidePanel(float x, float y) {
  const PanelFrame p(layout.sidePanel);
  if (p.inner(x) && within(y, p.top + kPageBandTop, p.top + kPageBandBottom)) {
    const float tabWidth = std::max((p.right - p.left) / static_cast<float>(kPanelPageCount), 1.0f);
    panelPage = std::clamp(static_cast<int>((x - p.left) / tabWidth), 0, kPanelPageCount - 1);
    layerColorPickerOpen = false;
    invalidate();
    return;
  }
  switch (panelPage) {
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

void AppWindow::clickPropertiesPage(const PanelFrame& p, float x, float y) {
  const std::vector<DwgSemanticSelectionRef>& results = document.suchResults.leaves;
  if (results.empty() || !p.inner(x) || y < p.content + kSuchFirstRow) return;
  const auto row = static_cast<std::size_t>((y - (p.content + kSuchFirstRow)) / kSuchRowHeight);
  if (row >= std::min(results.size(), kSuchVisibleRows)) return;
  const DwgSemanticSelectionRef result = results[row];
  // The drawing may have changed since the search; a result it no longer holds is passed over.
  const std::uint64_t index = (result.sourceId & ~(std::uint64_t{1} << 63)) - 1;
  if (!document.semanticStore || (result.sourceId >> 63) == 0 ||
      index >= document.semanticStore->entityCount())
    return;
  document.clearSelection();
  document.selectedSemantic = {result};
  if (result.bounds.isValid())
    viewCentre = {(result.bounds.minX + result.bounds.maxX) / 2.0,
                  (result.bounds.minY + result.bounds.maxY) / 2.0};
  draftingAids.invalidate();
  renderer.invalidateScene();
  statusText = "SUCH result #" + std::to_string(row + 1) + " selected";
  invalidate();
}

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
  const float buttonsTop = p.content + (reference ? 304.0f : 266.0f);
  const float halfRight = p.left + (p.right - p.left - 8.0f) / 2.0f;
  const auto selectInstance = [&] {
    document.clearSelection();
    document.setInstanceSelection({instance});
  };
  if (within(y, buttonsTop, buttonsTop + 32.0f) && within(x, p.left, halfRight)) {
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
  if (within(y, buttonsTop + 38.0f, buttonsTop + 70.0f) && p.inner(x)) {
    selectInstance();
    runRibbonAction("BLOCKBASE");
  }
}

bool AppWindow::clickLayerColorPicker(const PanelFrame& p, float x, float y) {
  const float left = std::max(p.rect.right - 200.0f, p.rect.left + 8.0f);
  const float top = p.top + kPickerTop;
  const platform::CanvasRect picker{left, top, left + kPickerWidth, top + kPickerHeight};
  if (!containsInclusive(picker, x, y)) return false;
  const std::uint32_t layerId = document.layers.currentLayerId();
  const std::uint32_t before = document.layers.currentLayer().color;
  HsvColor hsv = rgbToHsv(before);
  const double cx = left + kWheelCentreX;
  const double cy = top + kWheelCentreY;
  const double dx = x - cx;
  const double dy = y - cy;
  const double distance = std::hypot(dx, dy);
  if (distance <= kSaturationRadius) {
    hsv.saturation = std::clamp(distance / kSaturationScale, 0.0, 1.0);
  } else if (distance <= kHueRadius) {
    // Screen y runs downwards, so the hue turns clockwise on screen.
    double hue = std::atan2(dy, dx) * 180.0 / std::numbers::pi;
    if (hue < 0.0) hue += 360.0;
    hsv.hue = hue;
  } else if (within(x, picker.right - kValueStripLeft, picker.right - kValueStripRight) &&
             std::abs(y - cy) <= kValueStripHalf) {
    hsv.value = std::clamp(1.0 - (y - (cy - kValueStripHalf)) / (2.0 * kValueStripHalf), 0.0, 1.0);
  }
  const std::uint32_t after = hsvToRgb(hsv.hue, hsv.saturation, hsv.value);
  document.layers.setLayerColor(layerId, after);
  statusText = "Layer color: " + formatColorHex(after);
  if (after != before) {
    renderer.invalidateScene();
    journalCommand("LAYER color");
  }
  invalidate();
  return true;
}

void AppWindow::clickLayersPage(const PanelFrame& p, float x, float y) {
  if (layerColorPickerOpen && clickLayerColorPicker(p, x, y)) return;
  if (within(x, p.left + kSwatchLeft, p.right) &&
      within(y, p.content + kSwatchTop, p.content + kSwatchBottom)) {
    layerColorPickerOpen = !layerColorPickerOpen;
    invalidate();
    return;
  }
  if (layerColorPickerOpen) {
    layerColorPickerOpen = false;
    invalidate();
  }
  if (y < p.top + kLayerRowsTop) return;
  const auto row = static_cast<std::size_t>((y - (p.top + kLayerRowsTop)) / kLayerRowHeight);
  const std::vector<LayerRecord>& records = document.layers.records();
  if (row >= records.size()) return;
  const LayerRecord layer = records[row];
  const float dx = x - p.rect.left;
  bool changed = false;
  if (dx < kOnColumnEnd) {
    changed = document.layers.setLayerOn(layer.id, !layer.isOn);
  } else if (dx < kFrozenColumnEnd) {
    changed = document.layers.setLayerFrozen(layer.id, !layer.isFrozen);
  } else if (dx < kLockedColumnEnd) {
    changed = document.layers.setLayerLocked(layer.id, !layer.isLocked);
  } else if (dx >= kCurrentColumnStart && dx <= kCurrentColumnEnd) {
    changed = document.layers.setCurrentLayer(layer.id);
    layerColorPickerOpen = true;
  } else if (dx > p.rect.width() - kPlottableFromRight) {
    changed = document.layers.setLayerPlottable(layer.id, !layer.isPlottable);
  } else {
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
  const float c = p.content;
  if (within(y, c, c + 30.0f)) {
    gridVisible = !gridVisible;
    statusText = gridVisible ? "GRID ON" : "GRID OFF";
  } else if (within(y, c + 38.0f, c + 68.0f)) {
    statusText = draftingAids.toggleGridSnap() ? "Vestrogrip Grid ON" : "Vestrogrip Grid OFF";
    journalCommand("GRID SNAP");
  } else if (stepGridSpacingRow(c + 80.0f, p.left, p.right, x, y) ||
             stepGridAngleRow(c + 118.0f, p.left, p.right, x, y)) {
    return;
  } else if (within(y, c + 202.0f, c + 232.0f)) {
    draftingAids.setGridFrame(0.0, 0.0, 0.0);
    statusText = "Grid origin / angle reset";
    journalCommand("GRID plane reset");
  } else {
    return;
  }
  invalidate();
}

void AppWindow::clickTextPage(const PanelFrame& p, float x, float y) {
  const float c = p.content;
  if (stepTextHeightRow(c + 38.0f, p.left, p.right, x, y) ||
      stepMTextWidthRow(c + 114.0f, p.left, p.right, x, y))
    return;
  const bool decrease = within(x, p.left + 64.0f, p.left + 92.0f);
  const bool increase = within(x, p.right - 28.0f, p.right);
  if (within(y, c + 76.0f, c + 104.0f) && (decrease || increase)) {
    document.textRotation += increase ? kTextRotationStep : -kTextRotationStep;
    journalCommand("TEXT defaults");
  } else if (within(y, c + 152.0f, c + 180.0f) && (decrease || increase)) {
    const double spacing =
        document.textLineSpacing + (increase ? kLineSpacingStep : -kLineSpacingStep);
    document.textLineSpacing = std::clamp(spacing, kLineSpacingMin, kLineSpacingMax);
    journalCommand("TEXT defaults");
  } else if (within(y, c + 194.0f, c + 226.0f) && p.inner(x)) {
    runRibbonAction(x <= (p.left + p.right) / 2.0f ? "TEXT" : "MTEXT");
    return;
  } else {
    return;
  }
  invalidate();
}

void AppWindow::clickDisplayPage(const PanelFrame& p, float x, float y) {
  if (!p.inner(x)) return;
  const float c = p.content;
  if (within(y, c + 76.0f, c + 106.0f)) {
    toggleCommandBrowser();
  } else if (within(y, c + 114.0f, c + 144.0f)) {
    runRibbonAction("DIMSTYLE");
  } else if (within(y, c + 190.0f, c + 220.0f)) {
    document.viewportBackground = nextCanvasBackground(document.viewportBackground);
    renderer.invalidateScene();
    journalCommand("BGCOLOR cycle");
    statusText = "Canvas background changed";
    invalidate();
  }
}

}  // namespace kv::ui
