// The window's side of undo and redo: checkpoints after commands, steps through the active
// tab's journal, and the interaction state that is stale once the drawing was replaced.
#include <string>

#include "app/app_window.h"
#include "document_io/session/revision_journal.h"

namespace kv::ui {
namespace {

struct StepTexts {
  const char* done;
  const char* nothing;
  const char* nothingMessage;
  const char* failed;
};

constexpr StepTexts kUndoTexts{"UNDO compiled revision #", "Nothing to undo", "nothing to undo",
                               "UNDO compiler error: "};
constexpr StepTexts kRedoTexts{"REDO compiled revision #", "Nothing to redo", "nothing to redo",
                               "REDO compiler error: "};

std::string undoneLabel(const RevisionJournal* journal) {
  if (!journal || journal->currentIndex() + 1 >= journal->entries().size()) return {};
  return journal->entries()[journal->currentIndex() + 1].label;
}

}  // namespace

void AppWindow::journalCommand(std::string label) {
  std::string reason;
  if (!sessions.recordCheckpoint(std::move(label), &reason))
    statusText = "Revision journal error: " + reason;
}

void AppWindow::undo() {
  if (runtime.isLineOrPolylineActive()) {
    applyCommandReply(runtime.undoStep(true));
    return;
  }
  stepJournal(false);
}

void AppWindow::redo() {
  if (runtime.isLineOrPolylineActive()) {
    statusText = "Finish or cancel the drawing command before Redo";
    invalidate();
    return;
  }
  stepJournal(true);
}

void AppWindow::stepJournal(bool forward) {
  const StepTexts& texts = forward ? kRedoTexts : kUndoTexts;
  std::string label;
  std::string reason;
  const bool stepped = forward ? sessions.redo(&label, &reason) : sessions.undo(&label, &reason);
  if (stepped) {
    cancelActiveCommand();
    const DocumentTab* active = sessions.findTab();
    const RevisionJournal* journal = active ? sessions.journalOf(active->id) : nullptr;
    statusText = texts.done + std::to_string(journal ? journal->currentRevisionId() : 0);
    // The journal names the checkpoint it restored; an undo reports the step it took back,
    // the checkpoint just after the restored one.
    if (!forward) label = undoneLabel(journal);
    if (!label.empty()) statusText += " | " + label;
    updateWindowTitle();
  } else if (reason == texts.nothingMessage) {
    statusText = texts.nothing;
  } else {
    statusText = texts.failed + reason;
  }
  invalidate();
}

void AppWindow::cancelActiveCommand() {
  runtime.cancel();  // its reply is not shown
  hoverHighlight = false;
  draftingAids.bindDocument(&document);
  cursorMarker = false;
  document.clearSelection();
  document.blockEditStack.clear();
  viewStack.clear();
  renderer.invalidateScene();
}

void AppWindow::refreshDerivedState() {
  hoverHighlight = false;
  draftingAids.invalidate();
  cursorMarker = false;
  runtime.setCursorPoint(cursorDrawingPoint);
  renderer.invalidateScene();
  statusText = "Refreshed derived caches / layout / snap state (F5)";
  invalidate();
}

void AppWindow::clearSnapMarker() {
  snapMarker.reset();
  snapMarkerCursor.reset();
}

}  // namespace kv::ui
