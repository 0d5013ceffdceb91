// The undo and redo history: recognising unchanged documents, the redo tail, the entry and byte
// bounds, and id counters that never go back after an undo.
#include "document_io/session/revision_journal.h"

#include <gtest/gtest.h>

#include <string>

#include "document/document.h"
#include "tests/document_io/line_drawings.h"

namespace kv::test {
namespace {

// Hands back a journal whose baseline entry already holds the given document. It uses EXPECT
// because ASSERT cannot be used in a function that returns a value.
RevisionJournal startedJournal(Document& document, std::uint64_t limit = 96,
                               std::uint64_t budget = kRevisionJournalByteBudget) {
  RevisionJournal journal(limit, budget);
  std::string error;
  EXPECT_TRUE(journal.start(document, "Session baseline", &error)) << error;
  return journal;
}

// Expects success even when the document is unchanged, so a recording that adds no entry must
// still return true.
void record(RevisionJournal& journal, const Document& document, const std::string& label) {
  std::string error;
  ASSERT_TRUE(journal.recordCheckpoint(document, label, &error)) << error;
}

TEST(RevisionJournal, EndsOfTheHistoryHaveNothingToStepTo) {
  Document document;
  RevisionJournal journal = startedJournal(document);
  std::string error;
  EXPECT_FALSE(journal.undo(document, nullptr, &error));
  EXPECT_EQ(error, "nothing to undo");
  error.clear();
  EXPECT_FALSE(journal.redo(document, nullptr, &error));
  EXPECT_EQ(error, "nothing to redo");

  addLine(document, 1);
  record(journal, document, "LINE");
  std::string label;
  // The label names the entry stepped to, not the edit that was undone, so undoing LINE reports
  // the baseline.
  ASSERT_TRUE(journal.undo(document, &label, &error)) << error;
  EXPECT_EQ(label, "Session baseline");
  EXPECT_EQ(document.store.entityIndex.size(), 0u);
  ASSERT_TRUE(journal.redo(document, &label, &error)) << error;
  EXPECT_EQ(label, "LINE");
  EXPECT_EQ(document.store.entityIndex.size(), 1u);
  // The first failed redo left this same text in the string, so without clearing it the last check
  // could pass on the old message.
  error.clear();
  EXPECT_FALSE(journal.redo(document, nullptr, &error));
  EXPECT_EQ(error, "nothing to redo");
}

TEST(RevisionJournal, UnchangedRecordingsKeepOneEntryAndTheNextRevisionId) {
  Document document;
  RevisionJournal journal = startedJournal(document);
  addLine(document, 1);
  record(journal, document, "first");
  const std::uint64_t nextId = journal.nextRevisionId();
  record(journal, document, "second");
  EXPECT_EQ(journal.entries().size(), 2u);
  EXPECT_EQ(journal.nextRevisionId(), nextId);
  EXPECT_EQ(journal.entries().back().label, "first");
  // The baseline took id 1 and "first" took 2; "second" used up neither an entry nor an id.
  EXPECT_EQ(journal.entries().back().revisionId, 2u);
}

TEST(RevisionJournal, RedoTailSurvivesUnchangedRecordingAndFallsToAnEdit) {
  Document document;
  RevisionJournal journal = startedJournal(document);
  addLine(document, 1);
  record(journal, document, "one");
  addLine(document, 2);
  record(journal, document, "two");
  ASSERT_TRUE(journal.undo(document));
  const std::uint64_t nextId = journal.nextRevisionId();

  // The fingerprint was cleared by the undo, so this compares the restored entry itself.
  record(journal, document, "Before Redo");
  // The history is still baseline, "one", "two" with the index on "one", so "two" can be redone.
  EXPECT_EQ(journal.entries().size(), 3u);
  EXPECT_EQ(journal.currentIndex(), 1u);
  EXPECT_EQ(journal.nextRevisionId(), nextId);
  ASSERT_TRUE(journal.redo(document));
  EXPECT_EQ(document.store.entityIndex.size(), 2u);

  ASSERT_TRUE(journal.undo(document));
  addLine(document, 3);
  record(journal, document, "three");
  // The undo went back to "one", so recording a changed document drops "two" and leaves baseline,
  // "one", "three". Since "two" had used id 3, the new entry gets 4.
  ASSERT_EQ(journal.entries().size(), 3u);
  EXPECT_EQ(journal.currentIndex(), 2u);
  EXPECT_EQ(journal.entries().back().label, "three");
  // Revision ids are never handed out twice, even for a dropped tail.
  EXPECT_EQ(journal.entries().back().revisionId, 4u);
  EXPECT_FALSE(journal.redo(document));
}

TEST(RevisionJournal, EntryLimitDropsTheOldestAndKeepsTheIndexOnTheNewest) {
  struct Case {
    std::uint64_t limit;
    int recordings;
    std::size_t kept;
  };
  // The baseline counts towards the limit: 95 recordings make 96 entries and just fit, while 96
  // make 97 and push it out. A limit of 0 still keeps the current entry.
  const Case cases[] = {{96, 95, 96}, {96, 96, 96}, {0, 3, 1}, {1, 2, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.limit);
    SCOPED_TRACE(c.recordings);
    Document document;
    RevisionJournal journal = startedJournal(document, c.limit);
    for (int i = 0; i < c.recordings; ++i) {
      // Each pass must change the drawing, because an unchanged recording adds no entry and the
      // counts would fall short.
      addLine(document, i);
      record(journal, document, "edit " + std::to_string(i));
    }
    ASSERT_EQ(journal.entries().size(), c.kept);
    EXPECT_EQ(journal.currentIndex(), c.kept - 1);
    EXPECT_EQ(journal.entries().back().label, "edit " + std::to_string(c.recordings - 1));
    const bool baselineKept = c.recordings + 1 <= static_cast<int>(c.kept);
    EXPECT_EQ(journal.entries().front().label == "Session baseline", baselineKept);
  }
}

TEST(RevisionJournal, AnEntryAboveTheByteBudgetIsKeptAlone) {
  Document document;
  addLine(document, 0);
  // The baseline alone is over 64 bytes and is still kept; recording the second line then drops it
  // in favour of the newer entry.
  RevisionJournal journal = startedJournal(document, 96, 64);
  ASSERT_GT(journal.retainedBytes(), 64u);
  addLine(document, 1);
  record(journal, document, "LINE");
  ASSERT_EQ(journal.entries().size(), 1u);
  EXPECT_EQ(journal.entries().front().label, "LINE");
  EXPECT_EQ(journal.currentIndex(), 0u);

  // A budget that holds two entries keeps exactly the newest two.
  const std::uint64_t one = journal.retainedBytes();
  Document second;
  // The measured entry holds two lines. The extra half leaves room for the slightly larger
  // three-line and four-line entries, but not for a third entry.
  RevisionJournal roomy = startedJournal(second, 96, 2 * one + one / 2);
  for (int i = 0; i < 4; ++i) {
    addLine(second, i);
    record(roomy, second, "edit");
  }
  EXPECT_EQ(roomy.entries().size(), 2u);
  EXPECT_LE(roomy.retainedBytes(), 2 * one + one / 2);
}

TEST(RevisionJournal, IdsHandedOutAfterAnUndoStayAboveTheRedoTail) {
  Document document;
  RevisionJournal journal = startedJournal(document);
  const std::uint64_t created = addLine(document, 1);
  const std::uint32_t block = document.blocks.createDefinitionWithMembers("B", {created});
  ASSERT_NE(block, 0u);
  record(journal, document, "BLOCK");
  ASSERT_TRUE(journal.undo(document));
  EXPECT_EQ(document.blocks.findDefinition(block), nullptr);

  // The undo restored a drawing without the line or the block, yet the redo entry still holds
  // their ids. New ids must therefore continue above them, for entities and block definitions
  // alike.
  const std::uint64_t next = addLine(document, 2);
  EXPECT_GT(next, created);
  EXPECT_GT(document.blocks.createDefinitionWithMembers("C", {next}), block);

  // Raising never lowers a counter that is already higher.
  document.store.nextEntityId = 1000;
  // 1000 is far above any id this journal has seen, so the call has to leave it alone.
  journal.raiseIdCounters(document);
  EXPECT_EQ(document.store.nextEntityId, 1000u);
}

}  // namespace
}  // namespace kv::test
