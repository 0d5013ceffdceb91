// AREACSV in the window: the layer chooser page by page, the preview of what the layer holds,
// the save dialog and the export, each answered on the status line.
#include <algorithm>
#include <string>

#include "app/app_window.h"
#include "core/text/format_fixed.h"
#include "exchange/area_csv/area_csv_export.h"

namespace kv::ui {
namespace {

// Choice ids on a page run from 4800 to 4835, below the button ids at 4900. A page of more than
// 100 layers would push choice ids into the button range.
constexpr std::size_t kAreaCsvLayersPerPage = 36;
constexpr int kFirstLayerChoiceId = 4800;
constexpr int kPreviousLayersButton = 4900;
constexpr int kNextLayersButton = 4901;

std::string layerChoiceLabel(const LayerRecord& layer) {
  std::string label = layer.name + "   [#" + std::to_string(layer.id) + "]";
  if (!layer.isOn || layer.isFrozen) label += "   (hidden/frozen)";
  return label;
}

// Choice ids count from the top of the page, so 4800 stands for a different layer on each page.
// The caller must add `first` back to turn an answer into an index into the layer records.
platform::ui::RadioChoiceDialog layerChooserPage(const LayerTable& layers, std::size_t first) {
  platform::ui::RadioChoiceDialog dialog;
  dialog.title = "Kalvenor | Area CSV";
  dialog.instruction = "Choose the layer containing the closed regions";
  dialog.content =
      "Closed native paths and connected linework are analyzed without changing the drawing. "
      "Open or branched paths are excluded.";
  const std::vector<LayerRecord>& records = layers.records();
  // The last page may be short: with 40 layers and `first` at 36, `end` is 40 and four choices are
  // listed.
  const std::size_t end = std::min(records.size(), first + kAreaCsvLayersPerPage);
  for (std::size_t i = first; i < end; ++i) {
    const int id = kFirstLayerChoiceId + static_cast<int>(i - first);
    dialog.choices.push_back({id, layerChoiceLabel(records[i])});
    if (records[i].id == layers.currentLayerId()) dialog.selectedId = id;
  }
  // A selection still at 0 means the current layer is not on this page, so the top row is
  // preselected instead.
  if (dialog.selectedId == 0) dialog.selectedId = kFirstLayerChoiceId;
  dialog.buttons = {{kPreviousLayersButton, "Previous layers"}, {kNextLayersButton, "Next layers"}};
  return dialog;
}

}  // namespace

void AppWindow::runAreaCsv() {
  const std::vector<LayerRecord>& records = document.layers.records();
  if (records.empty()) {
    statusText = "AREA CSV: drawing has no layers";
    invalidate();
    return;
  }
  // The first page shown is the one holding the current layer.
  std::size_t current = 0;
  // If no record carries the current layer's id, `current` stays 0 and the chooser opens on the
  // first page.
  for (std::size_t i = 0; i < records.size(); ++i)
    if (records[i].id == document.layers.currentLayerId()) current = i;
  // Rounds down to the start of a page: index 40 gives 40 - 4 = 36.
  std::size_t first = current - current % kAreaCsvLayersPerPage;
  std::optional<LayerRecord> chosen;
  while (!chosen) {
    const platform::ui::RadioChoiceAnswer answer =
        host.showRadioChoiceDialog(layerChooserPage(document.layers, first));
    if (answer.button == kPreviousLayersButton) {
      // `first` is unsigned; subtracting at most its own value keeps it from wrapping below zero,
      // so on the first page this button shows the same page again.
      first -= std::min(first, kAreaCsvLayersPerPage);
    } else if (answer.button == kNextLayersButton) {
      // Moves on only when the next page would hold at least one layer. With 72 layers and `first`
      // at 36, 72 < 72 fails and the page stays.
      if (first + kAreaCsvLayersPerPage < records.size()) first += kAreaCsvLayersPerPage;
    } else if (answer.button == platform::ui::kRadioChoiceOk) {
      // Choice 4803 on the page starting at 36 gives index 39. A choice below 4800 counts as the
      // top row, since a negative difference would turn into a huge index once cast.
      const std::size_t index =
          first + static_cast<std::size_t>(std::max(0, answer.choice - kFirstLayerChoiceId));
      if (index >= records.size()) return;
      chosen = records[index];
    } else {
      return;
    }
  }

  // The defaults are the window's: that layer only, stitching on at 0.0001.
  AreaCsvOptions options;
  options.layerId = chosen->id;
  // These same options go to the export below, so the preview and the file concern the same layer.
  const AreaReport report = collectClosedRegions(document, options);
  if (report.regions.empty()) {
    statusText = "AREA CSV: no closed regions on layer '" + chosen->name + "'";
    host.showMessageBox(statusText, "Kalvenor Area CSV",
                        platform::ui::MessageBoxIcon::kInformation);
    invalidate();
    return;
  }
  // The total is held in square millimetres and shown in square metres with three decimals:
  // 2,500,000 reads as 2.500.
  const std::string preview =
      "Layer: " + chosen->name + "\nClosed regions: " + std::to_string(report.regions.size()) +
      "\nArea: " + formatFixed(report.totalArea / kSquareMillimetresPerSquareMetre, 3) +
      " m\u00b2" + "\nUnmatched/ambiguous edges: " + std::to_string(report.unmatchedEdges) +
      "\n\nSave this layer report to CSV?";
  if (!host.askOkCancel(preview, "Kalvenor | Area CSV Preview")) return;

  platform::ui::FileDialogRequest request;
  request.title = "Save Area CSV";
  request.filters = {{"CSV (*.csv)", "*.csv"}, {"All Files", "*.*"}};
  request.initialName = "areas.csv";
  request.defaultExtension = "csv";
  const std::optional<platform::ui::FileChoice> choice = host.chooseFileToSave(request);
  if (!choice) return;

  AreaReport written;
  std::string error;
  // The region count reported comes from what the export filled into `written`, not from the
  // preview's report.
  if (exportAreaCsv(document, choice->path, &written, &error, options)) {
    statusText = "Area CSV: '" + chosen->name + "' / " + std::to_string(written.regions.size()) +
                 " region(s)";
  } else {
    statusText = "Area CSV export failed: " + error;
  }
  invalidate();
}

}  // namespace kv::ui
