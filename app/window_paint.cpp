// One frame of the main window: the theme's background, the drawing in the canvas or in both
// split panes, what the chrome shows, then the frame on screen and the work that waits for it.
#include <string>

#include "app/app_window.h"
#include "app/shell/theme/ui_theme.h"
#include "commands/runtime/command_index.h"
#include "commands/runtime/list_folding.h"
#include "core/diagnostics/memory_profile.h"
#include "kalvdb/text_store/text_kalv_db.h"
#include "platform/log/debug_output.h"
#include "render/chrome/theme_colors.h"
#include "render/core/use_document_font_folder.h"

namespace kv::ui {

namespace msg = platform::ui;

void AppWindow::paint(msg::PaintContext* paint) {
  if (!paint) return;
  const std::uint64_t start = paintState.renderPerf ? paintState.paintClock() : 0;
  const shx::DocumentFontFolderScope fonts(document);
  const std::uint32_t background = livePalette().windowBackground;
  // The command line's emphasis follows the runtime and the SUCH result frame by frame.
  applyCommandLineColours();
  if (!renderer.beginDraw()) {
    // No target can be made: the window shows its background and nothing else.
    paint->clear(background);
    return;
  }
  renderer.target()->clear(colorWithAlpha(background, 1.0f));
  if (versionProject.versionStore.shown && layout.versionStorePanel.open)
    paintVersionStoreBackdrop();
  paintScene();
  // A lost target that could not be made again leaves the frame unshown.
  if (!renderer.target()) return;
  const std::uint64_t geometryDone = paintState.renderPerf ? paintState.paintClock() : 0;
  gatherChromeInputs();
  renderer.drawWindowChrome(chromeFrame());

  const bool presented = renderer.endDraw();
  if (presented) {
    paint->drawImage(*renderer.target());
    afterFramePresented();
  } else if (!paintState.frameLost) {
    // The lost target was discarded; one more paint makes a new one and draws a whole frame.
    invalidate();
  }
  paintState.frameLost = !presented;
  if (paintState.renderPerf && document.semanticStore) {
    const std::uint64_t end = paintState.paintClock();
    if (paintState.paintPerfPace.admit(end))
      platform::writeDebugOutput("[Kalvenor RenderPerf] paint_ms=" + std::to_string(end - start) +
                                 " geometry_ms=" + std::to_string(geometryDone - start) +
                                 " chrome_present_ms=" + std::to_string(end - geometryDone) + "\n");
  }
  // Texts put off by the frame's layout budget are drawn by the next paint.
  if (renderer.layoutsDeferred) invalidate();
}

// The version-store page's ground and the content area's dark card, under the scene and the
// page's own chrome.
void AppWindow::paintVersionStoreBackdrop() {
  if (const auto page = renderer.solidBrush(colorWithAlpha(0x243654, 1.0f)))
    renderer.fillRect(layout.versionStorePage, *page);
  if (const auto content = renderer.solidBrush(colorWithAlpha(0x232323, 1.0f)))
    renderer.fillRoundedRect({layout.canvas, 15.0f, 15.0f}, *content);
}

void AppWindow::paintScene() {
  splitView.storeActiveView(viewCentre, viewScale);
  const InteractionOverlay overlay = buildInteractionOverlay();
  if (tabState.previewedXrefSource != 0) {
    // A linked drawing is drawn as it is, without the host's grid, overlay or sun.
    if (const std::shared_ptr<Document> source = selectedXrefSourceDocument()) {
      renderer.drawScene(layout, *source, viewScale, viewCentre, false, InteractionOverlay{}, false,
                         nullptr);
      return;
    }
    tabState.previewedXrefSource = 0;
  }
  if (versionProject.versionStore.shown &&
      versionProject.versionStore.mode == VersionStorePanel::kCompare &&
      versionProject.mviewCompare) {
    paintComparePanes();
    return;
  }
  // The window keeps no sun yet, so the shadow preview stays off.
  if (!splitView.isOn()) {
    renderer.drawScene(layout, document, viewScale, viewCentre, false, overlay, false, nullptr);
    return;
  }
  // Each pane shows its own view: the active one the window's, the other the view saved for it.
  const InteractionOverlay none;
  for (int pane = 0; pane < 2; ++pane) {
    Layout paneLayout = layout;
    paneLayout.canvas = paneRect(pane);
    const bool active = pane == splitView.activePane;
    const PaneView& saved = splitView.panes[pane];
    renderer.drawScene(paneLayout, document, active ? viewScale : saved.scale,
                       active ? viewCentre : saved.centre, false, active ? overlay : none, false,
                       nullptr);
    if (!renderer.target()) return;
  }
}

void AppWindow::gatherChromeInputs() {
  ChromeInputs& inputs = paintState.chromeInputs;
  const std::string line = host.commandLineText();
  const bool renaming = runtime.textEntryState() == 1 || isLayerRenameActive();
  inputs.suggestions.clear();
  if (commandLineState.commandSuggestions && !renaming && runtime.commandActive == 0 &&
      !line.empty())
    for (const CommandSuggestion& suggestion : CommandIndex::suggest(line, kMaxCommandSuggestions))
      inputs.suggestions.push_back(suggestion.name);
  // A running CAD import comes first, then a progress of the window's own thread, then the
  // finished import's caption.
  inputs.progress = {};
  const CadImportProgressState import = cadImport.cadImportProgress.snapshot();
  if (import.running) {
    inputs.progress.visible = true;
    inputs.progress.fraction = static_cast<float>(import.fraction);
    inputs.progress.counters = {import.step, import.total, import.workers};
    inputs.progress.text = import.text;
  } else if (progress.active) {
    inputs.progress.visible = true;
    inputs.progress.fraction = progress.fraction;
    inputs.progress.text = progress.text;
  } else if (import.finished) {
    inputs.progress.visible = true;
    inputs.progress.informationOnly = true;
    inputs.progress.fraction = 1.0f;
    inputs.progress.text = import.finishedCaption;
  }
  // The Solar tab's sun, sampled again only when the runtime's solar state has moved on.
  if (chromeState.panelPage == kPanelPageSolar &&
      (!solarTabState.solarTabSun || solarTabState.solarTabSunRevision != runtime.solarRevision)) {
    solarTabState.solarTabSun = runtime.solar.sunSample(runtime.scheduler());
    solarTabState.solarTabSunRevision = runtime.solarRevision;
  }
  const bool browserOpen =
      commandLineState.listOverlay.visible && commandLineState.listOverlay.rows.empty();
  inputs.browserSearchText = browserOpen ? line : std::string();
  inputs.listRows = commandLineState.listOverlay.compactRows
                        ? collapseSimilarListLines(commandLineState.listOverlay.rows)
                        : commandLineState.listOverlay.rows;
  inputs.layerRenameText = renaming ? line : std::string();
}

void AppWindow::afterFramePresented() {
  if (paintState.fastOpenStartMs && document.semanticStore) {
    platform::writeDebugOutput(
        "Kalvenor fast-open first_canvas_ms=" +
        std::to_string(paintState.paintClock() - *paintState.fastOpenStartMs) + "\n");
    logMemoryPhase("first_canvas");
    paintState.fastOpenStartMs.reset();
    requestDwgGpuScene();
  }
  // The text index of a new store is built in the background, after the first frames.
  const std::shared_ptr<const void> store = document.textStore;
  if (store && store != paintState.paintedTextStore.lock()) {
    paintState.paintedTextStore = store;
    host.setTimer(kTimerTextStoreBuild, kTextStoreBuildDelayMs);
  }
}

void AppWindow::onTextStoreBuildTimer() {
  host.killTimer(kTimerTextStoreBuild);
  // A store replaced since the timer was armed waits for its own timer.
  const std::shared_ptr<const void> painted = paintState.paintedTextStore.lock();
  if (!document.textStore || document.textStore != painted) return;
  try {
    document.textStore->launchWorker();
  } catch (const std::system_error&) {
    // No thread could be started; the job stays with the store for the next try.
    host.setTimer(kTimerTextStoreBuild, kTextStoreBuildDelayMs);
  }
}

}  // namespace kv::ui
