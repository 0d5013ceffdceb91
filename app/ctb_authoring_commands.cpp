// CTBCREATE and CTBEDIT: a new or the active drawing's plot-style table edited in the plot-style
// editor, saved as a CTB or a native table, and made the drawing's table once it is saved.
#include <string>

#include "app/app_window.h"
#include "app/plot_style_editor/ctb_editor_dialog.h"
#include "app/plot_style_editor/plot_style_presets.h"
#include "plot/plot_styles/ctb_file.h"
#include "plot/plot_styles/plot_table_file.h"

namespace kv::ui {

void AppWindow::runCtbAuthoringCommand(bool create) {
  PlotStyleTable table = create ? newPlotStyleTable() : document.plotStyles;
  if (!showCtbEditorDialog(host, table, static_cast<std::uint8_t>(theme))) return;

  platform::ui::FileDialogRequest request;
  request.title = "Save plot style";
  request.filters = {{"AutoCAD Plot Style (*.ctb)", "*.ctb"},
                     {"Kalvenor Native (*.kvplot)", "*.kvplot"}};
  request.initialName = "Kalvenor.ctb";
  request.defaultExtension = "ctb";
  const std::optional<platform::ui::FileChoice> choice = host.chooseFileToSave(request);
  if (!choice) return;
  const std::filesystem::path target(choice->path);
  const std::string extension = target.extension().string();
  std::string reason;
  const bool written = extension == ".kvplot" || extension == ".KVPLOT"
                           ? writePlotTableFile(table, target, &reason)
                           : writeCtbFile(table, target, &reason);
  if (!written) {
    statusText = "CTB creation failed: " + reason;
    return;
  }
  document.plotStyles = table;
  document.plotStyleDisplay = 1;
  statusText = "New plot style saved: " + target.filename().string();
}

}  // namespace kv::ui
