// Routing of a line submitted on the command line: checked as text, resolved through the
// command index and aliases, remembered in the history, run by the command runtime.
#include "app/app_window.h"
#include "commands/runtime/command_index.h"
#include "commands/runtime/command_line_text.h"
#include "core/encoding/utf8.h"

namespace kv::ui {
namespace {

constexpr char kInvalidCommandLineText[] = "Invalid UTF-16 input; finish IME composition";

}  // namespace

void AppWindow::submitCommandLine() {
  // The edit does not take the focus back: the user returns to the host through the strip.
  if (tabState.previewedXrefSource != 0) {
    statusText = kLinkedSourceReadOnlyText;
    host.setCommandLineText("");
    invalidate();
    return;
  }
  // While a text is edited in place the line is that text.
  if (isInlineTextEditActive()) {
    commitInlineTextEdit();
    return;
  }
  if (isLayerRenameActive()) {
    commitLayerRename();
    return;
  }
  const std::string line = host.commandLineText();
  // An open composition or text that is not UTF-8 stays in the line for the user to finish.
  if (commandLineState.composing || !isValidUtf8(line)) {
    statusText = kInvalidCommandLineText;
    invalidate();
    return;
  }
  if (!xrefWork.pendingXattachPath.empty()) {
    submitXattachPlacement(line);
    return;
  }
  std::string working = line;
  const bool commandActive = !runtime.activeName.empty();
  // A one-word LISP command keeps its typed name: no alias or prefix stands in for it.
  if (!commandActive && !isLispCommandCandidate(line)) {
    const std::string resolved = CommandIndex::resolve(line);
    working = expandCommandAlias(resolved.empty() ? line : resolved);
  }
  if (!commandActive) commandLineState.commandHistory.push(working);
  commandLineState.optionCycle.reset();
  // The window's own commands never reach the runtime. Free text the runtime waits for (a TEXT's
  // content, a layer's new name) is never a command, whatever its words.
  if (runtime.textEntryState() == 0) {
    if (runApploadCommand(working)) return;
    if (runShxResourceCommand(working)) return;
    if (runGuiCommand(working)) {
      journalCommand(working);
      host.setCommandLineText("");
      focusCommandLine();
      return;
    }
  }
  if (!commandActive && dispatchTypedLispCommand(working)) return;
  applyCommandReply(runtime.execute(working));
}

}  // namespace kv::ui
