/*
 * Holds the history as a row of checkpoints with an index at the current one. Recording appends
 * behind the index, while undo and redo restore a neighbour into the document and then move the
 * index. The fingerprint of the last recorded state lets recordCheckpoint leave early when nothing
 * changed. The highest id counters seen are put back into the document after each restore.
 */
#include "document_io/session/revision_journal.h"

#include <algorithm>
#include <utility>

#include "document/document.h"
#include "document_io/session/error_report.h"

namespace kv {
namespace {

// retainedBytes adds and trim subtracts this same sum, so the running total stays exact.
std::uint64_t entryBytes(const DocumentCheckpoint& entry) {
  return entry.nativeImage.size() + entry.nativeFingerprint.size() + entry.revisionState.size();
}

}  // namespace

RevisionJournal::RevisionJournal(std::uint64_t entryLimit, std::uint64_t byteBudget)
    : entryLimit_(std::max<std::uint64_t>(entryLimit, 1)), byteBudget_(byteBudget) {}

bool RevisionJournal::start(const Document& document, std::string label, std::string* error) {
  DocumentCheckpoint baseline;
  baseline.label = std::move(label);
  // Numbering goes on across restarts, so a revision id remembered from the former history never
  // matches a new entry.
  baseline.revisionId = nextRevisionId_++;
  if (!document.captureCheckpoint(baseline, error)) return false;
  std::vector<std::uint8_t> fingerprint;
  if (!document.captureRevision(fingerprint, error)) return false;
  // The old history is replaced only from here on, after both captures have succeeded.
  lastFingerprint_ = std::move(fingerprint);
  maxEntityId_ = document.store.nextEntityId;
  maxBlockIds_ = document.blocks.idCounters();
  entries_.clear();
  entries_.push_back(std::move(baseline));
  currentIndex_ = 0;
  return true;
}

bool RevisionJournal::recordCheckpoint(const Document& document, std::string label,
                                       std::string* error) {
  std::vector<std::uint8_t> fingerprint;
  if (!document.captureRevision(fingerprint, error)) return false;
  // Comes before the early returns, so ids used up since the last record count even when no entry
  // is added.
  noteIdCounters(document);
  if (!lastFingerprint_.empty() && lastFingerprint_ == fingerprint) return true;

  DocumentCheckpoint checkpoint;
  checkpoint.label = std::move(label);
  // The id is only borrowed here and is used up when the entry is really added.
  checkpoint.revisionId = nextRevisionId_;
  if (!document.captureCheckpoint(checkpoint, error, current())) return false;
  lastFingerprint_ = std::move(fingerprint);

  if (entries_.empty()) {
    ++nextRevisionId_;
    entries_.push_back(std::move(checkpoint));
    currentIndex_ = 0;
    return true;
  }
  // After an undo the fingerprint is empty, so an unchanged document gets this far; without this
  // test it would drop the redo tail.
  if (sameCheckpointState(checkpoint, entries_[currentIndex_])) return true;
  // With five entries and index 2, entries 3 and 4 go and the new one becomes entry 3.
  entries_.erase(entries_.begin() + static_cast<std::ptrdiff_t>(currentIndex_) + 1, entries_.end());
  ++nextRevisionId_;
  entries_.push_back(std::move(checkpoint));
  currentIndex_ = entries_.size() - 1;
  trim();
  return true;
}

bool RevisionJournal::undo(Document& document, std::string* restoredLabel, std::string* error) {
  if (entries_.empty() || currentIndex_ == 0) {
    reportError(error, "nothing to undo");
    return false;
  }
  const DocumentCheckpoint& target = entries_[currentIndex_ - 1];
  if (!target.restoreInto(document, error)) return false;
  // If the checkpoint brings back a next id of 10 but 15 was noted, the document continues at 15.
  raiseIdCounters(document);
  // The fingerprint still describes the state before the undo; if kept, an edit leading back to
  // that state would pass as unchanged and not be recorded.
  lastFingerprint_.clear();
  --currentIndex_;
  if (restoredLabel) *restoredLabel = target.label;
  return true;
}

bool RevisionJournal::redo(Document& document, std::string* restoredLabel, std::string* error) {
  if (entries_.empty() || currentIndex_ + 1 >= entries_.size()) {
    reportError(error, "nothing to redo");
    return false;
  }
  const DocumentCheckpoint& target = entries_[currentIndex_ + 1];
  if (!target.restoreInto(document, error)) return false;
  raiseIdCounters(document);
  lastFingerprint_.clear();
  // The index moves only after a successful restore, so a failed one leaves the position as it
  // was.
  ++currentIndex_;
  if (restoredLabel) *restoredLabel = target.label;
  return true;
}

void RevisionJournal::raiseIdCounters(Document& document) const {
  document.store.nextEntityId = std::max(document.store.nextEntityId, maxEntityId_);
  document.blocks.raiseIdCounters(maxBlockIds_);
}

const DocumentCheckpoint* RevisionJournal::current() const {
  return entries_.empty() ? nullptr : &entries_[currentIndex_];
}

std::uint64_t RevisionJournal::currentRevisionId() const {
  return entries_.empty() ? 0 : entries_[currentIndex_].revisionId;
}

std::uint64_t RevisionJournal::retainedBytes() const {
  std::uint64_t total = 0;
  for (const DocumentCheckpoint& entry : entries_)
    total += entryBytes(entry);
  return total;
}

void RevisionJournal::noteIdCounters(const Document& document) {
  maxEntityId_ = std::max(maxEntityId_, document.store.nextEntityId);
  maxBlockIds_ = higherIdCounters(maxBlockIds_, document.blocks.idCounters());
}

void RevisionJournal::trim() {
  std::uint64_t total = retainedBytes();
  // Drops the oldest entries first and stops at one, so the newest, which is current after a
  // record, survives. With a limit of 96, a 97th entry removes the first and the index goes from
  // 96 to 95.
  while (entries_.size() > 1 && (entries_.size() > entryLimit_ || total > byteBudget_)) {
    total -= entryBytes(entries_.front());
    entries_.erase(entries_.begin());
    if (currentIndex_ > 0) --currentIndex_;
  }
}

}  // namespace kv
