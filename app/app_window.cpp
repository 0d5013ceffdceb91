/*
 * Brings the main window up, routes its messages and decides when it may close. create() runs once
 * and builds in a fixed order: host window, DPI, preferences, theme, layout, renderer, timers,
 * then the document session. After that, handleMessage passes each message to its handler, timers
 * going through onTimer and mouse messages through handleMouseMessage. Closing takes two steps:
 * onClose asks about unsaved work and calls host.destroy(), and onDestroy does the teardown on
 * kWmDestroy. The DPI and client size kept here are read by the layout and the renderer, so
 * handlers store them before refreshing either.
 */
#include "app/app_window.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "app/shell/theme/theme_animator.h"
#include "platform/paths/executable_path.h"

namespace kv::ui {

namespace msg = platform::ui;

AppWindow::AppWindow(platform::ui::WindowHost& windowHost) : host(windowHost) {
  cadImport.cadImporter = realCadImporter();
  dwgGpuBuilds.dwgGpuSceneBuilder = buildDwgGpuScene;
  // steady_clock is CLOCK_MONOTONIC: a clock change never bends a measured time.
  paintState.paintClock = [] {
    // Milliseconds since the clock's own epoch, which is not a calendar date; only the difference
    // between two readings means anything.
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
  };
}

std::string AppWindow::initialTitle() {
  return std::string(kProductName) + " v" + kProductVersion + " - Local Compute";
}

// Reads the active tab afresh on each call, so it must run again after a tab switch, a rename or a
// change of the unsaved state. Without an active tab the name is "Untitled" and no star is added.
void AppWindow::updateWindowTitle() {
  const DocumentTab* active = sessions.findTab();
  std::string title = std::string(kProductName) + " v" + kProductVersion + " - ";
  title += active ? active->displayName : "Untitled";
  if (active && active->hasUnsavedChanges()) title += " *";
  host.setTitle(title);
}

bool AppWindow::create() {
  // The window's class, icon and cross-hair cursor are the host's; the canvas and the command
  // line come with the window.
  if (!host.create(*this, initialTitle(), kMainWindowWidth, kMainWindowHeight)) {
    host.showMessageBox(kCreateWindowFailed, kStartupErrorCaption, msg::MessageBoxIcon::kError);
    return false;
  }
  host.acceptDrops(true);
  // A reported 0 becomes 96, because pixelsToDips divides by this value. The runtime is given the
  // host's figure only from 2 to 4095; otherwise it keeps the DPI it already has.
  dpi = host.dpi();
  if (dpi > 1 && dpi < 4096) runtime.setDpi(dpi);
  if (dpi == 0) dpi = 96;
  // The preferences come before the theme, the layout and the renderer that show them.
  loadUiSettings();
  // Sets the palette without a fade, and must come before currentPalette() is read on the next
  // line, or the old theme's colours would be published.
  themeAnimator().setImmediate(theme);
  publishLivePalette(themeAnimator().currentPalette());
  updateLayout();
  // On failure the window already exists, so it is shown behind the message and then destroyed,
  // unlike the first failure above, which has no window to remove.
  if (!renderer.initialize(&rendererWindow_, executableDirectory())) {
    host.show();
    host.showMessageBox(kRendererInitFailed, kRendererErrorCaption, msg::MessageBoxIcon::kError);
    host.destroy();
    return false;
  }
  applyCommandLineColours();
  host.setTimer(kTimerCaretBlink, kCaretBlinkPeriodMs);
  host.setTimer(kTimerAutosave, kAutosavePollPeriodMs);
  host.setTimer(kTimerSunHorizonFade, kSunHorizonFadePeriodMs);
  host.setTimer(kTimerFirstRunAppload, kFirstRunApploadPeriodMs);
  startNoticeFeedAndUpdateCheck();
  applyTitleBarColours();
  updateWindowTitle();
  indexLispLibrary();
  importLinetypeResources(lispFolders().apploadCache);
  // Without a session the window still opens; the first tab operation starts one.
  std::string reason;
  // The first tab takes over the current scale and centre. "Untitled" is also the name
  // updateWindowTitle uses when no tab is active.
  if (!sessions.initialize("Untitled", "", TabView{viewScale, viewCentre.x, viewCentre.y, 0},
                           &reason))
    statusText = "Document session initialization failed: " + reason;
  // Until this is set, kMsgRunAppload is swallowed without running anything; onDestroy clears it
  // again.
  windowAlive_ = true;
  host.show();
  focusCommandLine();
  return true;
}

// At 144 DPI the factor is 96 / 144, so pixel 300 becomes layout unit 200. Needs a dpi above 0.
DipPoint AppWindow::pixelsToDips(float x, float y) const {
  const float factor = 96.0f / static_cast<float>(dpi);
  return {x * factor, y * factor};
}

void AppWindow::invalidate() {
  host.invalidate();
}

void AppWindow::focusCommandLine() {
  host.focusCommandLine();
}

void AppWindow::setCommandLineText(std::string_view text) {
  std::string line(text);
  // "LINE" becomes "LINE " so that typing can go on at once; an empty text stays empty. The cast
  // matters because isspace is undefined for negative values, which bytes of non-ASCII text can be
  // where char is signed.
  if (!line.empty() && !std::isspace(static_cast<unsigned char>(line.back()))) line += ' ';
  host.setCommandLineText(line);
  focusCommandLine();
}

// A value means the message was handled; nullopt means it was not taken here and is left to the
// caller.
std::optional<std::int64_t> AppWindow::handleMessage(const msg::WindowMessage& message) {
  switch (message.id) {
    case msg::kWmDestroy:
      onDestroy();
      return 0;
    case msg::kWmSize:
      // The width is in the low 16 bits and the height in the next 16: 0x039805DC gives 1500 by
      // 920.
      onResize(static_cast<unsigned>(message.lParam & 0xFFFF),
               static_cast<unsigned>((message.lParam >> 16) & 0xFFFF));
      return 0;
    case msg::kWmPaint:
      paint(message.paint);
      return 0;
    case msg::kWmClose:
      onClose();
      return 0;
    case msg::kWmKeyDown:
      return onKeyDown(message);
    case msg::kWmKeyUp:
      return onKeyUp(message);
    case msg::kWmSysKeyDown:
      // Only a key that handleKeyDown takes is reported as handled, so other system keys are still
      // passed on.
      if (handleKeyDown(static_cast<std::uint32_t>(message.wParam), message.modifiers)) return 0;
      return std::nullopt;
    case msg::kWmChar:
      return onChar(message);
    case msg::kWmCommand: {
      const auto code = static_cast<std::uint32_t>(message.wParam >> 16 & 0xFFFF);
      if (message.lParam != msg::kCommandLineId ||
          (code != msg::kEnChange && code != msg::kEnUpdate))
        return std::nullopt;
      // An edit of the command line puts the caret back on, so it is not hidden in the off half of
      // a blink while the user types.
      commandLineState.caretVisible = true;
      invalidate();
      return 0;
    }
    case msg::kWmTimer:
      return onTimer(static_cast<std::uint32_t>(message.wParam));
    case msg::kWmDropFiles:
      onDropFiles(message.droppedUriList);
      return 0;
    case msg::kWmDpiChanged:
      onDpiChanged(static_cast<unsigned>(message.wParam >> 16 & 0xFFFF));
      return 0;
    case kMsgOpenDroppedFiles:
      openDroppedFiles();
      return 0;
    case kMsgRepaint:
      invalidate();
      return 0;
    case kMsgRunAppload:
      // The posted message can arrive after onDestroy, when no command may be run any more.
      if (windowAlive_) {
        host.setCommandLineText("APPLOAD");
        submitCommandLine();
      }
      return 0;
    case kMsgShowSettings:
      showSettingsDialog();
      return 0;
    case kMsgCadImportProgress:
      showCadImportProgress();
      return 0;
    case kMsgCadImportDone:
      finishCadImport();
      return 0;
    case kMsgXrefWorkDone:
      finishBackgroundXrefWork();
      invalidate();
      return 0;
    case msg::kWmSetCursor:
    case msg::kWmMouseMove:
    case msg::kWmLButtonDown:
    case msg::kWmLButtonUp:
    case msg::kWmLButtonDblClk:
    case msg::kWmRButtonDown:
    case msg::kWmRButtonUp:
    case msg::kWmMButtonDown:
    case msg::kWmMButtonUp:
    case msg::kWmMButtonDblClk:
    case msg::kWmMouseWheel:
    case msg::kWmCaptureChanged:
    case msg::kWmMouseLeave:
    case msg::kWmActivateApp:
      return handleMouseMessage(message);
    default:
      return std::nullopt;
  }
}

void AppWindow::onResize(unsigned width, unsigned height) {
  // The buttons move under a press; its release must not run what lies there now.
  pointerInput.ribbonPressed = false;
  pointerInput.pressedCommand.clear();
  // Stored before the layout and the target are refreshed: RendererWindow::clientSize reads these
  // two fields when the renderer asks for its size.
  clientWidth = width;
  clientHeight = height;
  updateLayout();
  // The target is an image of the client size; a new size needs a new one.
  if (renderer.target()) renderer.bindTarget();
  invalidate();
}

std::pair<int, int> AppWindow::RendererWindow::clientSize() const {
  return {static_cast<int>(window_.clientWidth), static_cast<int>(window_.clientHeight)};
}

void AppWindow::onClose() {
  // Committed first, so that text still being typed is part of the drawing when unsaved tabs are
  // counted below.
  if (isInlineTextEditActive()) commitInlineTextEdit();
  if (cadImport.cadImportProgress.running()) {
    host.showMessageBox(kCloseDuringImport, "Kalvenor", msg::MessageBoxIcon::kInformation);
    return;
  }
  std::size_t dirty = 0;
  for (const DocumentTab& tab : sessions.tabs())
    if (tab.hasUnsavedChanges()) ++dirty;
  if (dirty == 0) {
    host.destroy();
    return;
  }
  const std::string question = "There are " + std::to_string(dirty) +
                               " unsaved drawing(s).\n\nYes = Save all\nNo = Discard changes and "
                               "exit\nCancel = Stay in Kalvenor";
  // The window goes only on No, or on Yes once saveAllTabs reports success; Cancel changes
  // nothing.
  switch (host.askYesNoCancel(question, kCloseCaption)) {
    case msg::MessageBoxAnswer::kNo:
      host.destroy();
      return;
    case msg::MessageBoxAnswer::kYes:
      if (saveAllTabs()) {
        host.destroy();
        return;
      }
      // A dirty drawing is never dropped without the user's No.
      statusText = kExitCancelledUnsaved;
      invalidate();
      return;
    case msg::MessageBoxAnswer::kCancel:
      return;
  }
}

void AppWindow::onDestroy() {
  windowAlive_ = false;
  host.acceptDrops(false);
  // Files dropped but not yet opened are forgotten.
  dropQueue.clear();
  for (std::uint32_t id :
       {kTimerAutosave, kTimerThemeAnimation, kTimerSunHorizonFade, kTimerFirstRunAppload,
        kTimerMviewCompare, kTimerFeedPoll, kTimerEdgeAutoPan})
    host.killTimer(id);
  // The fade timer was just killed, so the flag that says it runs must follow.
  preferenceState.themeTimerRunning = false;
  host.quit(0);
}

void AppWindow::onDpiChanged(unsigned newDpi) {
  // Stored first, since updateLayout and the renderer's next target both read it.
  dpi = newDpi;
  runtime.setDpi(newDpi);
  updateLayout();
  // The renderer takes the window's DPI when it makes its target.
  renderer.discardDeviceResources();
  // The entry's font is sized in layout units and follows the scale by itself.
  invalidate();
}

std::optional<std::int64_t> AppWindow::onTimer(std::uint32_t id) {
  switch (id) {
    case kTimerCaretBlink:
      onCaretBlink();
      return 0;
    case kTimerAutosave:
      autosave.tick(sessions, document);
      return 0;
    case kTimerDwgGpuScene:
      pollDwgGpuScene();
      return 0;
    case kTimerSunHorizonFade:
      updateSunHorizonFade();
      return 0;
    case kTimerHoverSnapSettle:
      onHoverSnapSettle();
      return 0;
    case kTimerTextStoreBuild:
      onTextStoreBuildTimer();
      return 0;
    case kTimerEdgeAutoPan:
      onEdgeAutoPanTimer();
      return 0;
    case kTimerImportIdleMemory:
      onImportIdleMemoryTimer();
      return 0;
    case kTimerThemeAnimation:
      onThemeAnimationTimer();
      return 0;
    case kTimerFeedPoll:
      onFeedPollTimer();
      return 0;
    case kTimerMviewCompare:
      pollMviewCompare();
      return 0;
    case kTimerXrefWork:
      // Collects the same results as kMsgXrefWorkDone, but without that message's own repaint.
      finishBackgroundXrefWork();
      return 0;
    case kTimerFirstRunAppload:
      onFirstRunApploadTimer();
      return 0;
    default:
      return std::nullopt;
  }
}

void AppWindow::onCaretBlink() {
  // The caret blinks only while free text is typed (TEXT or MTEXT content, or a text edited in
  // place); otherwise it stays on.
  if (!isInlineTextEditActive() && runtime.textEntryState() != 2) {
    commandLineState.caretVisible = true;
    return;
  }
  // One timer period on and one off, so a full blink lasts two periods of kCaretBlinkPeriodMs.
  commandLineState.caretVisible = !commandLineState.caretVisible;
  invalidate();
}

}  // namespace kv::ui
