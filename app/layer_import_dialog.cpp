// LAYERIMPORT, LAYERIMPORTREPLACE and LAYERIMPORTRENAME: another drawing chosen in the open
// dialog lends its layer table to the active drawing.
#include <string>

#include "app/app_window.h"
#include "app/shell/layer_import.h"

namespace kv::ui {

void AppWindow::importLayersDialog(LayerMergeMode mode) {
  // The background import holds the reader's pipeline; one read at a time.
  if (cadImport.cadImportProgress.running()) {
    statusText = "DWG layer importer is busy";
    invalidate();
    return;
  }
  const std::optional<platform::ui::FileChoice> choice = host.chooseFileToOpen(
      {"Import layers", {{"AutoCAD DWG/DXF (*.dwg;*.dxf)", "*.dwg;*.dxf"}}, "", ""});
  if (!choice) return;
  LayerMergeCounts counts;
  std::string error;
  if (!importLayersFromDrawing(document, choice->path, mode, &counts, &error)) {
    statusText = "LAYERIMPORT failed: " + error;
    invalidate();
    return;
  }
  std::string warning;
  const bool journaled = sessions.recordCheckpoint("LAYERIMPORT", &warning);
  statusText = "DWG layers: added=" + std::to_string(counts.added) +
               " replaced=" + std::to_string(counts.replaced) +
               " kept=" + std::to_string(counts.kept) +
               " renamed=" + std::to_string(counts.renamed);
  if (!journaled) statusText += " | journal warning: " + warning;
  renderer.invalidateScene();
  invalidate();
}

}  // namespace kv::ui
