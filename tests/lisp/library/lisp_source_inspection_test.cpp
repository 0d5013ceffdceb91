// The library scan and source inspection: C: command names, descriptions, protected binaries,
// size and depth limits, ids and the APPLOAD acceptance test.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lisp/appload/lisp_source_acceptance.h"
#include "lisp/library/lisp_folder_scan.h"
#include "lisp/library/lisp_source_inspection.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::writeFileBytes;

// Checks how script text becomes library entries, first on strings and then on files. The extract
// functions read command names and descriptions from raw text, inspectLispSource puts the findings
// into one entry, and scanLispFolder does so for the files below one or more roots. A new scan
// rebuilds the list but carries switches over by id. validateLispSource judges a single file and
// is stricter than the scan: an empty file is listed but not accepted.
struct CommandCase {
  const char* source;
  std::vector<std::string> names;
};

TEST(LispCommandNamesTest, ReadsEveryDefunOfACommandOnce) {
  // Names are found by searching the text, not by parsing it, so a defun inside a comment counts.
  // Results are upper-cased, listed in source order and given once. Blanks, newlines and TABs may
  // surround defun, but at least one must follow it, which rules out "defunc:x" and "defun-q".
  const CommandCase cases[] = {
      {"(DEFUN C:Draw-Box (/ a) (command \"LINE\"))", {"DRAW-BOX"}},
      {"(defun c:)", {}},
      {"(defun-q c:x () 1)", {}},
      {"(defun c:foo () 1)(DEFUN C:FOO () 2)", {"FOO"}},
      {"(  defun\n\tc:Zeta()1) (defun c:alpha(/)2)", {"ZETA", "ALPHA"}},
      {"; (defun c:inComment () nil)", {"INCOMMENT"}},
      {"(defun helper () 1)", {}},
      {"(defun", {}},
      {"(defunc:x", {}},
  };
  for (const CommandCase& c : cases)
    EXPECT_EQ(extractLispCommandNames(c.source), c.names) << c.source;
}

struct DescriptionCase {
  const char* source;
  const char* description;
};

TEST(LispDescriptionTest, KeepsTheLeadingCommentLinesCleaned) {
  // Comment marks and outer blanks are stripped, a line of semicolons alone disappears and a
  // repeated line is kept once. Blank lines do not end the leading comment, but the first code
  // does, so "late comment" is left out.
  const DescriptionCase cases[] = {
      {";;;;;;;;;;;;;;;;\n;;; Draws a frame\n;;; Draws a frame\n(defun c:f () 1)", "Draws a frame"},
      {";| Draws |;\n(defun c:x () 1)", "Draws"},
      {";| First\n  second line\nthird |;\n; fourth\n", "First\nsecond line\nthird\nfourth"},
      {"; one\r\n\r\n; two\r\n(code)\n; late comment", "one\ntwo"},
      {"(setq a 1)\n; after code", ""},
      {"AutoCAD PROTECTED LISP file\n; hidden", ""},
      {"", ""},
  };
  for (const DescriptionCase& c : cases)
    EXPECT_EQ(extractLispDescription(c.source), c.description) << c.source;
}

TEST(LispDescriptionTest, StopsAtSixteenLinesAndTwoThousandBytes) {
  std::string manyLines;
  for (int i = 0; i < 20; ++i)
    manyLines += "; line " + std::to_string(i) + "\n";
  const std::string description = extractLispDescription(manyLines);
  EXPECT_EQ(std::count(description.begin(), description.end(), '\n'), 15);
  EXPECT_TRUE(description.ends_with("line 15"));

  const std::string longLine(1500, 'a');
  // The second line would bring the text to 1500 + 1 + 1501 = 3002 bytes and is dropped whole, yet
  // the later "short" still fits. The added "b" makes that line differ from the first, so size and
  // not repetition is what removes it.
  const std::string text = "; " + longLine + "\n; " + longLine + "b\n; short\n";
  EXPECT_EQ(extractLispDescription(text), longLine + "\nshort");
}

TEST(LispSourceInspectionTest, ProtectedSourceIsMarkedAndNeverParsed) {
  // One entry serves all three calls, so each inspection must overwrite what the last one left,
  // including the flag and the problem text.
  LispLibraryEntry entry;
  // The open brackets would also fail to parse. Getting the protected message shows that the
  // marker is tested first.
  inspectLispSource("AutoCAD PROTECTED LISP file\x1a\xff(((", entry);
  EXPECT_TRUE(entry.protectedLisp);
  EXPECT_FALSE(entry.parsedOk);
  EXPECT_EQ(entry.formCount, 0u);
  EXPECT_EQ(entry.problem, "AutoCAD protected LISP binary; requires an unprotected source");

  inspectLispSource("(defun c:a () 1) (setq b 2)", entry);
  EXPECT_FALSE(entry.protectedLisp);
  EXPECT_TRUE(entry.parsedOk);
  EXPECT_EQ(entry.formCount, 2u);
  EXPECT_TRUE(entry.problem.empty());

  inspectLispSource("(defun c:broken (", entry);
  EXPECT_FALSE(entry.parsedOk);
  EXPECT_FALSE(entry.problem.empty());
  // Because names come from a text search, a script that does not parse still shows which command
  // it meant to define.
  EXPECT_EQ(entry.commands, std::vector<std::string>{"BROKEN"});
}

// Gives each test its own pair of empty root folders. temp has to stay the first member, because
// members are initialised in order and both paths are built from it.
class LispFolderScanTest : public ::testing::Test {
 protected:
  test::TempDir temp;
  std::filesystem::path library = temp / "lisp_library";
  std::filesystem::path approved = temp / "approved";

  void SetUp() override {
    std::filesystem::create_directories(library);
    std::filesystem::create_directories(approved);
  }

  // Returns the first match or null; names may repeat across roots. The pointer goes into
  // lib.entries, so do not keep it across another scan.
  const LispLibraryEntry* named(const LispLibrary& lib, const std::string& name) {
    for (const LispLibraryEntry& entry : lib.entries)
      if (entry.name == name) return &entry;
    return nullptr;
  }
};

TEST_F(LispFolderScanTest, ListsLspFilesWithIdsFromTheirRelativePaths) {
  writeFileBytes(library / "box.lsp", "; Draws a box\n(defun c:box () (command \"LINE\"))");
  writeFileBytes(library / "TOOL.LSP", "(defun c:tool () 1)");
  // The suffix test ignores case but wants .lsp at the very end, so of the five files written this
  // one is left out.
  writeFileBytes(library / "tool.lsp.bak", "(defun c:old () 1)");
  writeFileBytes(library / "empty.lsp", "");
  writeFileBytes(approved / "box.lsp", "(defun c:box2 () 1)");
  LispLibrary lib;
  std::string error = "stale";
  ASSERT_TRUE(scanLispFolder(lib, {library, approved}, &error));
  EXPECT_TRUE(error.empty());
  ASSERT_EQ(lib.entries.size(), 4u);
  EXPECT_EQ(lib.entries[0].name, "TOOL.LSP");  // byte order: upper case first
  const LispLibraryEntry* box = &lib.entries[1];
  EXPECT_EQ(box->name, "box.lsp");
  EXPECT_EQ(lib.entries[2].name, "box.lsp");
  // The two box.lsp entries tie on name, so the test picks the library one by its folder and does
  // not rely on their order.
  if (box->path.parent_path() != library) box = &lib.entries[2];
  // The id is fixed as a number because saved state rows refer to scripts by id; a changed id
  // scheme would lose their switches.
  EXPECT_EQ(box->id, 0xb77c79096f14ce5dull);
  EXPECT_EQ(box->description, "Draws a box");
  EXPECT_EQ(box->commands, std::vector<std::string>{"BOX"});
  EXPECT_NE(lib.entries[1].id, lib.entries[2].id);
  // In the second root the relative path gets a prefix before it becomes an id, which keeps equal
  // file names apart. The conditional picks whichever entry is not the library's.
  EXPECT_EQ(lispScriptId("approved-appload:box.lsp"),
            (box == &lib.entries[1] ? lib.entries[2] : lib.entries[1]).id);
  const LispLibraryEntry* empty = named(lib, "empty.lsp");
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->parsedOk);
  EXPECT_EQ(empty->formCount, 0u);
  EXPECT_TRUE(empty->commands.empty());
  EXPECT_TRUE(empty->description.empty());
  EXPECT_FALSE(validateLispSource(empty->path));
}

TEST_F(LispFolderScanTest, SizeLimitIsInclusive) {
  std::string atLimit(0x400000, ' ');
  // The replacement is also 12 characters, so the size stays at 0x400000 bytes, and its final
  // semicolon turns the remaining blanks into a comment.
  atLimit.replace(0, 12, "(setq a 1)\n;");
  writeFileBytes(library / "at_limit.lsp", atLimit);
  // One byte more and the file is left out of the list, while the scan as a whole still succeeds.
  writeFileBytes(library / "over_limit.lsp", atLimit + " ");
  LispLibrary lib;
  ASSERT_TRUE(scanLispFolder(lib, {library}, nullptr));
  ASSERT_EQ(lib.entries.size(), 1u);
  EXPECT_EQ(lib.entries[0].name, "at_limit.lsp");
  EXPECT_EQ(lib.entries[0].sizeBytes, 0x400000u);
}

TEST_F(LispFolderScanTest, KeepsSwitchesThroughIdsAndSkipsLinksAndDeepFolders) {
  std::filesystem::path deep = library;
  // Each pass nests one folder deeper and puts one script there, so the first missing file shows
  // where the scan stops descending.
  for (int level = 0; level < 7; ++level) {
    deep /= "d" + std::to_string(level);
    std::filesystem::create_directories(deep);
    writeFileBytes(deep / ("level" + std::to_string(level) + ".lsp"), "(setq x 1)");
  }
  writeFileBytes(library / "kept.lsp", "(defun c:kept () 1)");
  std::filesystem::create_symlink(library / "kept.lsp", library / "linked.lsp");
  LispLibrary lib;
  ASSERT_TRUE(scanLispFolder(lib, {library}, nullptr));
  // level0.lsp lies at depth 1, level5.lsp at depth 6 (the deepest examined).
  EXPECT_NE(named(lib, "level5.lsp"), nullptr);
  EXPECT_EQ(named(lib, "level6.lsp"), nullptr);
  EXPECT_EQ(named(lib, "linked.lsp"), nullptr);
  LispLibraryEntry* kept = lib.findById(named(lib, "kept.lsp")->id);
  kept->active = true;
  kept->shortcut = "F5";
  // Nothing on disk records the switch or the key, so after this second scan they can only come
  // from the previous entries.
  ASSERT_TRUE(scanLispFolder(lib, {library}, nullptr));
  EXPECT_TRUE(named(lib, "kept.lsp")->active);
  EXPECT_EQ(named(lib, "kept.lsp")->shortcut, "F5");
}

TEST_F(LispFolderScanTest, MissingOrPlainFileRootFailsAndKeepsTheLibrary) {
  LispLibrary lib;
  // A placeholder entry shows that a failed scan leaves the old list in place.
  lib.entries.push_back({});
  std::string error;
  EXPECT_FALSE(scanLispFolder(lib, {}, &error));
  EXPECT_EQ(error, "LISP directory does not exist");
  writeFileBytes(temp / "lisp_file", "x");
  EXPECT_FALSE(scanLispFolder(lib, {temp / "lisp_file"}, &error));
  EXPECT_EQ(error, "LISP directory does not exist");
  EXPECT_EQ(lib.entries.size(), 1u);
}

TEST(LispSourceAcceptanceTest, RefusesEmptyProtectedUnreadableAndLinkedSources) {
  test::TempDir temp;
  writeFileBytes(temp / "good.lsp", "(defun c:good () 1)");
  writeFileBytes(temp / "empty.lsp", "");
  // The brackets balance here, so the refusal comes from the marker and not from a syntax error.
  writeFileBytes(temp / "protected.lsp", "AutoCAD PROTECTED LISP file (defun c:x () 1)");
  writeFileBytes(temp / "broken.lsp", "(defun c:x (");
  // The target is accepted under its own name just below, so only being a link can cause the
  // refusal.
  std::filesystem::create_symlink(temp / "good.lsp", temp / "link.lsp");
  EXPECT_TRUE(validateLispSource(temp / "good.lsp"));
  EXPECT_FALSE(validateLispSource(temp / "empty.lsp"));
  EXPECT_FALSE(validateLispSource(temp / "protected.lsp"));
  EXPECT_FALSE(validateLispSource(temp / "broken.lsp"));
  EXPECT_FALSE(validateLispSource(temp / "link.lsp"));
  EXPECT_FALSE(validateLispSource(temp / "missing.lsp"));
}

}  // namespace
}  // namespace kv
