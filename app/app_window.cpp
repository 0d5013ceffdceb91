#include "app/app_window.h"

#include <cmath>

namespace kv::ui {

namespace msg = platform::ui;

AppWindow::AppWindow(platform::ui::WindowHost& windowHost) : host(windowHost) {}

std::string AppWindow::initialTitle() {
  return std::string(kProductName) + " v" + kProductVersion + " - Local Compute";
}

bool AppWindow::create() {
  // The window's class, icon and cross-hair cursor are the host's; the canvas and the command
  // line come with the window.
  if (!host.create(*this, initialTitle(), kMainWindowWidth, kMainWindowHeight)) {
    host.showMessageBox(kCreateWindowFailed, kStartupErrorCaption, msg::MessageBoxIcon::kError);
    return false;
  }
  host.acceptDrops(true);
  dpi = host.dpi();
  if (dpi > 1 && dpi < 4096) runtime.setDpi(dpi);
  if (dpi == 0) dpi = 96;
  host.setTimer(kTimerCaretBlink, kCaretBlinkPeriodMs);
  host.show();
  focusCommandLine();
  return true;
}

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
  if (!line.empty() && !std::isspace(static_cast<unsigned char>(line.back()))) line += ' ';
  host.setCommandLineText(line);
  focusCommandLine();
}

std::optional<std::int64_t> AppWindow::handleMessage(const msg::WindowMessage& message) {
  switch (message.id) {
    case msg::kWmDestroy:
      onDestroy();
      return 0;
    case msg::kWmSize:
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
    case msg::kWmChar:
      return onChar(message);
    case msg::kWmCommand: {
      const auto code = static_cast<std::uint32_t>(message.wParam >> 16 & 0xFFFF);
      if (message.lParam != msg::kCommandLineId ||
          (code != msg::kEnChange && code != msg::kEnUpdate))
        return std::nullopt;
      caretVisible = true;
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
    case kMsgRepaint:
      invalidate();
      return 0;
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> AppWindow::handleCommandLineMessage(const msg::WindowMessage&) {
  // The command line's own keys (submit, cancel, history, completion) are not handled yet; the
  // entry edits its text itself.
  return std::nullopt;
}

void AppWindow::onResize(unsigned, unsigned) {
  invalidate();
}

void AppWindow::paint(msg::PaintContext* paint) {
  if (paint) paint->clear(kLightWindowBackground);
}

void AppWindow::onClose() {
  // Nothing can be unsaved yet: the embedded drawing is the only one and is never dirty.
  host.destroy();
}

void AppWindow::onDestroy() {
  host.acceptDrops(false);
  dropQueue.clear();
  for (std::uint32_t id :
       {kTimerAutosave, kTimerThemeAnimation, kTimerSunHorizonFade, kTimerFirstRunAppload,
        kTimerMviewCompare, kTimerFeedPoll, kTimerEdgeAutoPan})
    host.killTimer(id);
  host.quit(0);
}

void AppWindow::onDpiChanged(unsigned newDpi) {
  dpi = newDpi;
  runtime.setDpi(newDpi);
  // The entry's font is sized in layout units and follows the scale by itself.
  invalidate();
}

std::optional<std::int64_t> AppWindow::onTimer(std::uint32_t id) {
  if (id != kTimerCaretBlink) return std::nullopt;
  onCaretBlink();
  return 0;
}

void AppWindow::onCaretBlink() {
  // The caret blinks only while free text of TEXT or MTEXT is typed; otherwise it stays on.
  if (runtime.textEntryState() != 2) {
    caretVisible = true;
    return;
  }
  caretVisible = !caretVisible;
  invalidate();
}

}  // namespace kv::ui
