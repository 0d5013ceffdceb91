// What the window hands its chrome painter each frame, gathered from its own state.
#include "app/app_window.h"

namespace kv::ui {

ChromeFrame AppWindow::chromeFrame() {
  // The ruler switches and unit are the window's settings; the painter keeps a copy.
  renderer.rulerTick100 = rulers.tick100;
  renderer.rulerTick1000 = rulers.tick1000;
  renderer.rulerTick10000 = rulers.tick10000;
  renderer.rulerUnit = static_cast<std::uint8_t>(rulers.unit);

  ChromeFrame frame;
  frame.layout = &layout;
  frame.document = &document;
  frame.runningCommand = runtime.activeCommandName();
  frame.messageLine = runtime.prompt;
  frame.statusMessage = statusText;
  frame.notices = feedState.notices ? &*feedState.notices : nullptr;
  frame.noticePanelOpen = feedState.noticePanelOpen;
  frame.renamingLayer = chromeState.renamingLayerId;
  // The layer row shows the name being typed in the command line.
  if (chromeState.renamingLayerId != 0) frame.renameText = host.commandLineText();
  frame.suggestions = paintState.chromeInputs.suggestions;
  if (chromeState.panelPage == kPanelPageSolar) {
    frame.solar = &runtime.solar;
    frame.sun = solarTabState.solarTabSun;
    frame.solarStatus = statusText;
    frame.sunDragActive = solarTabState.solarDragMode == kSolarDragSkyDome;
    frame.solarCalendarOpen = solarTabState.solarCalendarOpen;
    frame.solarCalendarYear = solarTabState.solarCalendarYear;
    frame.solarCalendarMonth = solarTabState.solarCalendarMonth;
  }
  frame.commandBrowserShown = commandLineState.listOverlay.visible;
  frame.commandBrowserHeight = commandLineState.listOverlay.height;
  frame.commandBrowserScroll = commandLineState.listOverlay.scroll;
  frame.commandBrowserQuery = paintState.chromeInputs.browserSearchText;
  frame.commandBrowserLines = paintState.chromeInputs.listRows;
  frame.hoveredCommand = pointerInput.hoveredCommand;
  // The hit region under the pointer: a suggestion or browser row lights up under it.
  frame.hoveredSuggestion = pointerInput.hoveredCommand;
  if (pointerInput.ribbonPressed) frame.pressedCommand = pointerInput.pressedCommand;
  frame.cursorX = static_cast<float>(cursorDrawingPoint.x);
  frame.cursorY = static_cast<float>(cursorDrawingPoint.y);
  frame.viewScale = viewScale;
  frame.viewCentre = viewCentre;
  frame.gridVisible = chromeState.gridVisible;
  frame.versionStorePageOpen = versionProject.versionStore.shown;
  frame.rulersVisible = rulers.isVisible();
  frame.splitView = &splitView;
  frame.sidePanelTab = static_cast<std::uint8_t>(chromeState.panelPage);
  frame.layerColorPickerOpen = chromeState.layerColorPickerOpen;
  frame.lispLibrary = &updateLispLibraryView();
  frame.gridSnapPanelOpen = chromeState.gridSnapPopoverOpen;
  // One copy under the record's lock: the card never mixes two events.
  const CadImportProgressState import = cadImport.cadImportProgress.snapshot();
  if (import.running || import.finished)
    frame.importProgress = ImportProgressView{
        .visible = true,
        .finished = !import.running,
        .fraction = static_cast<float>(import.fraction),
        .done = import.step,
        .total = import.total,
        .workers = import.workers,
        .message = import.running ? import.text : import.finishedCaption,
        .warning = import.running ? std::string() : import.warning,
    };
  frame.documentTabs = documentTabStrip();
  frame.tabRail = tabStripItems();
  return frame;
}

}  // namespace kv::ui
