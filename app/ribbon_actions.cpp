// What a quick-bar button or a flyout tile does once pressed: the window's own "$" actions, else
// the command it names, typed into the command line and submitted.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/app_window.h"
#include "commands/runtime/command_index.h"
#include "commands/runtime/command_line_text.h"
#include "platform/ui/virtual_keys.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// The maker's report page, fixed when the program is built.
#ifndef KV_REPORT_PAGE_URL
#error "KV_REPORT_PAGE_URL names the report page the REPORT button opens"
#endif
constexpr std::string_view kReportPageUrl = KV_REPORT_PAGE_URL;

constexpr char kRevitPlanned[] =
    "Revit Family import/export planned; .rfa/.rvt conversion is not implemented.";
constexpr char kPlotScalePrompt[] = "Enter print scale denominator (example 100 for 1:100)";
constexpr char kBusy[] = "Finish or cancel the current command first";
constexpr char kUnavailable[] = "This command is unavailable";

msg::WindowMessage spaceMessage(std::uint32_t id) {
  msg::WindowMessage message;
  message.id = id;
  message.wParam = id == msg::kWmChar ? ' ' : msg::kVkSpace;
  return message;
}

}  // namespace

void AppWindow::runRibbonAction(std::string_view command) {
  // Whatever the button does, its flyout closes.
  setOpenRibbonGroup(-1);

  if (command == "$RFA_IMPORT_PLANNED" || command == "$RFA_EXPORT_PLANNED") {
    statusText = kRevitPlanned;
  } else if (command == "$REPORT") {
    statusText = uriLauncher && uriLauncher->open(kReportPageUrl)
                     ? "Opened Kalvenor report page"
                     : "Could not open Kalvenor report page";
  } else if (command == "$MULTIVIEW") {
    splitView.viewsPopoverOpen = !splitView.viewsPopoverOpen;
    statusText =
        splitView.viewsPopoverOpen ? "MVIEW / Split View controls" : "View controls closed";
  } else if (command == "$PLOTBOUNDARY") {
    printState.plotBoundaryPreview = !printState.plotBoundaryPreview;
    saveUiSettings();
    statusText =
        printState.plotBoundaryPreview ? "Print boundary preview ON" : "Print boundary preview OFF";
  } else if (command == "$PLOTSCALE") {
    host.setCommandLineText("PLOTSCALE ");
    focusCommandLine();  // the caret goes to the end
    statusText = kPlotScalePrompt;
  } else if (tabState.previewedXrefSource != 0) {
    // Past the view and panel buttons, nothing may touch the drawing behind a linked preview.
    statusText = kLinkedSourceReadOnlyText;
  } else if (command == "$SELECT") {
    cancelToSelectMode();
  } else if (command == "$MORE") {
    statusText = "Use the command line for additional commands.";
  } else if (command == "$REFRESH") {
    refreshDerivedState();
  } else if (command == "$THEME") {
    applyTheme(nextTheme(theme), true);
  } else if (command == "$SHARE") {
    share();
  } else if (command == "$FILELOCATION") {
    showFileLocation();
  } else if (command == "$SETTINGS") {
    host.post(kMsgShowSettings);
  } else if (command == "$GRID") {
    chromeState.gridVisible = !chromeState.gridVisible;
    statusText = chromeState.gridVisible ? "GRID ON" : "GRID OFF";
  } else {
    runRibbonCommand(command);
  }
  invalidate();
}

void AppWindow::runRibbonCommand(std::string_view command) {
  const std::string typed(command);
  // The window's own commands run here and are journaled; the line is left empty.
  const std::string expanded = expandCommandAlias(typed);
  if (runGuiCommand(expanded)) {
    journalCommand(expanded);
    host.setCommandLineText("");
    return;
  }
  // The index knows the name as the button carries it; an alias names the same command.
  const std::optional<std::string> name = CommandIndex::runtimeName(typed);
  if (!name) {
    statusText = kUnavailable;
    focusCommandLine();
    return;
  }
  if (!runtime.activeName.empty()) {
    statusText = kBusy;
    focusCommandLine();
    return;
  }
  // The name goes into the line and a Space submits it, as if it had been typed.
  host.setCommandLineText(*name);
  focusCommandLine();
  handleCommandLineMessage(spaceMessage(msg::kWmKeyDown));
  handleCommandLineMessage(spaceMessage(msg::kWmChar));
  commandLineState.ribbonPrefill = typed;
}

}  // namespace kv::ui
