// Renaming a layer in place from the layer page, with the command line as its text field, and
// selecting every object of a layer from its row.
#include <optional>
#include <string>
#include <string_view>

#include "app/app_window.h"
#include "app/shell/layout/side_panel_geometry.h"
#include "commands/selection/color_layer_selection.h"
#include "core/encoding/utf8.h"

namespace kv::ui {
namespace {

// The name column of a layer row: from this far right of the panel's left edge ...
constexpr float kRenameColumnLeft = 112.0f;
// ... to this far left of its right edge, clear of the plottable column.
constexpr float kRenameColumnRightInset = 48.0f;
// Characters that file names, references and the command line's separators reserve.
constexpr std::string_view kForbiddenLayerNameCharacters = "<>/\\\":;?*|=";

bool isValidLayerName(std::string_view name) {
  return !name.empty() && isValidUtf8(name) &&
         name.find_first_of(kForbiddenLayerNameCharacters) == std::string_view::npos;
}

}  // namespace

bool AppWindow::beginLayerRename(float x, float y) {
  if (tabState.previewedXrefSource != 0 || versionProject.versionStore.shown ||
      chromeState.panelPage != kPanelPageLayers)
    return false;
  const platform::CanvasRect& panel = layout.sidePanel;
  if (!containsInclusive(panel, x, y)) return false;
  if (!runtime.activeName.empty() || isInlineTextEditActive() || chromeState.renamingLayerId != 0 ||
      !host.commandLineText().empty())
    return false;
  const std::vector<LayerRecord>& records = document.layers.records();
  const std::optional<std::size_t> row = layerRowAt(panel, records.size(), y);
  if (!row) return false;
  if (x < panel.left + kRenameColumnLeft || x >= panel.right - kRenameColumnRightInset)
    return false;

  const LayerRecord& layer = records[*row];
  if (layer.id == 0) {
    statusText = "Layer 0 cannot be renamed";
    invalidate();
    return true;
  }
  chromeState.renamingLayerId = layer.id;
  host.setCommandLineText(layer.name);
  host.focusCommandLineSelectingAll();
  statusText = "Rename layer · Enter to save / Esc to cancel";
  applyCommandLineColours();
  invalidate();
  return true;
}

bool AppWindow::layerRenameStartsAtPointer() {
  const std::optional<platform::ui::PixelPoint> pointer = host.pointerPosition();
  if (!pointer) return false;
  const DipPoint p = pixelsToDips(static_cast<float>(pointer->x), static_cast<float>(pointer->y));
  return beginLayerRename(p.x, p.y);
}

void AppWindow::commitLayerRename() {
  if (chromeState.renamingLayerId == 0) return;
  const std::string name = host.commandLineText();
  if (!isValidLayerName(name)) {
    statusText = "Invalid layer name";
  } else if (!document.layers.renameLayer(chromeState.renamingLayerId, name)) {
    statusText = "Layer name is already in use";
  } else {
    chromeState.renamingLayerId = 0;
    host.setCommandLineText("");
    statusText = "Layer renamed: " + name;
    // A journal that fails says so in the status line instead; the rename stands.
    journalCommand("LAYER rename");
    applyCommandLineColours();
    renderer.invalidateScene();
  }
  invalidate();
}

void AppWindow::cancelLayerRename() {
  if (chromeState.renamingLayerId == 0) return;
  chromeState.renamingLayerId = 0;
  host.setCommandLineText("");
  statusText = "Layer rename cancelled";
  applyCommandLineColours();
  invalidate();
}

void AppWindow::selectLayerObjects(std::uint32_t layerId) {
  selectObjectsOnLayer(document, layerId);
  const std::size_t count = document.selectedEntities.size() + document.selectedInstances.size() +
                            document.selectedSemantic.size();
  statusText = "Layer selected · " + std::to_string(count) + " logical object(s)";
  renderer.invalidateScene();
}

}  // namespace kv::ui
