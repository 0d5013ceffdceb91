/*
 * Checks where SHX fonts are cached and which folders are searched for them. The cache root
 * follows from environment variables, and the list of external folders is a text file beside that
 * root, so tests that read or save the list first point the root into a temporary folder. Saved
 * folders come back through externalFontFolders and take their place in defaultFontSearchRoots
 * together with folders from scan variables and vendor trees. The list is remembered between calls
 * until the cache root moves, so a changed file alone does not change the answer. The last tests
 * cover the folders around a drawing.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"
#include "tests/text/shx/shx_test_files.h"
#include "text/shx/external_font_folders.h"
#include "text/shx/font_cache_root.h"
#include "text/shx/font_search_roots.h"

namespace kv::shx {
namespace {

using Paths = std::vector<std::filesystem::path>;
namespace fs = std::filesystem;

fs::path makeFolder(const fs::path& path) {
  fs::create_directories(path);
  return path;
}

TEST(FontCacheRoot, FollowsTheVariablesInOrder) {
  kv::test::TempDir dir;
  const fs::path data = dir / "data";
  // The name holds a two-byte UTF-8 letter and a space, and both must come through the variable
  // unchanged.
  const std::string accented = (dir / "caf\xC3\xA9 cache").string();
  {
    kv::test::ScopedVariable root("KALVENOR_SHX_CACHE_ROOT", accented.c_str());
    EXPECT_EQ(fontCacheRoot(), fs::path(accented));
    // The list file lies beside the cache folder, in its parent, and not inside it.
    EXPECT_EQ(externalFoldersFile(), dir.path() / "external_shx_folders.txt");
  }
  // An empty variable counts as unset, so the choice falls through to the data folder even though
  // this one exists.
  kv::test::ScopedVariable emptyRoot("KALVENOR_SHX_CACHE_ROOT", "");
  kv::test::ScopedVariable dataHome("XDG_DATA_HOME", data.c_str());
  kv::test::ScopedVariable home("HOME", (dir / "home").c_str());
  EXPECT_EQ(fontCacheRoot(), data / "kalvenor" / "shx_cache");
  EXPECT_EQ(externalFoldersFile(), data / "kalvenor" / "external_shx_folders.txt");
  {
    kv::test::ScopedVariable noDataHome("XDG_DATA_HOME", nullptr);
    // Without XDG_DATA_HOME the usual .local/share below the home folder is taken.
    EXPECT_EQ(fontCacheRoot(), dir / "home" / ".local" / "share" / "kalvenor" / "shx_cache");
  }
  EXPECT_FALSE(fs::exists(data)) << "the root is not created";
}

TEST(FontCacheRoot, FallsBackToAPrivateFolderInTheTemporaryFolder) {
  kv::test::TempDir dir;
  kv::test::ScopedVariable root("KALVENOR_SHX_CACHE_ROOT", nullptr);
  kv::test::ScopedVariable dataHome("XDG_DATA_HOME", nullptr);
  kv::test::ScopedVariable home("HOME", nullptr);
  kv::test::ScopedVariable temporary("TMPDIR", dir.path().c_str());
  // The effective user's number is part of the name, so users who share a temporary folder get
  // separate caches.
  const fs::path privateFolder = dir / ("kalvenor-shx-cache-" + std::to_string(::geteuid()));
  // Unlike the roots above, this folder is created by the call, which is why its mode can be
  // checked next.
  EXPECT_EQ(fontCacheRoot(), privateFolder / "shx_cache");
  EXPECT_EQ(externalFoldersFile(), privateFolder / "external_shx_folders.txt");
  struct stat info {};
  // lstat looks at the entry itself, so a link to some other folder would not pass for the private
  // one.
  ASSERT_EQ(::lstat(privateFolder.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  // A folder of that name that others may write into (or that another user owns) is never used.
  ::chmod(privateFolder.c_str(), 0777);
  // An empty path means that there is no usable root, and the list file then has no path either.
  // Callers must handle both.
  EXPECT_TRUE(fontCacheRoot().empty());
  EXPECT_TRUE(externalFoldersFile().empty());
}

class ExternalFolders : public ::testing::Test {
 protected:
  ExternalFolders() : root_("KALVENOR_SHX_CACHE_ROOT", (dir_ / "cache" / "shx_cache").c_str()) {}
  fs::path listFile() const { return dir_ / "cache" / "external_shx_folders.txt"; }

  // Must stay declared before root_, whose initialiser builds its value from this folder; members
  // are initialised in the order of declaration.
  kv::test::TempDir dir_;
  kv::test::ScopedVariable root_;
};

TEST_F(ExternalFolders, ReadingSkipsBadLinesAndStopsAtSixteen) {
  std::string text;
  Paths expected;
  for (int i = 0; i < 20; ++i) {
    const fs::path folder = makeFolder(dir_ / ("f" + std::to_string(i)));
    // Twenty valid folders are listed, and the first 16 are kept in their order. The other four
    // are dropped without making the reading fail.
    if (i < 16) expected.push_back(folder);
    text += folder.string() + "\n";
  }
  EXPECT_EQ(readExternalFoldersText(text), expected);

  const fs::path good = makeFolder(dir_ / "good");
  fs::create_directory_symlink(good, dir_ / "link");
  // Each entry is refused for a reason of its own, in this order: too long, relative, a bare
  // drive, a zero byte inside, a link, a missing folder and an empty line. The zero byte is added
  // as a std::string because a C string literal would end at it.
  const std::string skipped[] = {
      "/" + std::string(4096, 'a'),  // 4097 bytes
      "relative/folder",
      "C:",
      (dir_ / "good").string() + std::string(1, '\0') + "x",
      (dir_ / "link").string(),
      (dir_ / "missing").string(),
      "",
  };
  std::string lines;
  for (const std::string& line : skipped)
    lines += line + "\n";
  // The valid folder comes last, so finding it shows that bad lines do not end the reading. The
  // second spelling, with "/." at its end, normalises to the same folder and is listed once.
  lines += good.string() + "\n" + good.string() + "/.\n";
  EXPECT_EQ(readExternalFoldersText(lines), Paths{good});

  // The carriage return must go before the folder is looked up, or it would count as part of the
  // name.
  std::string crlf = good.string() + "\r\n" + (dir_ / "f1").string() + "\r\n";
  EXPECT_EQ(readExternalFoldersText(crlf), (Paths{good, dir_ / "f1"}));
}

TEST_F(ExternalFolders, SavingValidatesNormalisesAndInstalls) {
  const fs::path a = makeFolder(dir_ / "a");
  const fs::path b = makeFolder(dir_ / "b");
  // Read first because the counter belongs to the whole process and other tests raise it too; only
  // the difference of one has a meaning.
  const std::uint64_t before = fontStoreGeneration.load();
  std::string error;
  ASSERT_TRUE(saveExternalFontFolders({a, fs::path(a.string() + "/."), b}, &error)) << error;
  // The file holds normalised paths, one to a line, with the second spelling of the first folder
  // already dropped.
  EXPECT_EQ(test::readText(listFile()), a.string() + "\n" + b.string() + "\n");
  EXPECT_EQ(externalFontFolders(), (Paths{a, b}));
  EXPECT_EQ(fontStoreGeneration.load(), before + 1);

  struct Case {
    const char* name;
    Paths folders;
    const char* message;
  };
  fs::create_directory_symlink(a, dir_ / "link");
  // All 17 entries are the same folder, so the refusal shows that the count is checked before
  // duplicates are merged; merged first, they would be just one.
  Paths seventeen(17, a);
  const Case failures[] = {
      {"seventeen", seventeen, "At most 16 external font folders are supported"},
      {"empty path", {fs::path()}, "External font folder is missing, inaccessible, or a symlink"},
      {"missing", {dir_ / "nope"}, "External font folder is missing, inaccessible, or a symlink"},
      {"link", {dir_ / "link"}, "External font folder is missing, inaccessible, or a symlink"},
  };
  for (const Case& c : failures) {
    SCOPED_TRACE(c.name);
    std::string message;
    EXPECT_FALSE(saveExternalFontFolders(c.folders, &message));
    EXPECT_EQ(message, c.message);
    // A refused list changes nothing: the folders saved earlier stay in force after each failure.
    EXPECT_EQ(externalFontFolders(), (Paths{a, b}));
  }

  // An empty list is a valid choice. It writes an empty file and clears the folders.
  ASSERT_TRUE(saveExternalFontFolders({}, &error));
  EXPECT_EQ(test::readText(listFile()), "");
  EXPECT_TRUE(externalFontFolders().empty());
}

TEST_F(ExternalFolders, AFailedPublicationKeepsTheInstalledListAndLeavesNoStagingFile) {
  const fs::path a = makeFolder(dir_ / "a");
  // The error pointer may be null.
  ASSERT_TRUE(saveExternalFontFolders({a}, nullptr));
  fs::remove(listFile());
  fs::create_directory(listFile());  // nothing can be renamed onto a folder
  std::string error;
  EXPECT_FALSE(saveExternalFontFolders({makeFolder(dir_ / "b")}, &error));
  EXPECT_EQ(error, "Cannot publish external font folder configuration");
  // The remembered list still holds the first folder, although its file was removed: the new list
  // is taken over only once it has been published.
  EXPECT_EQ(externalFontFolders(), Paths{a});
  // The new list is written under a temporary name with ".new-" in it, which must be gone after
  // the failure as well.
  for (const auto& entry : fs::directory_iterator(listFile().parent_path()))
    EXPECT_EQ(entry.path().filename().string().find(".new-"), std::string::npos);
}

TEST_F(ExternalFolders, TheListFileIsReadOnceUntilTheCacheRootMoves) {
  const fs::path a = makeFolder(dir_ / "a");
  test::writeText(listFile(), a.string() + "\n");
  EXPECT_EQ(externalFontFolders(), Paths{a});
  // The file changes behind the program's back, and the remembered list still answers.
  test::writeText(listFile(), "");
  EXPECT_EQ(externalFontFolders(), Paths{a});

  const fs::path b = makeFolder(dir_ / "b");
  test::writeText(dir_ / "other" / "external_shx_folders.txt", b.string() + "\n");
  {
    kv::test::ScopedVariable otherRoot("KALVENOR_SHX_CACHE_ROOT",
                                       (dir_ / "other" / "shx_cache").c_str());
    // Another cache root means another list file, so the remembered list no longer applies and the
    // new file is read.
    EXPECT_EQ(externalFontFolders(), Paths{b});
  }
  EXPECT_TRUE(externalFontFolders().empty()) << "back at the first list file, read again";
}

TEST(FontSearchRoots, ScanRootVariablesSplitAtSemicolonsAndLoseQuotes) {
  kv::test::TempDir dir;
  kv::test::ScopedVariable root("KALVENOR_SHX_CACHE_ROOT", (dir / "cache" / "shx_cache").c_str());
  const fs::path a = makeFolder(dir / "a");
  const fs::path b = makeFolder(dir / "b");
  const fs::path c = makeFolder(dir / "c");
  // The parts are a quoted folder, an empty part, a plain folder and a lone quote. Once the quotes
  // are gone, the first and the third name a folder and the other two are empty and skipped.
  const std::string scan = "\"" + a.string() + "\";;" + b.string() + ";\"";
  kv::test::ScopedVariable scanRoot("KALVENOR_SHX_SCAN_ROOT", scan.c_str());
  kv::test::ScopedVariable acad("ACAD", (c.string() + ";" + a.string()).c_str());
  const Paths roots = defaultFontSearchRoots();
  // The folders of the scan variable come before those of ACAD, and the first folder, named in
  // both, keeps its earlier place.
  EXPECT_EQ(roots, (Paths{a, b, c}));
}

TEST(FontSearchRoots, VendorFontFoldersAreFoundFiveLevelsDownButNotSix) {
  kv::test::TempDir dir;
  kv::test::ScopedVariable root("KALVENOR_SHX_CACHE_ROOT", (dir / "cache" / "shx_cache").c_str());
  const fs::path programs = makeFolder(dir / "programs");
  kv::test::ScopedVariable programFiles("ProgramFiles", programs.c_str());
  // Fonts is the fifth level below the vendor folder here, while the fonts folder on the next line
  // is the sixth and stays out of reach.
  makeFolder(programs / "Autodesk" / "1" / "2" / "3" / "4" / "Fonts");
  makeFolder(programs / "GStar" / "1" / "2" / "3" / "4" / "5" / "fonts");
  // A folder named support counts as a font folder as well, while the next line's fonts folder is
  // left out because its parent is not a vendor's.
  makeFolder(programs / "Shares" / "support");
  makeFolder(programs / "Other" / "fonts");
  makeFolder(programs / "Autodesk" / "x" / "fonts" / "shx");  // inside a font folder: not entered

  const Paths roots = defaultFontSearchRoots();
  std::vector<std::string> found;
  for (const fs::path& p : roots)
    found.push_back(p.lexically_relative(programs).string());
  // Sorted because the order in which a directory is listed is not fixed.
  std::sort(found.begin(), found.end());
  EXPECT_EQ(found, (std::vector<std::string>{"Autodesk/1/2/3/4/Fonts", "Autodesk/x/fonts",
                                             "Shares/support"}));
}

TEST(FontSearchRoots, AnExternalFolderAlsoFoundAsAVendorFolderComesOnceAtItsPlace) {
  kv::test::TempDir dir;
  kv::test::ScopedVariable root("KALVENOR_SHX_CACHE_ROOT", (dir / "cache" / "shx_cache").c_str());
  const fs::path programs = makeFolder(dir / "programs");
  const fs::path fonts = makeFolder(programs / "ZWCAD" / "fonts");
  const fs::path other = makeFolder(dir / "other");
  kv::test::ScopedVariable programFiles("ProgramFiles", programs.c_str());
  // The same folder is now reachable in three ways: as a scan root, below a vendor folder and
  // through the saved list.
  kv::test::ScopedVariable scanRoot("KALVENOR_SHX_SCAN_ROOT", fonts.c_str());
  ASSERT_TRUE(saveExternalFontFolders({other, fonts}, nullptr));
  // The saved list sets the order, so the shared folder stays second, behind the other one, and is
  // not added again.
  EXPECT_EQ(defaultFontSearchRoots(), (Paths{other, fonts}));
}

TEST(VendorFolderName, MatchesAnyVendorWordAnywhere) {
  // A version or other text after the vendor's word does not prevent the match.
  for (const char* name : {"Autodesk", "BricsCAD V23", "Shares", "progeCAD 2024", "NANOSOFT"})
    EXPECT_TRUE(isVendorFolderName(name)) << name;
  for (const char* name : {"Adobe", "fonts", "Mozilla"})
    EXPECT_FALSE(isVendorFolderName(name));
}

TEST(DrawingFontFolders, ListTheDrawingsFolderAndFontFoldersBesideIt) {
  kv::test::TempDir dir;
  const fs::path project = makeFolder(dir / "project");
  const fs::path drawings = makeFolder(project / "drawings");
  // The two names differ only in case and are both expected, so this test needs a case-sensitive
  // file system.
  makeFolder(drawings / "Fonts");
  makeFolder(drawings / "fonts");
  makeFolder(project / "support");
  makeFolder(project / "SHX");
  fs::create_directory_symlink(project / "SHX", drawings / "shx");  // a link is not a folder here
  // The drawing's own folder comes first, then the font folders inside it, then those beside it in
  // the parent. The link in the drawing's folder is missing, while its target is listed under its
  // own path.
  const Paths expected{drawings, drawings / "Fonts", drawings / "fonts", project / "SHX",
                       project / "support"};
  EXPECT_EQ(drawingFontFolders(drawings / "a.dwg"), expected);
  // A bare file name has no folder part and gives nothing; the current folder is not used in its
  // place.
  EXPECT_TRUE(drawingFontFolders("a.dwg").empty());
  const Paths imports = fontImportFolders(drawings / "a.dwg");
  // Must be an ASSERT: std::equal with three iterators reads as many elements as expected has and
  // would run past the end of a shorter list.
  ASSERT_GE(imports.size(), expected.size());
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), imports.begin()));
}

}  // namespace
}  // namespace kv::shx
