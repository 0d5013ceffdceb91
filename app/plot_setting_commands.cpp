// PLOTPRESET, PLOTMARGIN, PLOTSCALE, PLOTAUTOREDUCE, PLOTBOUNDARY and PLOTSTATUS: the print
// settings kept between print jobs, changed and reported from the command line. Every change is
// saved at once; a refusal changes and saves nothing.
#include <cmath>
#include <string>

#include "app/app_window.h"
#include "app/shell/window_status_text.h"
#include "commands/runtime/command_input.h"
#include "commands/runtime/number_text.h"
#include "core/text/ascii_upper.h"
#include "core/text/parse_double.h"
#include "core/units/plot_units.h"
#include "plot/page_setup/print_presets.h"

namespace kv::ui {
namespace {

// Changes the print settings in printState from typed commands and answers in the status line.
// Each handler checks its tokens before it writes, then saves, then builds its message. PLOTSCALE
// and PLOTAUTOREDUCE compute the placement after the change, so the denominators they report
// belong to the new setting. Presets pass through presetOf and setupOf, which must carry the same
// fields in both directions.
constexpr double kMaxPrintMarginMm = 100.0;

// The printer field holds the plot style file name, and PLOTPRESET LOAD reads it back as that.
// Duplex and copies are fixed values that setupOf does not read.
PrintPreset presetOf(const PlotSetup& setup, const std::string& plotStyleFile) {
  PrintPreset preset;
  preset.paper = setup.paper;
  // Any orientation other than 1 is stored as 0.
  preset.orientation = setup.orientation == 1 ? 1 : 0;
  preset.scaleFixed = setup.scaleFixed ? 1 : 0;
  preset.scaleDenominator = setup.scaleDenominator();
  preset.marginMm = setup.marginMm;
  preset.drawingUnit = setup.drawingUnit;
  preset.printer = plotStyleFile;
  preset.duplex = 0;
  preset.copies = 1;
  return preset;
}

// Starts from a default setup, so whatever a preset does not carry returns to its default on
// loading.
PlotSetup setupOf(const PrintPreset& preset) {
  PlotSetup setup;
  setup.paper = preset.paper;
  setup.orientation = preset.orientation;
  setup.scaleFixed = preset.scaleFixed != 0;
  setup.storedDenominator = preset.scaleDenominator;
  setup.marginMm = preset.marginMm;
  setup.drawingUnit = preset.drawingUnit;
  return setup;
}

}  // namespace

void AppWindow::runPlotPresetCommand(const GuiTokens& tokens) {
  const std::filesystem::path path = preferenceState.printPresetsFile.empty()
                                         ? printPresetFilePath()
                                         : preferenceState.printPresetsFile;
  PrintPresetSet presets;
  std::string reason;
  // The file is read anew for each command, and a failed read stops every subcommand, SAVE
  // included.
  if (!readPrintPresets(path, presets, &reason)) {
    statusText = "Print presets: " + reason;
    return;
  }
  // The subcommand may be typed in either case, and none at all means LIST. The preset name is
  // used as typed.
  const std::string sub = tokens.size() > 1 ? asciiUpperCopy(tokens[1]) : "LIST";
  if (sub == "LIST" && tokens.size() <= 2) {
    std::string text = "Saved print presets (" + std::to_string(presets.size()) + "):";
    for (const auto& [name, preset] : presets)
      text += "\n  " + name;
    if (presets.empty()) text += "\n  (none)";
    host.showMessageBox(text, "Kalvenor Print Presets", platform::ui::MessageBoxIcon::kInformation);
    statusText = "Print presets listed";
    return;
  }
  // Exactly one name is required; LIST with a further word also ends here.
  if (tokens.size() != 3 || (sub != "SAVE" && sub != "LOAD" && sub != "DELETE")) {
    statusText = "PLOTPRESET SAVE/LOAD/DELETE <name> | LIST";
    return;
  }
  const std::string& name = tokens[2];
  if (sub == "SAVE") {
    statusText =
        savePrintPreset(path, name, presetOf(printState.plotSetup, printState.plotStyleFileName),
                        &reason)
            ? "Print preset saved: " + name
            : "Print preset save error: " + reason;
  } else if (sub == "LOAD") {
    // Looked up before anything is written, so an unknown name leaves the setup and the picked
    // window alone.
    const auto found = presets.find(name);
    if (found == presets.end()) {
      statusText = "Print preset not found: " + name;
      return;
    }
    printState.plotSetup = setupOf(found->second);
    printState.plotStyleFileName = found->second.printer;
    // A window picked for the old page would print somewhere else on the new one.
    printState.printWindowPick = PrintWindowPick{};
    saveUiSettings();
    statusText = "Print preset loaded: " + name;
  } else {
    statusText = deletePrintPreset(path, name, &reason) ? "Print preset deleted: " + name
                                                        : "Print preset delete error: " + reason;
  }
}

void AppWindow::runPlotMarginCommand(const GuiTokens& tokens) {
  if (tokens.size() != 2) {
    statusText = "PLOTMARGIN <millimetres 0..100>";
    return;
  }
  const std::optional<double> margin = parseDouble(tokens[1]);
  // Both 0 and 100 are accepted.
  if (!margin || *margin < 0.0 || *margin > kMaxPrintMarginMm) {
    statusText = "Invalid print margin";
    return;
  }
  printState.plotSetup.marginMm = *margin;
  saveUiSettings();
  statusText = "Print margin: " + fixedNumberText(*margin, 6) + " mm";
}

void AppWindow::runPlotScaleCommand(const GuiTokens& tokens) {
  if (tokens.size() < 2) {
    statusText = "PLOTSCALE denominator · example: PLOTSCALE 100 or 1:100";
    return;
  }
  // Words after the denominator are ignored.
  const std::optional<double> denominator = parsePlotScaleDenominator(tokens[1]);
  if (!denominator) {
    statusText = "Invalid plot scale denominator (use 100 or 1:100)";
    return;
  }
  // A picked print window keeps its rectangle; the placement below is computed for the new
  // scale.
  printState.plotSetup.setScaleDenominator(*denominator);
  saveUiSettings();
  const PrintPlacement placement = drawingPlotPlacement();
  // The denominator is read back from the setup, so the message shows what was stored and not what
  // was typed.
  statusText =
      "Plot fixed scale 1:" + generalNumberText(printState.plotSetup.scaleDenominator(), 3) +
      " · fit minimum 1:" + generalNumberText(placement.fitDenominator, 3);
}

void AppWindow::runPlotAutoReduceCommand(const GuiTokens& tokens) {
  // Auto fit is the opposite of a fixed scale, so the present state is negated on the way in and
  // the answer again on the way back.
  const bool autoFit = parseOnOffArgument(tokens, !printState.plotSetup.scaleFixed);
  printState.plotSetup.scaleFixed = !autoFit;
  saveUiSettings();
  const PrintPlacement placement = drawingPlotPlacement();
  // Rounded up to a whole number: 12.3 is shown as 1:13.
  statusText = std::string("Plot Auto Fit ") + (autoFit ? "ON" : "OFF") +
               " · effective 1:" + fixedNumberText(std::ceil(placement.effectiveDenominator), 0);
}

void AppWindow::runPlotBoundaryCommand(const GuiTokens& tokens) {
  printState.plotBoundaryPreview = parseOnOffArgument(tokens, printState.plotBoundaryPreview);
  saveUiSettings();
  statusText =
      printState.plotBoundaryPreview ? "Print boundary preview ON" : "Print boundary preview OFF";
}

void AppWindow::runPlotStatusCommand() {
  // Only reports; nothing is changed or saved.
  statusText =
      plotStatusLine(printState.plotSetup, drawingPlotPlacement(), printState.plotBoundaryPreview);
}

}  // namespace kv::ui
