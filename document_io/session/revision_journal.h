// The undo and redo history of one document tab: checkpoints with a current position, bounded
// by an entry count and a byte budget. Restores never let the document's id counters go back,
// so ids handed out after an undo never meet ids that a redo brings back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "core/blocks/block_tree.h"
#include "document_io/revision/document_checkpoint.h"

namespace kv {

class Document;

inline constexpr std::uint64_t kRevisionJournalEntryLimit = 96;
inline constexpr std::uint64_t kRevisionJournalByteBudget = 268'435'456;

class RevisionJournal {
 public:
  // A limit of 0 is raised to 1. The budget bounds the native images, native fingerprints and
  // revision states of all entries together; a single entry above it is still kept.
  explicit RevisionJournal(std::uint64_t entryLimit = kRevisionJournalEntryLimit,
                           std::uint64_t byteBudget = kRevisionJournalByteBudget);

  // Replaces the history by one baseline checkpoint of document.
  bool start(const Document& document, std::string label, std::string* error = nullptr);
  // Records document unless it matches the current checkpoint; a new change drops the redo
  // tail. On failure nothing but the counter maxima changes.
  bool recordCheckpoint(const Document& document, std::string label, std::string* error = nullptr);
  // Restore the previous or next checkpoint; restoredLabel (when given) receives its label.
  bool undo(Document& document, std::string* restoredLabel = nullptr, std::string* error = nullptr);
  bool redo(Document& document, std::string* restoredLabel = nullptr, std::string* error = nullptr);
  // Raises the document's id counters to the largest values this journal has seen.
  void raiseIdCounters(Document& document) const;

  const std::vector<DocumentCheckpoint>& entries() const { return entries_; }
  std::size_t currentIndex() const { return currentIndex_; }
  // The checkpoint that matches the document; null before the journal is started.
  const DocumentCheckpoint* current() const;
  // The current checkpoint's revision id; 0 before the journal is started.
  std::uint64_t currentRevisionId() const;
  std::uint64_t nextRevisionId() const { return nextRevisionId_; }
  std::uint64_t entryLimit() const { return entryLimit_; }
  // Bytes counted against the budget over all entries.
  std::uint64_t retainedBytes() const;

 private:
  void noteIdCounters(const Document& document);
  void trim();

  std::uint64_t entryLimit_;
  std::uint64_t byteBudget_;
  std::vector<DocumentCheckpoint> entries_;
  std::vector<std::uint8_t> lastFingerprint_;
  std::size_t currentIndex_ = 0;
  std::uint64_t nextRevisionId_ = 1;
  std::uint64_t maxEntityId_ = 1;
  BlockIdCounters maxBlockIds_;
};

}  // namespace kv
