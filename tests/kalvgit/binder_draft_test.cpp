// The binder draft on disk: loading, the checksum line, blocking and recovery, the lock folder,
// another session's writes, and pinning, removing and moving sheets.
#include "kalvgit/binder_draft.h"

#include <gtest/gtest.h>

#include "core/hash/sha256.h"
#include "kalvgit/optional_hex.h"
#include "tests/kalvgit/binder_fixture.h"

namespace kv::drawing_binder {
namespace {

namespace fs = std::filesystem;
using kalvgit::test::readFile;
using kalvgit::test::writeFile;
using test::BinderTest;

// Checks a draft against its file, binder-draft.kgd, and against other users of that file. Edits
// are written to disk, and a Draft keeps the hash of the file it last saw in fileChecksum, so it
// notices when someone else has written in between. A failed load or such a conflict sets
// recoveryMessage; a damaged draft then takes no pins until replaceSheets is forced. Two Draft
// objects on the same root play the part of two sessions, and opening a fresh one shows what
// really reached the disk. The message below covers several kinds of damage, so it alone does not
// tell which check failed.
const char kCorrupt[] = "Draft checksum or pinned snapshot invalid";

std::vector<std::string> numbersOf(const Draft& draft) {
  std::vector<std::string> numbers;
  for (const Sheet& sheet : draft.sheets)
    numbers.push_back(sheet.sheetNumber);
  return numbers;
}

TEST_F(BinderTest, NoFileLoadsEmptyAndTheFirstWriteCreatesAChecksummedFile) {
  Draft draft = Draft::open(root());
  EXPECT_TRUE(draft.sheets.empty());
  EXPECT_TRUE(draft.recoveryMessage.empty());
  // No value means that no file was there, which is a state of its own: a file that appears later
  // counts as a change.
  EXPECT_FALSE(draft.fileChecksum);
  EXPECT_FALSE(fs::exists(draft.draftPath()));

  const kalvgit::Status pinned = draft.pinSheet(sheet("A.dwg", "A-1"));
  ASSERT_TRUE(pinned.ok) << pinned.message;
  const std::string text = readFile(meta() / "binder-draft.kgd");
  // What `head -n -1 binder-draft.kgd | sha256sum` gives: every line but the last.
  const std::size_t lastLine = text.rfind("checksum ");
  ASSERT_NE(lastLine, std::string::npos);
  EXPECT_EQ(text.substr(lastLine), "checksum " + sha256Hex(text.substr(0, lastLine)) + "\n");
  // There are two different hashes. The last line covers the text before it, while fileChecksum
  // covers the whole file with that line included.
  EXPECT_EQ(draft.fileChecksum, sha256Hex(text));

  Draft reopened = Draft::open(root());
  EXPECT_EQ(reopened.sheets, draft.sheets);
  EXPECT_FALSE(fs::exists(meta() / "binder-draft.lock"));
}

TEST_F(BinderTest, ADamagedFileBlocksEditsUntilAForcedReplace) {
  Draft writer(root());
  ASSERT_TRUE(writer.pinSheet(sheet("A.dwg", "1")).ok);
  const std::string good = readFile(writer.draftPath());
  std::string tooMany = "KGBINDER_DRAFT1\n";
  for (int i = 0; i < 1025; ++i)
    tooMany += "sheet " + writer.sheets[0].commitId + " " +
               kalvgit::encodeOptionalHex("s" + std::to_string(i) + ".dwg") + " - " +
               kalvgit::encodeOptionalHex(std::to_string(i)) + " - -\n";
  // The checksum is computed over the finished lines and so is correct, which means that a
  // checksum mismatch is not what rejects this file.
  tooMany += "checksum " + sha256Hex(tooMany) + "\n";
  std::string crlf = good;
  // After the insert the newline is at at + 1, so the search goes on from at + 2. Starting any
  // earlier would find the same newline again and never end.
  for (std::size_t at = crlf.find('\n'); at != std::string::npos; at = crlf.find('\n', at + 2))
    crlf.insert(at, "\r");
  struct Case {
    const char* name;
    std::string content;
    const char* failure;
  };
  // The CR LF file gets a different message although its checksum no longer fits either, so the
  // format is recognised before the checksum is compared.
  const Case cases[] = {
      {"extra empty line", good + "\n", kCorrupt},
      {"missing checksum line", good.substr(0, good.rfind("checksum ")), kCorrupt},
      {"1025 sheets", tooMany, kCorrupt},
      {"CR LF line ends", crlf, "Unsupported draft format"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    writeFile(writer.draftPath(), c.content);
    // The constructor alone reads nothing, so load is called here to get its status. Draft::open
    // leaves the failure in recoveryMessage instead.
    Draft draft(root());
    const kalvgit::Status loaded = draft.load();
    EXPECT_EQ(loaded.message, c.failure);
    EXPECT_EQ(draft.recoveryMessage, c.failure);
    EXPECT_EQ(draft.pinSheet(sheet("C.kvbin", "3")).message,
              std::string("Binder draft is corrupted: ") + c.failure +
                  "; use GITBINDER CLEAR to reset it");
    EXPECT_EQ(draft.pinBatch({sheet("C.kvbin", "3")}).message,
              std::string("Binder draft requires recovery: ") + c.failure);
    // The refused pins must leave the damaged file byte for byte as it was, so that its content
    // can still be rescued.
    EXPECT_EQ(readFile(draft.draftPath()), c.content);

    // The forced replace writes a valid empty draft over the damaged one and lifts the block,
    // after which normal pins work again.
    ASSERT_TRUE(draft.replaceSheets({}, true).ok);
    EXPECT_TRUE(draft.recoveryMessage.empty());
    EXPECT_TRUE(draft.pinSheet(sheet("C.kvbin", "3")).ok);
    EXPECT_TRUE(Draft::open(root()).recoveryMessage.empty());
  }
}

TEST_F(BinderTest, ALinkedDraftFileIsRefused) {
  Draft writer(root());
  ASSERT_TRUE(writer.pinSheet(sheet("A.dwg", "1")).ok);
  // The file is moved and then linked back, so content and checksum are still good and the link is
  // the only thing wrong.
  fs::rename(writer.draftPath(), root() / "draft-copy");
  fs::create_symlink(root() / "draft-copy", writer.draftPath());
  EXPECT_EQ(Draft::open(root()).recoveryMessage, "Symlinked draft forbidden");
  Draft linked(root());
  // This draft was never loaded, so it knows no checksum. It is given the right one so that the
  // write is not refused as another session's change before the link is noticed.
  linked.fileChecksum = writer.fileChecksum;
  EXPECT_EQ(linked.writeSheets({}).message, "Symlinked Binder draft forbidden");
  EXPECT_FALSE(fs::exists(meta() / "binder-draft.lock"));
}

TEST_F(BinderTest, ASheetWhoseSnapshotIsGoneFailsTheLoad) {
  Draft draft(root());
  ASSERT_TRUE(draft.pinSheet(sheet("A.dwg", "1")).ok);
  const kalvgit::CommitFile& a = commit_.files[0];
  // The draft file itself stays intact. The load fails because it also verifies the stored drawing
  // behind each sheet.
  writeFile(meta() / "objects" / a.sha256.substr(0, 2) / a.sha256, "altered");
  EXPECT_EQ(Draft::open(root()).recoveryMessage, kCorrupt);
}

TEST_F(BinderTest, AWriteByAnotherSessionBlocksThisOne) {
  // Both are opened while no file exists, so the other session's first pin is enough to make this
  // one out of date.
  Draft mine = Draft::open(root());
  Draft theirs = Draft::open(root());
  ASSERT_TRUE(theirs.pinSheet(sheet("A.dwg", "1")).ok);
  const char* changed =
      "Binder draft was changed in another session; reopen the repository before editing";
  EXPECT_EQ(mine.pinSheet(sheet("C.kvbin", "3")).message, changed);
  EXPECT_EQ(mine.recoveryMessage, changed);
  // The refused pin must not overwrite the other session's sheet.
  EXPECT_EQ(Draft::open(root()).sheets, theirs.sheets);
}

TEST_F(BinderTest, AStaleLockFolderRefusesEveryWriteAndStays) {
  fs::create_directory(meta() / "binder-draft.lock");
  Draft draft = Draft::open(root());
  EXPECT_EQ(draft.pinSheet(sheet("A.dwg", "1")).message,
            "Another Binder draft update is active; retry or inspect a stale lock");
  // A writer removes only a lock it has made itself. Deleting this one could let two sessions
  // write at the same time.
  EXPECT_TRUE(fs::is_directory(meta() / "binder-draft.lock"));
  EXPECT_FALSE(fs::exists(draft.draftPath()));
  // The sheet must not stay in memory either, or the object would show a pin that the disk does
  // not have.
  EXPECT_TRUE(draft.sheets.empty());
}

TEST_F(BinderTest, PinSheetChecksEachRuleInTurn) {
  Draft draft = Draft::open(root());
  ASSERT_TRUE(draft.pinSheet(sheet("A.dwg", "1")).ok);
  Sheet badCommit = sheet("C.kvbin", "3");
  // The length is right, but the letters are upper case, and a commit id has to be in lower case.
  badCommit.commitId = std::string(64, 'A');
  Sheet longScale = sheet("C.kvbin", "3");
  longScale.scale = std::string(101, 's');
  struct Case {
    Sheet sheet;
    const char* failure;
  };
  // The sheet pinned above is needed for the last two cases, which repeat its path and its number
  // one at a time. The name c.kvbin is well formed and fails only because paths are compared with
  // their case.
  const Case cases[] = {
      {badCommit, "Invalid pinned drawing"},
      {sheet("../C.kvbin", "3"), "Invalid pinned drawing"},
      {sheet("C.kvbin", ""), "Invalid sheet metadata"},
      {longScale, "Invalid sheet metadata"},
      {sheet("c.kvbin", "3"), "Sheet's immutable drawing snapshot is unavailable"},
      {sheet("A.dwg", "3"), "Sheet already pinned in Binder"},
      {sheet("C.kvbin", "1"), "Binder sheet number already in use"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(draft.pinSheet(c.sheet).message, c.failure);
  EXPECT_EQ(draft.sheets.size(), 1u);
}

TEST_F(BinderTest, ABatchWithARepeatedNumberPinsNothing) {
  Draft draft = Draft::open(root());
  EXPECT_EQ(draft.pinBatch({}).message, "No new drawings to pin");
  // The first and the third sheet share a number. The second is valid by itself, but a batch is
  // pinned as a whole or not at all.
  EXPECT_EQ(draft.pinBatch({sheet("A.dwg", "1"), sheet("plans/B.dxf", "2"), sheet("C.kvbin", "1")})
                .message,
            "Duplicate Binder sheet path or number");
  EXPECT_EQ(draft.pinBatch({sheet("A.dwg", "1"), sheet("missing.dwg", "2")}).message,
            "Invalid drawing in batch: missing.dwg");
  EXPECT_TRUE(draft.sheets.empty());
  EXPECT_FALSE(fs::exists(draft.draftPath()));

  ASSERT_TRUE(
      draft.pinBatch({sheet("A.dwg", "1"), sheet("plans/B.dxf", "2"), sheet("C.kvbin", "3")}).ok);
  EXPECT_EQ(Draft::open(root()).sheets.size(), 3u);
}

TEST_F(BinderTest, MovesAndRemovesByPosition) {
  Draft draft = Draft::open(root());
  ASSERT_TRUE(
      draft.pinBatch({sheet("A.dwg", "A"), sheet("plans/B.dxf", "B"), sheet("C.kvbin", "C")}).ok);
  // The second argument is the position the sheet has afterwards, so moving 0 to 2 turns A, B, C
  // into B, C, A, and moving 2 to 0 undoes it.
  ASSERT_TRUE(draft.moveSheet(0, 2));
  EXPECT_EQ(numbersOf(draft), (std::vector<std::string>{"B", "C", "A"}));
  EXPECT_EQ(numbersOf(Draft::open(root())), numbersOf(draft));
  ASSERT_TRUE(draft.moveSheet(2, 0));
  EXPECT_EQ(numbersOf(draft), (std::vector<std::string>{"A", "B", "C"}));
  // With three sheets the last position is 2, so 3 is refused both as a target and for removal,
  // and the order stays as it was.
  EXPECT_FALSE(draft.moveSheet(0, 3));
  EXPECT_FALSE(draft.removeSheet(3));
  ASSERT_TRUE(draft.removeSheet(1));
  EXPECT_EQ(numbersOf(Draft::open(root())), (std::vector<std::string>{"A", "C"}));
  EXPECT_TRUE(draft.containsPath("C.kvbin"));
  EXPECT_FALSE(draft.containsPath("plans/B.dxf"));
}

}  // namespace
}  // namespace kv::drawing_binder
