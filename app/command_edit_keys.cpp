// The command line's keys before the entry sees them: submit, cancel, option cycle and command
// completion, history walk, and which characters reach the text.
#include "app/app_window.h"
#include "commands/runtime/command_index.h"
#include "platform/ui/virtual_keys.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// Decides who handles each command-line message: a returned 0 consumes it, while nullopt leaves it
// to the entry. A key press runs down a fixed chain of cancels, composition, layer rename,
// in-place text, Tab, clipboard keys, shortcuts and plain keys, and each stage relies on the
// earlier ones having let the key pass. Keys that act as commands set swallowNextCharacter, so the
// character message that follows does not type into the line. Edits by hand reset the history walk
// and the option cycle.
bool isNavigationKey(std::uint32_t key) {
  return key >= msg::kVkPrior && key <= msg::kVkDown;
}

}  // namespace

std::optional<std::int64_t> AppWindow::handleCommandLineMessage(const msg::WindowMessage& message) {
  switch (message.id) {
    case msg::kWmImeStartComposition:
      commandLineState.composing = true;
      return std::nullopt;
    case msg::kWmImeEndComposition:
    // Losing the focus clears the flag as well; left set, it would make submitCommandLine refuse
    // every ordinary line.
    case msg::kWmKillFocus:
      commandLineState.composing = false;
      return std::nullopt;
    case msg::kWmSysKeyDown:
      // Unhandled system keys must stay nullopt so that the platform can still act on them, as
      // with Alt+F4.
      if (handleKeyDown(static_cast<std::uint32_t>(message.wParam), message.modifiers)) return 0;
      return std::nullopt;
    case msg::kWmKeyDown:
      return onCommandLineKeyDown(message);
    case msg::kWmKeyUp:
      return onKeyUp(message);
    case msg::kWmChar:
      return onCommandLineChar(message);
    default:
      return std::nullopt;
  }
}

std::optional<std::int64_t> AppWindow::passToCommandLine() {
  commandLineState.caretVisible = true;
  invalidate();
  return std::nullopt;
}

// The text is set before the focus call, so that the caret lands at the end of the new text.
void AppWindow::replaceCommandLine(const std::string& text) {
  host.setCommandLineText(text);
  focusCommandLine();  // caret at the end
}

// Called when the text changes by hand, so the next Up or Tab starts from the new text and not
// from an abandoned position.
void AppWindow::endHistoryWalk() {
  commandLineState.commandHistory.reset();
  commandLineState.optionCycle.reset();
}

std::optional<std::int64_t> AppWindow::onCommandLineKeyDown(const msg::WindowMessage& message) {
  const auto key = static_cast<std::uint32_t>(message.wParam);
  const bool ctrl = (message.modifiers & msg::kModifierControl) != 0;
  const bool shift = (message.modifiers & msg::kModifierShift) != 0;
  const bool alt = (message.modifiers & msg::kModifierAlt) != 0;
  // Stops at the first cancel that had something to end. As this precedes the rename test, Esc
  // during a drag ends the drag and leaves the rename active.
  if (key == msg::kVkEscape &&
      (cancelDragOnEscape() || cancelMviewOnEscape() || cancelLispHostContinuation()))
    return 0;
  // The input method moves inside its composition with these.
  if (commandLineState.composing &&
      (key == msg::kVkTab || key == msg::kVkUp || key == msg::kVkDown))
    return std::nullopt;
  // The line is a layer's new name: only Esc, Enter and F2 mean something else.
  if (isLayerRenameActive()) {
    if (key == msg::kVkEscape)
      cancelLayerRename();
    else if (key == msg::kVkReturn)
      commitLayerRename();
    else if (key != msg::kVkF2)
      return passToCommandLine();
    return 0;
  }

  if (isInlineTextEditActive()) {
    // The bool says whether the handler decided; the decision may itself be nullopt, so both
    // values are needed.
    std::optional<std::int64_t> result;
    if (handleInlineTextEditKey(key, ctrl, result)) return result;
  }
  const std::string text = host.commandLineText();
  const bool commandActive = !runtime.activeName.empty();
  // Below, 0 permits completion, option cycling and history, while 2 makes blanks and navigation
  // keys part of the text.
  const int textEntry = runtime.textEntryState();

  if (key == msg::kVkTab && !ctrl) {
    if (shift) {
      commandLineState.optionMarker = true;
      invalidate();
      return 0;
    }
    if (commandActive && textEntry == 0) {
      if (const std::optional<std::string> option =
              commandLineState.optionCycle.next(runtime.prompt, text)) {
        replaceCommandLine(*option);
        statusText = "Option: " + *option + "  |  Tab: next  Enter: apply";
        // Ends a history walk but keeps the option cycle, so the next Tab moves on to the
        // following option.
        commandLineState.commandHistory.reset();
        commandLineState.caretVisible = true;
        invalidate();
      }
    } else if (!commandActive && commandLineState.commandSuggestions && textEntry == 0 &&
               !text.empty()) {
      const std::string completion = CommandIndex::complete(text);
      if (!completion.empty()) {
        replaceCommandLine(completion);
        commandLineState.listOverlay.scroll = 0.0f;
        statusText = "Command index → " + completion;
        commandLineState.caretVisible = true;
        invalidate();
      }
    }
    return 0;  // Tab never leaves the command line
  }
  // Select all and the clipboard keys are the entry's own while it holds text.
  if (ctrl && key == 'A' && (!text.empty() || textEntry == 2)) return std::nullopt;
  if (ctrl && (key == 'C' || key == 'V' || key == 'X') && !text.empty()) {
    // Copy leaves the text unchanged, so only paste and cut end the walk.
    if (key != 'C') endHistoryWalk();
    return std::nullopt;
  }
  // A linked drawing's read-only answer to a submitted line comes from the submission itself.
  if (key == msg::kVkReturn && tabState.previewedXrefSource != 0) {
    submitCommandLine();
    return 0;
  }
  // Comes after the clipboard tests, or a shortcut on the same keys could take them from the text.
  if (handleKeyDown(key, message.modifiers)) return 0;
  // While a text is edited in place, V is a letter of it.
  if (key == 'V' && !ctrl && text.empty() && !isInlineTextEditActive()) {
    // The character message for V is still to come and would otherwise type the letter into the
    // emptied line.
    keyboardState.swallowNextCharacter = true;
    cancelToSelectMode();
    return 0;
  }
  if (key == msg::kVkEscape) {
    cancelGumballOrSelectMode();
    return 0;
  }
  if (key == msg::kVkDelete) {
    // On an empty line Delete is meant for the drawing, never for the text.
    if (text.empty() && textEntry != 2) {
      // A running command keeps the selection; the key is consumed either way.
      if (!commandActive) deleteSelection();
      return 0;
    }
    endHistoryWalk();
    return passToCommandLine();
  }
  if (key == msg::kVkSpace) {
    // Without this, holding Space would submit or execute again at each repeat.
    if (message.lParam & msg::kKeyRepeatBit) return 0;
    if (textEntry == 2 || isKalvGitArgumentLine(text)) return passToCommandLine();
    keyboardState.swallowNextCharacter = true;
    if (!text.empty()) {
      submitCommandLine();
    } else {
      // LINE gets a cursor point resolved from the present pointer position before the empty input
      // is executed.
      if (runtime.activeName == "LINE") resolveCursorAtPointer();
      applyCommandReply(runtime.execute(""));
    }
    return 0;
  }
  if (key != msg::kVkReturn) {
    if (textEntry == 2 && isNavigationKey(key)) return passToCommandLine();
    // When the walk has no further entry the line stays as it is, yet the key is still consumed.
    if ((key == msg::kVkUp || key == msg::kVkDown) && !ctrl && !alt && !shift && !commandActive &&
        textEntry == 0) {
      const std::optional<std::string> entry = key == msg::kVkUp
                                                   ? commandLineState.commandHistory.previous(text)
                                                   : commandLineState.commandHistory.next();
      if (entry) {
        replaceCommandLine(*entry);
        commandLineState.optionCycle.reset();
        commandLineState.caretVisible = true;
        invalidate();
      }
      return 0;
    }
    return passToCommandLine();
  }
  // Plain Enter inserts the two characters \P; Ctrl+Enter skips this and submits the text.
  if (textEntry == 2 && runtime.activeName == "MTEXT" && !ctrl) {
    host.replaceCommandLineSelection("\\P");  // a new paragraph
    return 0;
  }
  submitCommandLine();
  return 0;
}

std::optional<std::int64_t> AppWindow::onCommandLineChar(const msg::WindowMessage& message) {
  if (keyboardState.swallowNextCharacter) {
    keyboardState.swallowNextCharacter = false;
    return 0;
  }
  const auto code = static_cast<std::uint32_t>(message.wParam);
  const bool takesText = runtime.textEntryState() == 2 || isInlineTextEditActive();
  // Repeats of a held Space set no swallow flag at key-down, so their blanks are stopped here.
  if (code == ' ' && !takesText && !isKalvGitArgumentLine(host.commandLineText())) return 0;
  if (code == msg::kVkBack) {
    endHistoryWalk();
    if (host.commandLineText().empty()) return 0;
    return std::nullopt;
  }
  // Tab (0x09), Enter (0x0D) and Esc (0x1B) were dealt with at key-down and must not be inserted.
  // Backspace (0x08) is also below the limit, hence its earlier test.
  if (code < 0x20) return 0;
  commandLineState.ribbonPrefill.clear();
  endHistoryWalk();
  // Typing searches the Command Browser from its top.
  if (commandLineState.listOverlay.visible && commandLineState.listOverlay.rows.empty())
    commandLineState.listOverlay.scroll = 0.0f;
  commandLineState.caretVisible = true;
  invalidate();
  return std::nullopt;
}

void AppWindow::resolveCursorAtPointer() {
  const std::optional<msg::PixelPoint> pointer = host.pointerPosition();
  // With no pointer, or one outside the canvas, the runtime keeps its previous cursor point.
  if (!pointer) return;
  const DipPoint p = pixelsToDips(static_cast<float>(pointer->x), static_cast<float>(pointer->y));
  if (!containsInclusive(layout.canvas, p.x, p.y)) return;
  runtime.setCursorPoint(resolveCursorPoint(p.x, p.y).point);
}

void AppWindow::cancelToSelectMode() {
  if (isInlineTextEditActive()) dropInlineTextEdit();
  applyCommandReply(runtime.cancel());
  document.clearSelection();
  renderer.invalidateScene();
  // Set after applyCommandReply, which writes the reply's message to statusText.
  statusText = "Select mode";
  host.setCommandLineText("");
  invalidate();
}

void AppWindow::toggleCommandBrowser() {
  commandLineState.listOverlay.visible = !commandLineState.listOverlay.visible;
  commandLineState.listOverlay.dragging = false;
  commandLineState.listOverlay.scroll = 0.0f;
  if (commandLineState.listOverlay.visible) {
    commandLineState.listOverlay.rows.clear();  // the panel lists commands
  } else {
    // applyListOverlay keeps the larger of this height and its minimum, so zero makes the next
    // listing open at the minimum.
    commandLineState.listOverlay.height = 0.0f;
  }
  statusText = commandLineState.listOverlay.visible
                   ? "Command Browser OPEN · drag down, wheel to browse, type to search"
                   : "Command Browser CLOSED";
  invalidate();
}

}  // namespace kv::ui
