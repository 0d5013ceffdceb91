// APPLOAD import: digest folders, refusals with their messages, copies that never replace, and
// the folders that are refused or left in place.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/hash/sha256.h"
#include "lisp/appload/appload_discovery.h"
#include "lisp/appload/appload_import.h"
#include "tests/lisp/appload/appload_test_files.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using test::readFileBytes;
using test::writeResource;

// Runs discovery on a source folder, hands the result to the import, and checks both the report's
// counters and what is really on disk. Accepted files land in a folder named by the first 32 hex
// digits of their SHA-256: fonts and linetypes under the cache, LISP sources under the target's
// "imported" folder. XDG_DATA_HOME points into the temporary folder, so the tests decide what
// counts as the user's installed fonts. The members depend on their order: every path is built
// from temp, and dataHome must exist before xdg takes its characters.
class ApploadImportTest : public ::testing::Test {
 protected:
  test::TempDir temp;
  std::filesystem::path source = temp / "source";
  std::filesystem::path cache = temp / "cache";
  std::filesystem::path lispTarget = temp / "cache" / "lisp_library";
  std::string dataHome = (temp / "data").string();
  test::ScopedVariable xdg{"XDG_DATA_HOME", dataHome.c_str()};

  // The folder depends on the bytes alone: the same content under another name gives the same
  // folder, and one changed byte gives a different one.
  std::filesystem::path digestFolder(const std::string& bytes) {
    return std::filesystem::path(sha256Hex(bytes).substr(0, 32));
  }
};

TEST_F(ApploadImportTest, CopiesUnderDigestsAndASecondImportCopiesNothing) {
  const std::string font = test::trueTypeBytes(2);
  writeResource(source / "face.ttf", font);
  writeResource(source / "dash.lin", test::kOneLinetypeLin);
  writeResource(source / "box.lsp", test::kBoxLisp);
  writeResource(source / "tool.fas", "compiled");
  const ApploadDiscovery found = discoverApploadResources({source});
  const ApploadImportReport first = importApploadResources(found, cache, lispTarget);
  EXPECT_EQ(first.fontsCopied, 1u);
  EXPECT_EQ(first.linetypesLoaded, 1u);
  EXPECT_EQ(first.lispCopied, 1u);
  // The refused file is tool.fas: discovery lists it, the import turns it down, and it does so
  // without a message.
  EXPECT_EQ(first.refused, 1u);
  EXPECT_EQ(first.alreadyPresent, 0u);
  EXPECT_TRUE(first.messages.empty());
  EXPECT_EQ(readFileBytes(cache / "fonts" / digestFolder(font) / "face.ttf"), font);
  EXPECT_EQ(readFileBytes(cache / "lin" / digestFolder(test::kOneLinetypeLin) / "dash.lin"),
            test::kOneLinetypeLin);
  EXPECT_EQ(readFileBytes(lispTarget / "imported" / digestFolder(test::kBoxLisp) / "box.lsp"),
            test::kBoxLisp);

  const ApploadImportReport second = importApploadResources(found, cache, lispTarget);
  // The three are the font, the linetype file and the LISP source; the compiled file is refused
  // again and not counted as present.
  EXPECT_EQ(second.alreadyPresent, 3u);
  EXPECT_EQ(second.fontsCopied, 1u);  // counted as copies, found already present
  EXPECT_EQ(second.refused, 1u);
  // Works from the cache folder alone, without a discovery result, and finds the one linetype file
  // copied above.
  EXPECT_EQ(importLinetypeResources(cache), 1u);
}

TEST_F(ApploadImportTest, RefusesBadSourcesWithTheirMessages) {
  // The three fail for different reasons: a form that is never closed, a protected file's header,
  // and text without a linetype. Discovery still lists them all, as it does not judge their
  // content.
  writeResource(source / "x.lsp", "(defun c:x (");
  writeResource(source / "p.lsp", "AutoCAD PROTECTED LISP file and more");
  writeResource(source / "x.lin", "no linetype here\n");
  const ApploadImportReport report =
      importApploadResources(discoverApploadResources({source}), cache, lispTarget);
  EXPECT_EQ(report.refused, 3u);
  ASSERT_EQ(report.messages.size(), 3u);
  // Messages follow discovery's path order: p.lsp, x.lin, x.lsp. The linetype message ends with a
  // reason whose wording is left open; the size check only asks that there is one.
  EXPECT_EQ(report.messages[0], "LISP unsupported or invalid: p.lsp");
  EXPECT_TRUE(report.messages[1].starts_with("LIN skipped: x.lin: ")) << report.messages[1];
  EXPECT_GT(report.messages[1].size(), std::string("LIN skipped: x.lin: ").size());
  EXPECT_EQ(report.messages[2], "LISP unsupported or invalid: x.lsp");
  // Refused sources leave nothing behind, not even the folder that would have held them.
  EXPECT_FALSE(std::filesystem::exists(lispTarget / "imported"));
}

TEST_F(ApploadImportTest, NeverReplacesAnotherFileOrAStalePartial) {
  writeResource(source / "x.lin", test::kOneLinetypeLin);
  // The added line changes the bytes, so y.lin gets its own digest folder and the two obstacles
  // below cannot affect each other.
  writeResource(source / "y.lin", std::string(test::kOneLinetypeLin) + ";\n");
  // The final name is already held by a file with other bytes, so this cannot count as already
  // present and must not be overwritten.
  const std::filesystem::path taken = cache / "lin" / digestFolder(test::kOneLinetypeLin) / "x.lin";
  writeResource(taken, "someone else's file");
  // Here the final name is free but the name with ".partial" is taken. The import must neither
  // reuse nor remove that file, and so y.lin must not appear.
  const std::filesystem::path stale =
      cache / "lin" / digestFolder(std::string(test::kOneLinetypeLin) + ";\n") / "y.lin.partial";
  writeResource(stale, "half");
  const ApploadImportReport report =
      importApploadResources(discoverApploadResources({source}), cache, lispTarget);
  EXPECT_EQ(report.refused, 2u);
  ASSERT_EQ(report.messages.size(), 2u);
  EXPECT_EQ(report.messages[0], "Copy failed: x.lin");
  EXPECT_EQ(report.messages[1], "Copy failed: y.lin");
  EXPECT_EQ(readFileBytes(taken), "someone else's file");
  EXPECT_EQ(readFileBytes(stale), "half");
  EXPECT_FALSE(std::filesystem::exists(stale.parent_path() / "y.lin"));
}

TEST_F(ApploadImportTest, LeavesSystemFontsInPlace) {
  // This is the fonts folder under the data home set by the fixture, so the font is counted as in
  // place and no fonts folder is made in the cache.
  const std::filesystem::path systemFont = temp / "data" / "fonts" / "installed.ttf";
  writeResource(systemFont, test::trueTypeBytes(3));
  const ApploadImportReport report =
      importApploadResources(discoverApploadResources({temp / "data"}), cache, lispTarget);
  EXPECT_EQ(report.systemFontsInPlace, 1u);
  EXPECT_EQ(report.fontsCopied, 0u);
  EXPECT_FALSE(std::filesystem::exists(cache / "fonts"));
}

TEST_F(ApploadImportTest, RefusesALinkedCacheRootWhole) {
  writeResource(source / "face.ttf", test::trueTypeBytes(2));
  std::filesystem::create_directories(temp / "real_cache");
  std::filesystem::create_symlink(temp / "real_cache", temp / "linked_cache");
  const ApploadDiscovery found = discoverApploadResources({source});
  // Both destinations lie behind the link, so the whole run ends with one message, and the folder
  // the link points to stays empty.
  const ApploadImportReport report =
      importApploadResources(found, temp / "linked_cache", temp / "linked_cache" / "lisp_library");
  ASSERT_EQ(report.messages.size(), 1u);
  EXPECT_EQ(report.messages[0], "Symlinked resource cache / LISP folder rejected");
  EXPECT_EQ(report.refused, 1u);
  EXPECT_TRUE(std::filesystem::is_empty(temp / "real_cache"));
}

TEST_F(ApploadImportTest, CopyRefusesALinkOnTheWay) {
  writeResource(source / "face.ttf", test::trueTypeBytes(2));
  std::filesystem::create_directories(temp / "elsewhere");
  std::filesystem::create_directories(cache);
  // The cache root itself is a real folder this time; the link sits one level lower. A check of
  // the root alone would let the font through to the folder outside.
  std::filesystem::create_symlink(temp / "elsewhere", cache / "fonts");
  const ApploadImportReport report =
      importApploadResources(discoverApploadResources({source}), cache, lispTarget);
  EXPECT_EQ(report.refused, 1u);
  EXPECT_TRUE(std::filesystem::is_empty(temp / "elsewhere"));
}

TEST(ApploadFolderTestsTest, InsideAndLinkAncestorTests) {
  test::TempDir temp;
  std::filesystem::create_directories(temp / "a" / "b");
  std::filesystem::create_symlink(temp / "a", temp / "link");
  // Being inside is strict, so a folder is not inside itself. The path through ".." starts with
  // the folder's own path but leads out of it, so comparing the beginnings alone would be wrong.
  // The files named here do not exist and need not.
  EXPECT_TRUE(isStrictlyInsideFolder(temp / "a" / "b" / "f.ttf", temp / "a"));
  EXPECT_FALSE(isStrictlyInsideFolder(temp / "a", temp / "a"));
  EXPECT_FALSE(isStrictlyInsideFolder(temp / "a" / ".." / "f.ttf", temp / "a"));
  EXPECT_FALSE(isStrictlyInsideFolder(temp / "other" / "f.ttf", temp / "a"));
  // The path itself counts as well as the folders above it: the link alone is enough, and so is
  // the real folder b when it is reached through the link. The same b by its direct path is
  // accepted.
  EXPECT_TRUE(hasSymlinkAncestor(temp / "link" / "b"));
  EXPECT_TRUE(hasSymlinkAncestor(temp / "link"));
  EXPECT_FALSE(hasSymlinkAncestor(temp / "a" / "b"));
}

}  // namespace
}  // namespace kv
