/*
 * Saves the document after a commit and, when saving fails, uses the active tab's revision id to
 * decide whether there is a commit to undo.
 */
#include "mcp/writeback.h"

#include "document/document.h"
#include "document_io/session/document_session_manager.h"

namespace kv {

std::uint64_t activeRevisionId(DocumentSessionManager& sessions) {
  const DocumentTab* tab = sessions.findTab();
  const RevisionJournal* journal = tab ? sessions.journalOf(tab->id) : nullptr;
  return journal ? journal->currentRevisionId() : 0;
}

bool writebackCommittedDocument(McpWritebackTarget& target, std::string* error) {
  const std::uint64_t revision = activeRevisionId(*target.sessions);
  // With 7 remembered, a current id of 8 means a failed save undoes the commit; a current id of 7
  // means it only reports the error.
  const bool commitRecorded = revision != target.lastRevisionId;
  std::string reason;
  if (target.document->saveKvbinFile(target.path, &reason)) {
    target.lastRevisionId = revision;
    return true;
  }
  if (!commitRecorded) {
    if (error) *error = "writeback failed: " + reason;
    return false;
  }
  std::string undoReason;
  target.sessions->undo(nullptr, &undoReason);
  // Read again after the undo, so the next call compares with the revision the journal really
  // stands at.
  target.lastRevisionId = activeRevisionId(*target.sessions);
  if (error) {
    *error = "writeback failed and commit was rolled back: " + reason;
    if (!undoReason.empty()) *error += "; rollback: " + undoReason;
  }
  return false;
}

}  // namespace kv
