// The keyboard front and dropped files of the main window.
#include <string>
#include <vector>

#include "app/app_window.h"
#include "core/encoding/utf8.h"
#include "core/path/cad_drawing_extension.h"
#include "core/path/dropped_file_uris.h"
#include "platform/ui/virtual_keys.h"

namespace kv::ui {

namespace msg = platform::ui;

// Claims are tried in order and the first match returns 0; nullopt means no branch took the key.
// Escape works in layers: the short-circuit ends at most one of drag, mview or Lisp continuation
// per press, and gumball or select mode is reached only if handleKeyDown also declines.
std::optional<std::int64_t> AppWindow::onKeyDown(const msg::WindowMessage& message) {
  const auto key = static_cast<std::uint32_t>(message.wParam);
  if (key == msg::kVkEscape &&
      (cancelDragOnEscape() || cancelMviewOnEscape() || cancelLispHostContinuation()))
    return 0;
  // Tested ahead of handleKeyDown, which therefore gets no Shift+Tab. The marker stays on until
  // onKeyUp sees either key released.
  if (key == msg::kVkTab && (message.modifiers & msg::kModifierShift)) {
    commandLineState.optionMarker = true;
    invalidate();
    return 0;
  }
  if (handleKeyDown(key, message.modifiers)) return 0;
  if (key == msg::kVkEscape) {
    cancelGumballOrSelectMode();
    return 0;
  }
  // Ctrl+V skips this branch and falls through to nullopt.
  if (key == 'V' && !(message.modifiers & msg::kModifierControl)) {
    // V's character must not land in the command line as well.
    keyboardState.swallowNextCharacter = true;
    cancelToSelectMode();
    return 0;
  }
  if (key == msg::kVkDelete) {
    deleteSelection();
    return 0;
  }
  return std::nullopt;
}

std::optional<std::int64_t> AppWindow::onKeyUp(const msg::WindowMessage& message) {
  switch (message.wParam) {
    case msg::kVkTab:
    case msg::kVkShift:
    case msg::kVkLShift:
    case msg::kVkRShift:
      if (commandLineState.optionMarker) {
        commandLineState.optionMarker = false;
        invalidate();
      }
      return 0;
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> AppWindow::onChar(const msg::WindowMessage& message) {
  // Consumed before any filter, so the flag set by onKeyDown costs exactly one character message,
  // whatever its code.
  if (keyboardState.swallowNextCharacter) {
    keyboardState.swallowNextCharacter = false;
    return 0;
  }
  const auto code = static_cast<std::uint32_t>(message.wParam);
  if (code < 0x20) return 0;
  // Only scalar values become text; a surrogate or a value past U+10FFFF types nothing.
  if ((code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) return 0;
  if (host.commandLineHasFocus()) return std::nullopt;
  // Typing anywhere in the window types into the command line.
  focusCommandLine();
  std::string character;
  appendUtf8(character, code);
  host.replaceCommandLineSelection(character);
  return 0;
}

// A null list adds nothing, yet files still queued from an earlier drop are posted again.
void AppWindow::onDropFiles(const std::string* uriList) {
  if (uriList) {
    for (std::string& name : parseDroppedFileUris(*uriList)) {
      // The cap counts drawings already waiting; names that are not drawings take no slot.
      if (dropQueue.size() >= kMaxDropQueue) break;
      std::filesystem::path path(std::move(name));
      if (isDrawingFileExtension(path)) dropQueue.push_back(std::move(path));
    }
  }
  if (!dropQueue.empty()) {
    host.post(kMsgOpenDroppedFiles);
    return;
  }
  statusText = kDropNoDrawing;
  invalidate();
}

}  // namespace kv::ui
