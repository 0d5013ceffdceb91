// Project path rules: links on a path, files inside a root, finding the root, metadata above.
#include "kalvgit/project_paths.h"

#include <gtest/gtest.h>

#include "kalvgit/repository.h"
#include "tests/kalvgit/test_files.h"
#include "tests/support/temp_dir.h"

namespace kv::kalvgit {
namespace {

namespace fs = std::filesystem;
using test::writeFile;

// Each function gives its refusing answer for an empty path and none of them throws, so callers
// need no check of their own beforehand.
TEST(ProjectPaths, EmptyPathIsUnsafeAndBelongsNowhere) {
  kv::test::TempDir dir;
  EXPECT_TRUE(isUnsafePath(""));
  EXPECT_FALSE(isInsideRoot(dir.path(), ""));
  EXPECT_EQ(findRepositoryRoot(""), std::nullopt);
  EXPECT_FALSE(hasAncestorMetadataFolder(""));
}

TEST(ProjectPaths, LinksOnThePathMakeItUnsafe) {
  kv::test::TempDir dir;
  ASSERT_TRUE(initRepository(dir.path()).ok);
  writeFile(dir / "real/a.dwg", "x");
  fs::create_symlink(dir / "real", dir / "linked");
  EXPECT_FALSE(isUnsafePath(dir / "real/a.dwg"));
  // A file that does not exist yet is not unsafe in itself; what counts is whether a link lies on
  // the path.
  EXPECT_FALSE(isUnsafePath(dir / "real/not-yet.dwg"));
  // Here the link is a folder in the middle of the path. The file behind it is the same one
  // accepted above, so only the way to it differs.
  EXPECT_TRUE(isUnsafePath(dir / "linked/a.dwg"));
  EXPECT_FALSE(isInsideRoot(dir.path(), dir / "linked/a.dwg"));
  // The repository marker does lie above this path, but the search refuses a start that passes
  // through a link.
  EXPECT_EQ(findRepositoryRoot(dir / "linked/a.dwg"), std::nullopt);
  fs::create_symlink(dir / "real/a.dwg", dir / "real/b.dwg");
  // The last element is checked as well, not only the folders before it.
  EXPECT_TRUE(isUnsafePath(dir / "real/b.dwg"));
}

TEST(ProjectPaths, InsideRootNeedsATrackedFileBelowTheRoot) {
  kv::test::TempDir dir;
  writeFile(dir / "project/plans/a.dwg", "x");
  writeFile(dir / "project/plans/a.pdf", "x");
  writeFile(dir / "project/styles/s.ctb", "x");
  writeFile(dir / "elsewhere/b.dwg", "x");
  const fs::path root = dir / "project";
  EXPECT_TRUE(isRegularFileInsideRoot(root, root / "plans/a.dwg"));
  EXPECT_TRUE(isInsideRoot(root, root / "styles/s.ctb"));
  EXPECT_FALSE(isInsideRoot(root, root / "plans/a.pdf"));
  EXPECT_FALSE(isInsideRoot(root, dir / "elsewhere/b.dwg"));
  // As text this path starts with the root, but resolving ".." leads to the neighbouring folder,
  // so a plain comparison of prefixes would wrongly accept it.
  EXPECT_FALSE(isInsideRoot(root, root / "../elsewhere/b.dwg"));
  // A root that does not exist contains nothing, not even an existing drawing of another root.
  EXPECT_FALSE(isInsideRoot(dir / "missing", root / "plans/a.dwg"));

  // A drawing not saved yet lies inside the root but is not a regular file there.
  EXPECT_TRUE(isInsideRoot(root, root / "plans/new.dwg"));
  EXPECT_FALSE(isRegularFileInsideRoot(root, root / "plans/new.dwg"));

  // The "." is resolved away, so one file has one relative path however it was spelled.
  EXPECT_EQ(relativeProjectPath(root, root / "plans/./a.dwg"), "plans/a.dwg");
  EXPECT_EQ(relativeProjectPath(root, dir / "elsewhere/b.dwg"), std::nullopt);
  EXPECT_TRUE(checkActiveDrawing(root, root / "plans/a.dwg").ok);
  EXPECT_EQ(checkActiveDrawing(root, dir / "elsewhere/b.dwg").message,
            "Active saved drawing is outside the KalvGit project; open a project drawing or run "
            "GITINIT to switch repositories");
}

TEST(ProjectPaths, FindsTheNearestValidRepository) {
  kv::test::TempDir dir;
  const fs::path root = dir / "project";
  fs::create_directories(root);
  ASSERT_TRUE(initRepository(root).ok);
  writeFile(root / "a/b/plan.dwg", "x");
  // The search climbs from a/b through a to the project. The result is a canonical path, so the
  // expected value has to be made canonical too, in case the temporary folder is itself reached
  // through a link.
  EXPECT_EQ(findRepositoryRoot(root / "a/b/plan.dwg"), fs::weakly_canonical(root));
  // The search needs an existing tracked file to start from: the missing drawing here and the text
  // file below find nothing, though both lie inside the project.
  EXPECT_EQ(findRepositoryRoot(root / "a/b/missing.dwg"), std::nullopt);
  writeFile(root / "a/b/notes.txt", "x");
  EXPECT_EQ(findRepositoryRoot(root / "a/b/notes.txt"), std::nullopt);

  // Metadata without a marker directly above stops the search, though a project lies higher.
  fs::create_directories(root / "a/.kalvgit");
  EXPECT_EQ(findRepositoryRoot(root / "a/b/plan.dwg"), std::nullopt);
  // This check asks only whether a metadata folder lies above, so the one without a marker is
  // enough.
  EXPECT_TRUE(hasAncestorMetadataFolder(root / "a/b/plan.dwg"));
}

TEST(ProjectPaths, RefusesAMarkerWithTheWrongBytes) {
  kv::test::TempDir dir;
  ASSERT_TRUE(initRepository(dir.path()).ok);
  writeFile(dir / "plan.dwg", "x");
  // The marker is compared byte for byte: the first value lacks the line end, the second has a
  // carriage return before it.
  for (const char* marker : {"KALVGIT1", "KALVGIT1\r\n"}) {
    SCOPED_TRACE(marker);
    writeFile(dir / ".kalvgit/KALVGIT", marker);
    EXPECT_EQ(findRepositoryRoot(dir / "plan.dwg"), std::nullopt);
  }
}

TEST(ProjectPaths, NoMetadataAboveAPlainFolder) {
  kv::test::TempDir dir;
  writeFile(dir / "x/plan.dwg", "x");
  // Folders above the test folder belong to the machine; only ask when they hold no metadata.
  if (hasAncestorMetadataFolder(dir.path() / "probe")) GTEST_SKIP() << "metadata above /tmp";
  EXPECT_FALSE(hasAncestorMetadataFolder(dir / "x/plan.dwg"));
  fs::create_directories(dir / ".kalvgit");
  // The metadata folder is two levels above the drawing, so the search has to climb past "x",
  // which has none.
  EXPECT_TRUE(hasAncestorMetadataFolder(dir / "x/plan.dwg"));
}

}  // namespace
}  // namespace kv::kalvgit
