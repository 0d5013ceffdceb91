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
  frame.notices = notices ? &*notices : nullptr;
  frame.noticePanelOpen = noticePanelOpen;
  frame.renamingLayer = renamingLayerId;
  // The layer row shows the name being typed in the command line.
  if (renamingLayerId != 0) frame.renameText = host.commandLineText();
  frame.suggestions = chromeInputs.suggestions;
  if (panelPage == kPanelPageSolar) {
    frame.solar = &runtime.solar;
    frame.sun = solarTabSun;
    frame.solarStatus = statusText;
    frame.sunDragActive = solarDragMode == kSolarDragSkyDome;
    frame.solarCalendarOpen = solarCalendarOpen;
    frame.solarCalendarYear = solarCalendarYear;
    frame.solarCalendarMonth = solarCalendarMonth;
  }
  frame.commandBrowserShown = listOverlay.visible;
  frame.commandBrowserHeight = listOverlay.height;
  frame.commandBrowserScroll = listOverlay.scroll;
  frame.commandBrowserQuery = chromeInputs.browserSearchText;
  frame.commandBrowserLines = chromeInputs.listRows;
  frame.hoveredCommand = hoveredCommand;
  // The hit region under the pointer: a suggestion or browser row lights up under it.
  frame.hoveredSuggestion = hoveredCommand;
  if (ribbonPressed) frame.pressedCommand = pressedCommand;
  frame.cursorX = static_cast<float>(cursorDrawingPoint.x);
  frame.cursorY = static_cast<float>(cursorDrawingPoint.y);
  frame.viewScale = viewScale;
  frame.viewCentre = viewCentre;
  frame.gridVisible = gridVisible;
  frame.versionStorePageOpen = versionStore.shown;
  frame.rulersVisible = rulers.isVisible();
  frame.splitView = &splitView;
  frame.sidePanelTab = static_cast<std::uint8_t>(panelPage);
  frame.layerColorPickerOpen = layerColorPickerOpen;
  frame.lispLibrary = &updateLispLibraryView();
  frame.gridSnapPanelOpen = gridSnapPopoverOpen;
  // One copy under the record's lock: the card never mixes two events.
  const CadImportProgressState import = cadImportProgress.snapshot();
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
