// Snapshot export: destination rules, cancellation, a target that appears meanwhile, verified
// copies, and the shared path and staging helpers.
#include "kalvgit/snapshot_export.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/hash/sha256.h"
#include "kalvgit/commit_project.h"
#include "kalvgit/repository.h"
#include "tests/kalvgit/test_files.h"
#include "tests/support/temp_dir.h"

namespace kv::kalvgit {
namespace {

namespace fs = std::filesystem;
using test::countEntriesContaining;
using test::readFile;
using test::writeFile;

// Sets up a repository with one commit of two files, one of them in nested folders, and a separate
// temporary folder for the exports. The project lies one level below its own temporary folder, so
// tests can also aim at the folder above it and look there for leftovers.
class SnapshotExportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder must exist first, since initRepository accepts only an existing one.
    fs::create_directory(root());
    ASSERT_TRUE(initRepository(root()).ok);
    writeFile(root() / "a.dwg", "first");
    writeFile(root() / "plans/deep/b.dxf", "second");
    ASSERT_TRUE(commitProject(root(), "m", true, &commit_).ok);
  }
  fs::path root() const { return project_ / "project"; }
  fs::path outside() const { return outside_.path(); }

  kv::test::TempDir project_;
  kv::test::TempDir outside_;
  Commit commit_;
};

TEST_F(SnapshotExportTest, WritesEveryFileVerifiedAndRecreatesSubfolders) {
  const fs::path target = outside() / "out";
  // The empty braces pass a callback that holds no function, so the export runs without asking
  // anyone.
  const Status status = exportSnapshot(root(), commit_.id, target, {});
  ASSERT_TRUE(status.ok) << status.message;
  // The exported files are hashed again and compared with the digests in the commit, independently
  // of the export's own checks.
  for (const CommitFile& file : commit_.files)
    EXPECT_EQ(sha256FileHex(target / file.path), file.sha256) << file.path;
  EXPECT_EQ(readFile(target / "plans/deep/b.dxf"), "second");
  // Files are first gathered in a staging folder beside the target, and nothing of it may remain
  // after success.
  EXPECT_EQ(countEntriesContaining(outside(), ".stage-"), 0);
}

TEST_F(SnapshotExportTest, ACommitWithoutFilesGivesAnEmptyFolder) {
  kv::test::TempDir empty;
  ASSERT_TRUE(initRepository(empty.path()).ok);
  Commit none;
  ASSERT_TRUE(commitProject(empty.path(), "empty", true, &none).ok);
  ASSERT_TRUE(exportSnapshot(empty.path(), none.id, outside() / "e", {}).ok);
  // The folder is created even though no file needs it, so a successful export can be told from
  // one that did not run.
  EXPECT_TRUE(fs::is_directory(outside() / "e"));
  EXPECT_TRUE(fs::is_empty(outside() / "e"));
}

TEST_F(SnapshotExportTest, RefusesDestinationsThatExistOverlapOrHaveNoParent) {
  fs::create_directory(outside() / "taken");
  struct Case {
    fs::path destination;
    const char* failure;
  };
  // Paths are compared after ".." is resolved: "plans/../again" ends up inside the project, and
  // "gone/../.." ends up at the folder around it. A trailing slash leaves no final name, so it
  // gets the same message as an empty path.
  const Case cases[] = {
      {outside() / "taken", "Output folder already exists or is unsafe"},
      {root() / "inside", "Output folder overlaps live repository"},
      {root() / "plans" / ".." / "again", "Output folder overlaps live repository"},
      {root().parent_path(), "Output folder already exists or is unsafe"},
      // A new name that resolves to the folder above the project would contain it.
      {root() / "gone" / ".." / "..", "Output folder overlaps live repository"},
      {outside() / "missing" / "out", "Output parent directory missing"},
      {fs::path(outside().native() + "/new/"), "Choose a new output folder"},
      {fs::path(), "Choose a new output folder"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.destination.native());
    EXPECT_EQ(exportSnapshot(root(), commit_.id, c.destination, {}).message, c.failure);
  }
  // The id is well formed but belongs to no commit, so the lookup fails and not the check of its
  // form.
  EXPECT_EQ(exportSnapshot(root(), std::string(64, 'a'), outside() / "x", {}).message,
            "Snapshot commit missing or invalid");
  EXPECT_FALSE(fs::exists(root() / "inside"));
  // The refused destinations inside and around the project must not leave a staging folder there
  // either.
  EXPECT_EQ(countEntriesContaining(project_.path(), ".stage-"), 0);
}

TEST_F(SnapshotExportTest, CancellingAfterTheFirstFileLeavesNothing) {
  int asked = 0;
  // Asked before the export, then before and after each file: the third answer ends file one.
  const CancelCallback cancel = [&asked] { return ++asked >= 3; };
  const fs::path target = outside() / "out";
  EXPECT_EQ(exportSnapshot(root(), commit_.id, target, cancel).message,
            "Snapshot export cancelled");
  // Exactly three questions show that the export stops at the first yes and does not ask again
  // while cleaning up.
  EXPECT_EQ(asked, 3);
  EXPECT_FALSE(fs::exists(target));
  EXPECT_EQ(countEntriesContaining(outside(), ".stage-"), 0);
}

TEST_F(SnapshotExportTest, AFolderCreatedMeanwhileIsLeftAlone) {
  const fs::path target = outside() / "out";
  int asked = 0;
  // The first question comes before the destination checks; the second, before the first file.
  const CancelCallback makeTarget = [&target, &asked] {
    // On the second question the target has already passed as free, so the export can notice the
    // new folder only when it puts its result in place. Returning false lets it get that far.
    if (++asked == 2) writeFile(target / "theirs.txt", "keep");
    return false;
  };
  EXPECT_EQ(exportSnapshot(root(), commit_.id, target, makeTarget).message,
            "Output folder appeared during export");
  EXPECT_EQ(readFile(target / "theirs.txt"), "keep");
  // The export neither merges into the foreign folder nor replaces it.
  EXPECT_FALSE(fs::exists(target / "a.dwg"));
  EXPECT_EQ(countEntriesContaining(outside(), ".stage-"), 0);
}

TEST_F(SnapshotExportTest, ADamagedBlobStopsTheExportAndLeavesNothing) {
  const CommitFile& a = commit_.files[0];
  // Built by hand from the store's layout: a subfolder named after the first two digits, then the
  // full digest.
  const fs::path blob = root() / ".kalvgit/objects" / a.sha256.substr(0, 2) / a.sha256;
  struct Case {
    const char* name;
    std::function<void()> damage;
    const char* failure;
  };
  const Case cases[] = {
      {"same size, other bytes", [&] { writeFile(blob, "fixed"); },
       "Corrupted snapshot blob: a.dwg"},
      {"other size", [&] { writeFile(blob, "longer content"); },
       "Unsafe/missing snapshot blob: a.dwg"},
      {"missing", [&] { fs::remove(blob); }, "Unsafe/missing snapshot blob: a.dwg"},
      {"a link to the right bytes",
       [&] {
         writeFile(outside() / "copy", "first");
         fs::remove(blob);
         fs::create_symlink(outside() / "copy", blob);
       },
       "Unsafe/missing snapshot blob: a.dwg"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Restores the good blob before each case. Removing it first means a new file is written,
    // whatever the case before left under that name.
    fs::remove(blob);
    writeFile(blob, "first");
    c.damage();
    // All cases use the same target. That works only because a failed export leaves no folder;
    // otherwise the next case would fail with a message about the target.
    EXPECT_EQ(exportSnapshot(root(), commit_.id, outside() / "out", {}).message, c.failure);
    EXPECT_FALSE(fs::exists(outside() / "out"));
    EXPECT_EQ(countEntriesContaining(outside(), ".stage-"), 0);
  }
}

TEST(PathStartsWith, ComparesWholeElements) {
  struct Case {
    const char* path;
    const char* prefix;
    bool expected;
  };
  // "/a/bc" begins with the text "/a/b", yet its second element is "bc" and not "b", so it does
  // not match. A path equal to the prefix does, and a relative path never starts with an absolute
  // one.
  const Case cases[] = {
      {"/a/b/c", "/a/b", true}, {"/a/b", "/a/b", true}, {"/a/bc", "/a/b", false},
      {"/a", "/a/b", false},    {"a/b", "/a", false},   {"/a/b", "/", true},
  };
  for (const Case& c : cases)
    EXPECT_EQ(pathStartsWith(c.path, c.prefix), c.expected) << c.path << " " << c.prefix;
}

TEST(DiscardStagingFolder, RemovesTheTreeButNotWhatLinksPointTo) {
  kv::test::TempDir dir;
  writeFile(dir / "kept.dwg", "kept");
  writeFile(dir / "stage/sub/file.dwg", "x");
  fs::create_symlink(dir / "kept.dwg", dir / "stage/link.dwg");
  // This link leads back to the folder that holds the stage. Following it while deleting would
  // take kept.dwg along, so links must be removed as links.
  fs::create_directory_symlink(dir.path(), dir / "stage/sub/up");
  discardStagingFolder(dir / "stage");
  EXPECT_FALSE(fs::exists(dir / "stage"));
  EXPECT_EQ(readFile(dir / "kept.dwg"), "kept");
  // An empty path must be accepted quietly, so cleanup can run even when no staging folder was
  // made.
  discardStagingFolder(fs::path());
}

}  // namespace
}  // namespace kv::kalvgit
