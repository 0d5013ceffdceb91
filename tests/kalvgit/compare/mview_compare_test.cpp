// One compare, run directly: choosing commits and drawing, both sides, the shared view, the
// refusals, cancel checkpoints and the removal of the snapshot copies.
#include "kalvgit/compare/mview_compare.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "document/document.h"
#include "tests/kalvgit/compare/compare_fixture.h"
#include "tests/support/scoped_variable.h"

namespace kv::kalvgit {
namespace {

namespace fs = std::filesystem;
using test::CompareTest;
using test::writeFile;

// One wording covers three kinds of bad path in the refusal cases below: one that climbs out with
// "..", an absolute one, and one whose extension is not a drawing's.
constexpr char kPathRefusal[] =
    "MVIEW Compare requires a relative .dwg/.dxf/.kvbin/.3dm drawing path";

// Keeps the loaded compare and the two commits as members, because the compare's lifetime matters
// here: its snapshot folders exist only as long as compare_ holds it.
class MviewCompareTest : public CompareTest {
 protected:
  // Drops the previous compare before loading, so its folders cannot be counted with the new ones
  // and a refused load is seen to leave compare_ null. The empty cancel callable means no cancel
  // is ever requested, and 800 by 600 is the view size that the expected scale is worked out from.
  CommandResult load(const std::vector<std::string>& tokens, std::string_view active = {}) {
    compare_.reset();
    return loadMviewCompare(root_, tokens, active, 800, 600, compare_, {}, services());
  }
  // Two commits of plans/a.dxf: a square, then a wide box to its right.
  void commitTwoBoxes() {
    // The text is min x, min y, max x, max y. The two boxes meet at x = 100 and together span 0 to
    // 200 by 0 to 100.
    writeFile(root_ / "plans/a.dxf", "0 0 100 100");
    first_ = commit("one");
    writeFile(root_ / "plans/a.dxf", "100 0 200 50");
    second_ = commit("two");
  }

  std::unique_ptr<CompareSnapshotFolders> compare_;
  Commit first_, second_;
};

TEST_F(MviewCompareTest, ComparesHeadsPredecessorOnTheLeftWithOneViewFittingBoth) {
  writeFile(root_ / "plans/a.dxf", "0 0 100 100");
  commit("one");
  // With a single commit there is no predecessor to put on the left, so the form without arguments
  // has to refuse.
  EXPECT_EQ(load({"GITCOMPARE"}).message, "Create at least two Commits before MVIEW Compare");
  writeFile(root_ / "plans/a.dxf", "100 0 200 50");
  second_ = commit("two");
  // Taken through the parent link instead of from the first commit() call, so the left side is
  // checked against what the repository itself records as the predecessor.
  first_ = *loadCommit(root_, second_.parent);

  const CommandResult ready = load({"GITCOMPARE"});
  ASSERT_TRUE(ready.ok) << ready.message;
  EXPECT_EQ(ready.message, "MVIEW Compare ready (read-only): plans/a.dxf | " +
                               first_.id.substr(0, 9) + " vs " + second_.id.substr(0, 9) +
                               " | 1 changed files");
  ASSERT_TRUE(compare_);
  EXPECT_EQ(compare_->drawingPath, "plans/a.dxf");
  EXPECT_EQ(compare_->sides[0].commitId, first_.id);
  EXPECT_EQ(compare_->sides[1].commitId, second_.id);
  // Each side gets its own folder directly under the storage, with the drawing at the same
  // relative path as in the commit.
  for (const CompareSide& side : compare_->sides) {
    EXPECT_TRUE(side.loaded);
    ASSERT_TRUE(side.document);
    EXPECT_EQ(side.folder.parent_path(), storage_);
    EXPECT_TRUE(fs::is_regular_file(side.folder / "plans/a.dxf"));
  }
  // The view fits the union of both boxes, 200 by 100, whose middle is (100, 50). Width is the
  // tighter fit: 800 / 200 = 4 against 600 / 100 = 6, and the expected 3.28 is 0.82 of that 4,
  // which leaves a margin.
  EXPECT_DOUBLE_EQ(compare_->viewCentre.x, 100.0);
  EXPECT_DOUBLE_EQ(compare_->viewCentre.y, 50.0);
  EXPECT_NEAR(compare_->viewScale, 3.28, 1e-9);
  EXPECT_EQ(snapshotFolders(), 2);
  // Destroying the compare is what removes the copies; no separate cleanup call is made.
  compare_.reset();
  EXPECT_EQ(snapshotFolders(), 0);

  // Commits named explicitly keep the order given, so the newer one may stand on the left. Only
  // the form without arguments puts the predecessor there by itself.
  ASSERT_TRUE(load({"GITCOMPARE", "HEAD", "HEAD~1"}).ok);
  EXPECT_EQ(compare_->sides[0].commitId, second_.id);
  EXPECT_EQ(compare_->sides[1].commitId, first_.id);
  // Lower-case head and a seven-character id prefix both resolve. Here they name the same commit,
  // so comparing a commit with itself is allowed.
  ASSERT_TRUE(load({"GITCOMPARE", "head~1", first_.id.substr(0, 7), "plans/a.dxf"}).ok);
  EXPECT_EQ(compare_->sides[1].commitId, first_.id);
}

TEST_F(MviewCompareTest, RefusesBadCountsNamesAndPaths) {
  commitTwoBoxes();
  struct Case {
    std::vector<std::string> tokens;
    std::string message;
  };
  const std::string usage =
      "GITCOMPARE [<old> <new> [drawing path]]; e.g. GITCOMPARE HEAD~1 HEAD plans/floor.dwg";
  // With two commits, HEAD~2 runs past the first one, and HEAD^ is not an accepted spelling. The
  // last case has a well-formed path and fails only because neither commit holds it.
  const Case cases[] = {
      {{"GITCOMPARE", "HEAD"}, usage},
      {{"GITCOMPARE", "HEAD~1", "HEAD", "plans/a.dxf", "x"}, usage},
      {{"GITCOMPARE", "HEAD~2", "HEAD"}, "Cannot resolve requested Commit IDs"},
      {{"GITCOMPARE", "HEAD^", "HEAD"}, "Cannot resolve requested Commit IDs"},
      {{"GITCOMPARE", "HEAD~1", "HEAD", "../x.dxf"}, kPathRefusal},
      {{"GITCOMPARE", "HEAD~1", "HEAD", "/x.dxf"}, kPathRefusal},
      {{"GITCOMPARE", "HEAD~1", "HEAD", "x.pdf"}, kPathRefusal},
      {{"GITCOMPARE", "HEAD~1", "HEAD", "other.dxf"}, "Drawing is not present in either Commit"},
  };
  for (const Case& c : cases) {
    const CommandResult result = load(c.tokens);
    // A refusal still counts as handled: the command word was recognised, and the message explains
    // what was wrong with the rest.
    EXPECT_TRUE(result.handled);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, c.message) << c.tokens.back();
    EXPECT_FALSE(compare_);
  }
  // An unknown command word is reported as not handled, which is distinct from a refusal.
  EXPECT_FALSE(load({"GITCOMPAR"}).handled);
  EXPECT_EQ(snapshotFolders(), 0);
}

TEST_F(MviewCompareTest, ADrawingOnlyInTheNewCommitLeavesTheOldSideEmpty) {
  // Gives the first commit some content without b.kvbin, so HEAD~1 resolves but lacks the drawing.
  // As old.dwg stays unchanged, the changed count is 1.
  writeFile(root_ / "old.dwg", "0 0 1 1");
  commit("one");
  writeFile(root_ / "b.kvbin", "0 0 10 10");
  commit("two");
  const CommandResult ready = load({"GITCOMPARE", "HEAD~1", "HEAD", "b.kvbin"});
  ASSERT_TRUE(ready.ok) << ready.message;
  EXPECT_TRUE(ready.message.ends_with(" | 1 changed files"));
  // A side without the drawing is not an error: it has no document, no folder and loaded stays
  // false, so code that walks the sides must check for a null document. Only the new side costs a
  // snapshot folder.
  EXPECT_FALSE(compare_->sides[0].document);
  EXPECT_FALSE(compare_->sides[0].loaded);
  EXPECT_TRUE(compare_->sides[0].folder.empty());
  EXPECT_TRUE(compare_->sides[1].loaded);
  EXPECT_EQ(snapshotFolders(), 1);
}

TEST_F(MviewCompareTest, WithoutAPathTakesTheActiveDrawingElseTheFirstChangedDrawing) {
  writeFile(root_ / "a.dwg", "0 0 1 1");
  writeFile(root_ / "b.dxf", "0 0 1 1");
  writeFile(root_ / "plot.ctb", "pens");
  commit("one");
  // Three files change here: b.dxf, c.3dm and plot.ctb. The count in the message includes the plot
  // table, although it can never be chosen as the drawing.
  writeFile(root_ / "b.dxf", "0 0 2 2");
  writeFile(root_ / "c.3dm", "0 0 3 3");
  writeFile(root_ / "plot.ctb", "other pens");
  commit("two");
  struct Case {
    std::string active;
    std::string chosen;
  };
  const Case cases[] = {
      {"a.dwg", "a.dwg"},     // unchanged, but the active drawing
      {"plot.ctb", "b.dxf"},  // not a compare drawing: the first changed one
      {"gone.dwg", "b.dxf"},  // in neither commit
      {"", "b.dxf"},
  };
  for (const Case& c : cases) {
    const CommandResult ready = load({"GITCOMPARE"}, c.active);
    ASSERT_TRUE(ready.ok) << ready.message;
    EXPECT_EQ(compare_->drawingPath, c.chosen) << c.active;
    EXPECT_TRUE(ready.message.ends_with(" | 3 changed files")) << ready.message;
  }
}

TEST_F(MviewCompareTest, AFailedImportOrACancelLeavesNoSnapshotFolder) {
  commitTwoBoxes();
  writeFile(root_ / "plans/a.dxf", "broken");
  commit("three");
  // The old side holds a good box and only the new side is broken, so the failure must also
  // discard the snapshot already made for the old side.
  const CommandResult failed = load({"GITCOMPARE", "HEAD~1", "HEAD"});
  EXPECT_EQ(failed.message, "Read-only MVIEW import failed (2): not a box");
  EXPECT_FALSE(compare_);
  EXPECT_EQ(snapshotFolders(), 0);

  // A cancel that arrives during the old side's import stops at the checkpoint after it.
  bool cancelled = false;
  // The hook runs inside the importer. HEAD holds the broken drawing, so the expected message also
  // shows that a pending cancel is reported ahead of the import's own failure.
  hook_ = [&](const fs::path&) { cancelled = true; };
  const CommandResult stopped = loadMviewCompare(
      root_, {"GITCOMPARE", "HEAD", "HEAD"}, {}, 800, 600, compare_, [&] { return cancelled; },
      services());
  EXPECT_EQ(stopped.message, "MVIEW Compare cancelled");
  EXPECT_FALSE(compare_);
  EXPECT_EQ(snapshotFolders(), 0);
}

TEST_F(MviewCompareTest, NoSnapshotStorageIsReported) {
  commitTwoBoxes();
  CompareServices none = services();
  // Only the storage lookup is replaced; the commits are valid, so the message can come from
  // nothing else.
  none.snapshotStorage = [] { return std::optional<fs::path>(); };
  EXPECT_EQ(loadMviewCompare(root_, {"GITCOMPARE"}, {}, 800, 600, compare_, {}, none).message,
            "MVIEW cannot locate temporary snapshot storage");
}

TEST_F(MviewCompareTest, TheRealDxfImporterReadsASideWithItsSnapsOff) {
  // One LINE from (0, 0) to (100, 100) as DXF group code and value pairs, which puts the view
  // centre at x = 50.
  const std::string line =
      "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n30\n0\n11\n100\n21\n100\n31\n0\n"
      "0\nENDSEC\n0\nEOF\n";
  writeFile(root_ / "a.dxf", line);
  commit("one");
  writeFile(root_ / "b.dxf", line);
  commit("two");
  CompareServices real = defaultCompareServices();
  // The real services are kept except for the storage, so the copies still land in the test's
  // folder. The lambda holds its own copy of the path.
  real.snapshotStorage = [folder = storage_] { return folder; };
  const CommandResult ready = loadMviewCompare(root_, {"GITCOMPARE", "HEAD", "HEAD", "a.dxf"}, {},
                                               800, 600, compare_, {}, real);
  ASSERT_TRUE(ready.ok) << ready.message;
  for (const CompareSide& side : compare_->sides) {
    ASSERT_TRUE(side.document);
    // The snapped drawing is for looking at only, so snap master, grid snap and object snap must
    // each read 0 on both sides.
    const DraftingSettings drafting = side.document->draftingSettings();
    EXPECT_EQ(drafting.snapMaster, 0);
    EXPECT_EQ(drafting.gridSnap, 0);
    EXPECT_EQ(drafting.objectSnap, 0);
  }
  EXPECT_DOUBLE_EQ(compare_->viewCentre.x, 50.0);
}

TEST(PrivateSnapshotStorage, IsAnOwnerOnlyFolderPerUserAndRefusesALink) {
  kv::test::TempDir dir;
  // Points the temporary folder at the test's own directory, so the user's real snapshot storage
  // is never touched.
  const kv::test::ScopedVariable tmp("TMPDIR", dir.path().c_str());
  const fs::path expected = dir / ("kalvenor-" + std::to_string(::geteuid()));
  EXPECT_EQ(privateSnapshotStorage(), expected);
  struct stat info {};
  // lstat does not follow links, so the mode checked is that of the entry itself. It must be
  // exactly 0700, with no group or other bits.
  ASSERT_EQ(::lstat(expected.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);

  fs::remove(expected);
  fs::create_directory(dir / "elsewhere");
  fs::create_directory_symlink(dir / "elsewhere", expected);
  // The link leads to a proper folder and is still refused: what counts is the entry at the
  // expected name, not its target.
  EXPECT_FALSE(privateSnapshotStorage());
  fs::remove(expected);
  fs::create_directory(expected);
  // This makes mode 0707. An existing folder open to others is refused, not quietly tightened and
  // used.
  fs::permissions(expected, fs::perms::owner_all | fs::perms::others_all);
  EXPECT_FALSE(privateSnapshotStorage());
}

TEST(CompareNames, DrawingPathsAndCommitMembership) {
  for (const char* path : {"a.dwg", "b/C.DXF", "x.kvbin", "m.3Dm"})
    EXPECT_TRUE(isCompareDrawingPath(path)) << path;
  // Only the last extension counts, so "a.dwg.bak" fails, and a bare "dwg" has no extension at
  // all. Case is ignored above, whereas commit membership below compares paths exactly.
  for (const char* path : {"a.pdf", "plot.ctb", "dwg", "a.dwg.bak", ""})
    EXPECT_FALSE(isCompareDrawingPath(path)) << path;
  Commit commit;
  commit.files = {{"plans/a.dwg", std::string(64, '1'), 1}};
  EXPECT_TRUE(commitContainsPath(commit, "plans/a.dwg"));
  EXPECT_FALSE(commitContainsPath(commit, "plans/A.dwg"));
  EXPECT_FALSE(isCancelRequested({}));
  EXPECT_TRUE(isCancelRequested([] { return true; }));
}

}  // namespace
}  // namespace kv::kalvgit
