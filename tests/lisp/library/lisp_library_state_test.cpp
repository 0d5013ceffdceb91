// The library state file "lisp_registry.state": its exact bytes, the rows it accepts and the
// commit through one staged file.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "lisp/library/lisp_library.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::readFileBytes;
using test::writeFileBytes;

// Takes a LispLibrary through saving, loading and applying its state text. A state row holds only
// an id, a switch and a shortcut, so the scripts must already be in the library when a state is
// applied, and rows find them by id. The helpers supply such libraries with everything switched
// off, and the tests then compare the exact bytes, the switches and the error text. The last test
// uses the shortcuts to look up an active script.
LispLibraryEntry scriptEntry(std::uint64_t id, bool readable) {
  LispLibraryEntry entry;
  entry.id = id;
  entry.name = "s" + std::to_string(id) + ".lsp";
  entry.parsedOk = readable;
  return entry;
}

// Each call returns a fresh library with the same ids and both switches off, so a second call can
// stand for the next session. The short id 0x2a shows the zero padding in the file.
LispLibrary twoScripts() {
  LispLibrary library;
  library.entries = {scriptEntry(0xb77c79096f14ce5dull, true), scriptEntry(0x2a, true)};
  return library;
}

// Counts direct children only. A staging file left beside the state file would raise the number.
std::size_t folderEntries(const std::filesystem::path& folder) {
  std::size_t count = 0;
  for ([[maybe_unused]] const auto& item : std::filesystem::directory_iterator(folder))
    ++count;
  return count;
}

TEST(LispLibraryStateTest, SavesHeaderAndOneRowPerEntryAndReadsThemBack) {
  test::TempDir temp;
  LispLibrary library = twoScripts();
  library.entries[0].active = true;
  library.entries[0].shortcut = "F5";
  const std::filesystem::path path = temp / "settings" / "lisp_registry.state";
  // The preset text proves that a successful call clears the error and does not merely leave it
  // alone.
  std::string error = "stale";
  ASSERT_TRUE(library.saveState(path, &error));
  EXPECT_TRUE(error.empty());
  // Ids are written as 16 lower-case hex digits, so 0x2a becomes 000000000000002a. The second row
  // keeps its last TAB although the shortcut is empty; a row with one TAB would be skipped on
  // reading.
  EXPECT_EQ(readFileBytes(path),
            "KALVENOR_LISP_STATE_V1\nb77c79096f14ce5d\t1\tF5\n000000000000002a\t0\t\n");
  EXPECT_EQ(folderEntries(temp / "settings"), 1u);  // no stage left behind

  LispLibrary reread = twoScripts();
  ASSERT_TRUE(reread.loadState(path, &error));
  EXPECT_TRUE(reread.entries[0].active);
  EXPECT_EQ(reread.entries[0].shortcut, "F5");
  EXPECT_FALSE(reread.entries[1].active);
}

TEST(LispLibraryStateTest, AppliesOnlyExactSwitchesToKnownReadableScripts) {
  LispLibrary library = twoScripts();
  // Entries 2 to 5 each set up one refusal. The protected script keeps parsedOk true, so only its
  // protected flag can be what holds it off.
  library.entries.push_back(scriptEntry(0x77, false));
  library.entries.push_back(scriptEntry(0x78, true));
  library.entries.back().protectedLisp = true;
  library.entries.push_back(scriptEntry(0x79, true));
  library.entries.push_back(scriptEntry(0x7a, true));
  std::string error;
  ASSERT_TRUE(
      library.applyStateText("KALVENOR_LISP_STATE_V1\n"
                             "b77c79096f14ce5d\t01\tF2\n"  // "01" is not "1"
                             "  0x2a\t1\tCtrl+K\n"         // strtoull's blanks and prefix
                             "77\t1\tF7\n"                 // unreadable: stays off, keeps its key
                             "78\t1\t\n"                   // protected: stays off
                             "-1\t1\tF9\n"                 // a sign never wraps onto an id
                             "79\t1\n"                     // one TAB: skipped
                             "7a\t1\tF3\n7a\t1 \tF4\n"     // the later row wins; "1 " is off
                             "ffff\t1\tF1\n",              // unknown id: dropped
                             &error));
  // A switch other than exactly "1" means off, but the row still counts and its shortcut is
  // stored.
  EXPECT_FALSE(library.entries[0].active);
  EXPECT_EQ(library.entries[0].shortcut, "F2");
  EXPECT_TRUE(library.entries[1].active);
  EXPECT_EQ(library.entries[1].shortcut, "Ctrl+K");
  EXPECT_FALSE(library.entries[2].active);
  EXPECT_EQ(library.entries[2].shortcut, "F7");
  EXPECT_FALSE(library.entries[3].active);
  EXPECT_FALSE(library.entries[4].active);
  EXPECT_EQ(library.entries[4].shortcut, "");
  // The second row for 7a replaces both fields of the first, so neither the switch nor F3 remains.
  EXPECT_FALSE(library.entries[5].active);
  EXPECT_EQ(library.entries[5].shortcut, "F4");
}

TEST(LispLibraryStateTest, RefusesOtherHeadersAndChangesNothing) {
  // The first text differs from a valid one only by its CRs, since the header has to match up to
  // its LF. Empty text is refused as well, unlike a file that does not exist.
  for (const char* text : {"KALVENOR_LISP_STATE_V1\r\nb77c79096f14ce5d\t1\tF5\r\n",
                           "KALVENOR_LISP_STATE_V2\nb77c79096f14ce5d\t1\tF5\n", ""}) {
    LispLibrary library = twoScripts();
    std::string error;
    EXPECT_FALSE(library.applyStateText(text, &error));
    EXPECT_EQ(error, "unsupported LISP state file");
    EXPECT_FALSE(library.entries[0].active);
  }
}

TEST(LispLibraryStateTest, MissingFileIsAFirstRun) {
  test::TempDir temp;
  LispLibrary library = twoScripts();
  std::string error = "stale";
  // With no file there is nothing to apply, so this is a success with the error cleared.
  EXPECT_TRUE(library.loadState(temp / "missing.state", &error));
  EXPECT_TRUE(error.empty());
}

TEST(LispLibraryStateTest, AFileOfOneMebibyteIsReadAndOneByteMoreIsRefused) {
  test::TempDir temp;
  const std::string row = "b77c79096f14ce5d\t1\tF5\n";
  const std::string header = "KALVENOR_LISP_STATE_V1\n";
  // Header, row and padding add up to exactly the limit, and one more newline passes it. The valid
  // row comes first, so a loader that cut off the excess would wrongly switch the script on.
  const std::string padding(kMaxLispStateFileBytes - header.size() - row.size(), '\n');
  for (const bool over : {false, true}) {
    SCOPED_TRACE(over);
    const std::filesystem::path path = temp / (over ? "over.state" : "limit.state");
    writeFileBytes(path, header + row + padding + (over ? "\n" : ""));
    LispLibrary library = twoScripts();
    std::string error;
    EXPECT_EQ(library.loadState(path, &error), !over);
    EXPECT_EQ(library.entries[0].active, !over);
    // An oversized file gives the same message as a wrong header.
    EXPECT_EQ(error, over ? "unsupported LISP state file" : "");
  }
}

TEST(LispLibraryStateTest, FolderAtTheTargetFailsTheCommitAndLeavesNoStage) {
  test::TempDir temp;
  const std::filesystem::path target = temp / "lisp_registry.state";
  // A folder takes the target's name, and its child keeps it from being empty, so the staged file
  // cannot replace it.
  std::filesystem::create_directories(target / "inside");
  std::string error;
  EXPECT_FALSE(twoScripts().saveState(target, &error));
  EXPECT_TRUE(error.starts_with("cannot commit LISP state: ")) << error;
  // The one remaining entry is the folder itself; a forgotten stage would make it two.
  EXPECT_EQ(folderEntries(temp.path()), 1u);
  EXPECT_TRUE(std::filesystem::is_directory(target / "inside"));
}

TEST(LispLibraryStateTest, ShortcutLookupFindsTheFirstActiveEntry) {
  LispLibrary library = twoScripts();
  // Both scripts claim F5 but only the second is on, so the lookup has to pass over the first and
  // not stop at its matching key.
  library.entries[0].shortcut = "F5";
  library.entries[1].shortcut = "F5";
  library.entries[1].active = true;
  ASSERT_NE(library.findActiveByShortcut("F5"), nullptr);
  EXPECT_EQ(library.findActiveByShortcut("F5")->id, 0x2au);
  EXPECT_EQ(library.findActiveByShortcut(""), nullptr);
  // Shortcuts are compared with their case, unlike command names.
  EXPECT_EQ(library.findActiveByShortcut("f5"), nullptr);
  EXPECT_TRUE(library.setActive(0x2a, false));
  EXPECT_EQ(library.findActiveByShortcut("F5"), nullptr);
  // The result tells whether the switch was applied, and 0x99 names no entry.
  EXPECT_FALSE(library.setActive(0x99, true));
}

}  // namespace
}  // namespace kv
