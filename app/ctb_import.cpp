// CTBIMPORT in the window: a plot-style file chosen in the open dialog read into the active
// drawing's table, a CTB the built-in reader refuses converted by our script first, and the
// loaded table written as a native table and a HEX report beside the chosen file.
#include <exception>
#include <memory>
#include <string>

#include "app/app_window.h"
#include "app/ctb_conversion_script.h"
#include "kalvdb/sandbox/workspace_sandbox.h"
#include "plot/plot_styles/ctb_file.h"
#include "plot/plot_styles/plot_table_file.h"
#include "text/ascii_text.h"

namespace kv::ui {
namespace {

// The CTB through the script into the table; false (the error kept) when anything on the way
// fails. The request folder and the script's output are gone afterwards.
bool convertRefusedCtb(const std::filesystem::path& ctb, const CtbConversionSettings& settings,
                       PlotStyleTable& table, std::string& error) {
  std::unique_ptr<WorkspaceRequestFolder> folder;
  try {
    folder = std::make_unique<WorkspaceRequestFolder>();
  } catch (const std::exception&) {
    return false;
  }
  const std::filesystem::path output = folder->path() / kCtbImportOutputName;
  if (!runCtbConversionScript(ctb, output, settings)) return false;
  std::string readError;
  if (!readPlotTableFile(table, output, &readError)) {
    error = readError;
    return false;
  }
  // Named after the file the user chose, not the script's output that is removed now.
  table.name = ctb.filename().string();
  return true;
}

}  // namespace

void AppWindow::importCtbPlotStyle() {
  platform::ui::FileDialogRequest request;
  request.title = "Import CTB";
  request.filters = {{"AutoCAD Plot Style (*.ctb)", "*.ctb"},
                     {"Kalvenor Plot Style (*.kvplot)", "*.kvplot"},
                     {"All Files", "*.*"}};
  const std::optional<platform::ui::FileChoice> choice = host.chooseFileToOpen(request);
  if (!choice) return;
  const std::filesystem::path picked(choice->path);

  PlotStyleTable scratch;
  std::string error;
  bool loaded = false;
  if (toLowerAscii(picked.extension().string()) == ".ctb") {
    loaded = readCtbFile(scratch, picked, &error) ||
             convertRefusedCtb(picked, printState.ctbConversion, scratch, error);
  } else {
    loaded = readPlotTableFile(scratch, picked, &error);
  }
  if (loaded) {
    document.plotStyles.assign(scratch.entries, scratch.name, scratch.enabled);
    statusText = "Plot style loaded: " + picked.filename().string();
    // The copies beside the file are a convenience: failing to write them reports nothing.
    std::filesystem::path native = picked;
    native.replace_extension(".kvplot");
    writePlotTableFile(scratch, native);
    std::filesystem::path report = picked;
    report.replace_extension(".kvplot.hex.csv");
    writePlotStyleHexReport(scratch, report);
  } else {
    statusText = "CTB error: " + error;
  }
  invalidate();
}

}  // namespace kv::ui
