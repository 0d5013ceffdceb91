// The window-free version-store commands: commit names, sheet positions, GITBINDER and
// GITRESTORE.
#include "kalvgit/version_commands.h"

#include <gtest/gtest.h>

#include "core/hash/sha256.h"
#include "kalvgit/binder_draft.h"
#include "kalvgit/commit_project.h"
#include "kalvgit/nonce.h"
#include "kalvgit/repository.h"
#include "kalvgit/repository_layout.h"
#include "tests/kalvgit/test_files.h"
#include "tests/support/temp_dir.h"

namespace kv::kalvgit {
namespace {

namespace fs = std::filesystem;
using drawing_binder::Draft;
using drawing_binder::Sheet;
using test::readFile;
using test::writeFile;

// Runs the commit lookup, the position parser and the command dispatcher against a real store in a
// temporary folder, and compares most result texts word for word, so a changed wording fails here.
// Each fixture test starts from an initialised project without commits; commit() records its files
// and run() hands tokens to the dispatcher together with one Draft that lasts as long as the test.
// Commands therefore build on each other: REMOVE works on what an earlier ADDALL pinned, and the
// draft's sheets can be read in between. Restores and exports given no output folder land beside
// the project, where siblings() finds them.
constexpr char kInvalidBinder[] = "Invalid GITBINDER arguments; enter GITBINDER for syntax";

// A project folder inside a private folder, so the siblings that restores and exports create
// beside the project are removed with it.
class VersionCommandsTest : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps the test body from running, so no test goes on with a folder
  // that has no store.
  void SetUp() override {
    fs::create_directory(root_);
    ASSERT_TRUE(initRepository(root_).ok);
  }
  // Uses EXPECT and not ASSERT because a fatal assertion cannot be used in a function that returns
  // a value. After a failed commit the test goes on with whatever was left in the returned Commit.
  Commit commit(const std::string& message) {
    Commit made;
    const Status status = commitProject(root_, message, true, &made);
    EXPECT_TRUE(status.ok) << status.message;
    return made;
  }
  // Checks nothing itself, since many callers expect a refusal. Changes to the draft stay for the
  // next call.
  CommandResult run(std::vector<std::string> tokens) {
    return dispatchCommand(root_, draft_, tokens);
  }
  // Looks one level deep in the private folder and matches any part of a name. Directory order is
  // unspecified, so callers first check that exactly one folder matched before they use the first.
  std::vector<fs::path> siblings(const std::string& piece) const {
    std::vector<fs::path> found;
    for (const auto& entry : fs::directory_iterator(dir_.path()))
      if (entry.path().filename().native().find(piece) != std::string::npos)
        found.push_back(entry.path());
    return found;
  }

  // The order of these three matters: root_ is built from dir_ and draft_ from root_, and
  // destruction runs the other way, so the draft is gone before its folder. The draft is also
  // constructed before SetUp creates the project folder.
  kv::test::TempDir dir_;
  fs::path root_ = dir_ / "proj";
  Draft draft_{root_};
};

// A full ID is found even when its commit lies off the current branch, while a prefix is matched
// only against commits reachable from HEAD and needs at least seven characters.
TEST_F(VersionCommandsTest, CommitSpecsAcceptHeadFullIdsAndUniqueLowerCasePrefixesOnly) {
  EXPECT_FALSE(resolveCommitSpec(root_, "HEAD"));  // no commit yet
  writeFile(root_ / "a.dwg", "1");
  const Commit first = commit("one");
  writeFile(root_ / "a.dwg", "2");
  const Commit second = commit("two");

  // A commit made on another branch, then HEAD back on main.
  ASSERT_TRUE(createBranch(root_, "side").ok);
  // HEAD holds a branch name and a newline, so writing it switches the branch without touching the
  // drawings. The third commit goes to side, and main still ends at the second one, which is what
  // HEAD must give below.
  writeFile(metadataDir(root_) / "HEAD", "side\n");
  writeFile(root_ / "a.dwg", "3");
  const Commit elsewhere = commit("side");
  writeFile(metadataDir(root_) / "HEAD", "main\n");
  // A prefix made of digits alone has no upper-case form and would rightly be accepted. The table
  // then uses "g", which is no hexadecimal digit, so the row still expects a refusal. The cast is
  // needed because toupper is undefined for negative char values.
  std::string upper = first.id.substr(0, 8);
  for (char& c : upper)
    c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  struct Case {
    std::string spec;
    std::optional<std::string> expected;
  };
  // The lengths sit on the edges: 6 characters are too few, 7 the shortest prefix, 63 the longest,
  // 64 a full ID. Sixty-four zeros have the right form but name no commit. HEAD is taken in all
  // upper or all lower case, not mixed.
  const Case cases[] = {
      {"HEAD", second.id},
      {"head", second.id},
      {"Head", std::nullopt},
      {first.id, first.id},
      {first.id.substr(0, 7), first.id},
      {first.id.substr(0, 63), first.id},
      {first.id.substr(0, 6), std::nullopt},
      {upper == first.id.substr(0, 8) ? "g" : upper, std::nullopt},
      {elsewhere.id, elsewhere.id},
      {elsewhere.id.substr(0, 12), std::nullopt},
      {std::string(64, '0'), std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resolveCommitSpec(root_, c.spec), c.expected) << c.spec;
}

// Positions count from 1 and indices from 0, so "10" gives 9 and "0" has no index. The largest
// 64-bit value still parses, to one less than itself; the next number must be refused and not wrap
// round to a small index that names a real sheet.
TEST(ParseSheetIndex, TakesAPositiveDecimalWithoutSignAsAZeroBasedIndex) {
  struct Case {
    const char* text;
    std::optional<std::size_t> expected;
  };
  const Case cases[] = {
      {"1", 0},
      {"10", 9},
      {"0", std::nullopt},
      {"-1", std::nullopt},
      {"+1", std::nullopt},
      {"1x", std::nullopt},
      {" 1", std::nullopt},
      {"", std::nullopt},
      {"18446744073709551615", 18446744073709551614u},
      {"18446744073709551616", std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parseSheetIndex(c.text), c.expected) << c.text;
}

// The handled flag tells a foreign word from a refused command: GITSTATUS comes back unhandled,
// not ok and without text, while GITBINDER alone is handled, ok and answers with its syntax.
TEST_F(VersionCommandsTest, DispatchTakesOnlyBinderAndRestoreWordsInAnyCase) {
  EXPECT_FALSE(run({}).handled);
  const CommandResult status = run({"GITSTATUS"});
  EXPECT_FALSE(status.handled);
  EXPECT_FALSE(status.ok);
  EXPECT_TRUE(status.message.empty());
  const CommandResult usage = run({"gitBinder"});
  EXPECT_TRUE(usage.handled);
  EXPECT_TRUE(usage.ok);
  EXPECT_TRUE(usage.message.starts_with("GITBINDER ADD HEAD <relative-file>"));
  EXPECT_EQ(run({"gitrestore"}).message,
            "GITRESTORE <HEAD|Commit ID> [new output folder]; never overwrites active project");
}

TEST_F(VersionCommandsTest, BinderRefusesWrongCountsAndSubcommands) {
  writeFile(root_ / "a.dwg", "a");
  commit("one");
  // Each row must fail on its form, before any commit or sheet is looked up. ADD with five tokens
  // lacks the title and with nine has one too many; SEAL lacks its title. ADDALL takes HEAD or
  // head, so "Head" gets the syntax message here.
  const std::vector<std::vector<std::string>> refused = {
      {"GITBINDER", "ADD", "HEAD", "a.dwg", "S-1"},
      {"GITBINDER", "ADD", "HEAD", "a.dwg", "S-1", "T", "L", "1:1", "extra"},
      {"GITBINDER", "ADDALL", "x"},
      {"GITBINDER", "ADDALL", "Head"},
      {"GITBINDER", "SHOW", "x"},
      {"GITBINDER", "NOPE"},
      {"GITBINDER", "SEAL", "R1"},
  };
  for (const auto& tokens : refused) {
    const CommandResult result = run(tokens);
    EXPECT_TRUE(result.handled);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, kInvalidBinder) << tokens[1];
  }
  // Six tokens are a valid count for ADD, so the same mixed-case word now gets as far as the
  // commit lookup and earns that step's own message.
  EXPECT_EQ(run({"GITBINDER", "ADD", "Head", "a.dwg", "S-1", "T"}).message,
            "Unknown Commit; use HEAD or a valid Commit ID");
  // The seventh and eighth tokens are the optional layout and scale. The total of 1 also shows
  // that none of the refused calls above pinned a sheet.
  const CommandResult added = run({"GITBINDER", "add", "head", "a.dwg", "S-1", "T", "L", "1:1"});
  EXPECT_TRUE(added.ok) << added.message;
  EXPECT_EQ(added.message, "Binder sheet pinned (1 total)");
  EXPECT_EQ(draft_.sheets[0].layout, "L");
  EXPECT_EQ(draft_.sheets[0].scale, "1:1");
}

TEST_F(VersionCommandsTest, ShowListsEightSheetsAndRemoveTakesOnlyValidPositions) {
  // Nine drawings are one more than SHOW lists: its count says 9, but d9.dxf is left out of the
  // text.
  for (int i = 1; i <= 9; ++i)
    writeFile(root_ / ("d" + std::to_string(i) + ".dxf"), "x");
  commit("nine");
  const CommandResult pinned = run({"GITBINDER", "ADDALL", "HEAD"});
  ASSERT_TRUE(pinned.ok) << pinned.message;
  EXPECT_EQ(pinned.message, "Pinned 9 committed CAD drawings");
  const CommandResult shown = run({"GITBINDER", "SHOW"});
  EXPECT_TRUE(shown.ok);
  EXPECT_EQ(shown.message,
            "Binder draft: 9 sheet(s) | 1 S-1 d1.dxf | 2 S-2 d2.dxf | 3 S-3 d3.dxf | 4 S-4 d4.dxf"
            " | 5 S-5 d5.dxf | 6 S-6 d6.dxf | 7 S-7 d7.dxf | 8 S-8 d8.dxf");
  // The first three do not parse as positions. "10" does, as index 9, but the last of nine sheets
  // has index 8. All four get the same text, and the draft must keep its nine sheets.
  for (const char* position : {"0", "-1", "1x", "10"})
    EXPECT_EQ(run({"GITBINDER", "REMOVE", position}).message,
              "Binder REMOVE failed: invalid index or draft could not be saved")
        << position;
  EXPECT_EQ(draft_.sheets.size(), 9u);
  EXPECT_EQ(run({"GITBINDER", "REMOVE", "1"}).message, "Binder sheet removed");
  EXPECT_EQ(draft_.sheets.front().path, "d2.dxf");
  // Eight sheets are left after the removal, so 9 is one past the end and 8 is the last place. The
  // sheet at the front, d2.dxf, ends up at the back.
  EXPECT_EQ(run({"GITBINDER", "MOVE", "1", "9"}).message,
            "Binder MOVE failed: invalid indices or draft could not be saved");
  EXPECT_EQ(run({"GITBINDER", "MOVE", "1", "8"}).message, "Binder sheets reordered");
  EXPECT_EQ(draft_.sheets.back().path, "d2.dxf");
  // What was written is what a fresh read finds.
  EXPECT_EQ(Draft::open(root_).sheets, draft_.sheets);
}

TEST_F(VersionCommandsTest, AddAllFillsTheSmallestFreeSheetNumbersAndSkipsOtherFiles) {
  for (const char* name : {"a.dwg", "b.DXF", "c.kvbin", "d.3dm", "e.dwg", "style.ctb"})
    writeFile(root_ / name, name);
  const Commit head = commit("files");
  // Pins directly through the draft so that the sheet numbers can leave a gap. The ASSERT leaves
  // only this lambda, not the test around it.
  auto pin = [&](const std::string& path, const std::string& number) {
    Sheet sheet;
    sheet.commitId = head.id;
    sheet.path = path;
    sheet.sheetNumber = number;
    sheet.title = path;
    ASSERT_TRUE(draft_.pinSheet(sheet).ok);
  };
  pin("a.dwg", "S-1");
  pin("c.kvbin", "S-3");
  // S-1 and S-3 are taken, so the three drawings left, in path order, get S-2, S-4 and S-5: the
  // gap is filled before the count goes on. The two pinned files are passed over although one is a
  // .kvbin, style.ctb is no drawing, and b.DXF counts in spite of its upper-case extension.
  EXPECT_EQ(run({"GITBINDER", "ADDALL", "head"}).message, "Pinned 3 committed CAD drawings");
  ASSERT_EQ(draft_.sheets.size(), 5u);
  EXPECT_EQ(draft_.sheets[2].path, "b.DXF");
  EXPECT_EQ(draft_.sheets[2].sheetNumber, "S-2");
  EXPECT_EQ(draft_.sheets[2].title, "b");
  EXPECT_EQ(draft_.sheets[3].sheetNumber, "S-4");
  EXPECT_EQ(draft_.sheets[4].path, "e.dwg");
  EXPECT_EQ(draft_.sheets[4].sheetNumber, "S-5");
  EXPECT_EQ(run({"GITBINDER", "ADDALL", "HEAD"}).message,
            "All committed drawings are already pinned, or HEAD contains no CAD drawings");
}

TEST_F(VersionCommandsTest, AddAllStopsAtTheSheetLimitWithoutPinning) {
  EXPECT_EQ(pinAllCommittedDrawings(root_, draft_).message,
            "Commit the drawing project before adding all drawings");
  writeFile(root_ / "new.dwg", "n");
  const Commit head = commit("one");
  // The limit is checked before anything is written, so a draft held in memory shows it.
  draft_.sheets.resize(drawing_binder::kMaxDraftSheets);
  // None of these paths is new.dwg, so ADDALL still has one drawing to pin on top of a full draft,
  // which is one sheet too many. With new.dwg among them it would find nothing left to add and
  // never reach the limit.
  for (std::size_t i = 0; i < draft_.sheets.size(); ++i) {
    draft_.sheets[i].commitId = head.id;
    draft_.sheets[i].path = "other" + std::to_string(i) + ".dwg";
    draft_.sheets[i].sheetNumber = "X-" + std::to_string(i);
  }
  EXPECT_EQ(run({"GITBINDER", "ADDALL", "HEAD"}).message, "Binder sheet limit exceeded");
  // The draft was filled in memory only, so a file here could come from nothing but the refused
  // ADDALL.
  EXPECT_FALSE(fs::exists(draft_.draftPath()));
}

TEST_F(VersionCommandsTest, SealClearsTheDraftAndDeliveriesAreListedExportedAndLoaded) {
  writeFile(root_ / "a.dwg", "a");
  commit("one");
  ASSERT_TRUE(run({"GITBINDER", "ADDALL", "HEAD"}).ok);
  const CommandResult sealed = run({"GITBINDER", "SEAL", "R1", "Tender set"});
  ASSERT_TRUE(sealed.ok) << sealed.message;
  const std::vector<drawing_binder::Delivery> deliveries = draft_.listDeliveries();
  ASSERT_EQ(deliveries.size(), 1u);
  // Refers into the deliveries vector, which must stay alive and unchanged for the rest of the
  // test.
  const std::string& id = deliveries[0].id;
  EXPECT_EQ(sealed.message, "Binder sealed " + id.substr(0, 12) + " (1 sheets)");
  EXPECT_TRUE(draft_.sheets.empty());
  EXPECT_EQ(run({"GITBINDER", "LIST"}).message,
            "Sealed Binder deliveries: 1 | " + id.substr(0, 12) + " R1 Tender set");

  struct Case {
    std::vector<std::string> tokens;
    std::string message;
  };
  // EXPORT and LOAD word their length refusal differently. LOAD with eight letters z passes the
  // length test and simply matches no delivery. LATEST follows the HEAD rule: all upper or all
  // lower case, so "Latest" is read as a bad prefix.
  const Case refusals[] = {
      {{"GITBINDER", "EXPORT", id.substr(0, 7)},
       "Binder EXPORT needs LATEST or an ID prefix (8+ hex characters)"},
      {{"GITBINDER", "EXPORT", "Latest"},
       "Binder EXPORT needs LATEST or an ID prefix (8+ hex characters)"},
      {{"GITBINDER", "EXPORT", id == std::string(64, 'f') ? "00000000" : "ffffffff"},
       "Binder delivery not found"},
      {{"GITBINDER", "LOAD", id.substr(0, 7)}, "Use Binder ID (at least 8 hexadecimal characters)"},
      {{"GITBINDER", "LOAD", "zzzzzzzz"}, "Binder delivery not found"},
  };
  for (const Case& c : refusals)
    EXPECT_EQ(run(c.tokens).message, c.message) << c.tokens[2];

  const CommandResult exported = run({"GITBINDER", "EXPORT", "latest"});
  ASSERT_TRUE(exported.ok) << exported.message;
  const std::vector<fs::path> made = siblings("proj-binder-" + id.substr(0, 12) + "-");
  ASSERT_EQ(made.size(), 1u);
  // The name is the project's, the first 12 characters of the delivery ID and an 8-character
  // ending: 13 + 12 + 8 = 33 characters.
  EXPECT_EQ(made[0].filename().native().size(), std::string("proj-binder--").size() + 12 + 8);
  EXPECT_EQ(exported.message,
            "Drawing Binder exported native CAD snapshot package: " + made[0].native());
  const fs::path chosen = dir_ / "chosen";
  EXPECT_TRUE(run({"GITBINDER", "EXPORT", id.substr(0, 8), chosen.native()}).ok);
  EXPECT_TRUE(fs::is_directory(chosen));
  EXPECT_TRUE(
      run({"GITBINDER", "EXPORT", id, "relative"}).message.starts_with("Binder export failed: "));

  // LOAD fills the draft from the delivery, and CLEAR empties only the draft: the delivery count
  // stays 1.
  EXPECT_EQ(run({"GITBINDER", "LOAD", id.substr(0, 8)}).message,
            "Sealed Binder loaded as editable draft; original remains immutable");
  EXPECT_EQ(draft_.sheets.size(), 1u);
  EXPECT_EQ(run({"GITBINDER", "CLEAR"}).message,
            "Binder draft cleared; sealed deliveries unchanged");
  EXPECT_TRUE(draft_.sheets.empty());
  EXPECT_EQ(draft_.listDeliveries().size(), 1u);
}

TEST_F(VersionCommandsTest, ListShowsTheFiveNewestOfSixDeliveries) {
  writeFile(root_ / "a.dwg", "a");
  commit("one");
  ASSERT_TRUE(run({"GITBINDER", "ADDALL", "HEAD"}).ok);
  for (int i = 1; i <= 6; ++i) {
    // Waits for the millisecond clock to move on, so no two deliveries are sealed in the same
    // millisecond and it is clear which one is newer.
    const std::int64_t start = currentTimeMillis();
    while (currentTimeMillis() == start) {
    }
    drawing_binder::Delivery ignored;
    ASSERT_TRUE(draft_.seal("T" + std::to_string(i), "R", &ignored).ok);
  }
  const std::string listed = run({"GITBINDER", "LIST"}).message;
  EXPECT_TRUE(listed.starts_with("Sealed Binder deliveries: 6 | ")) << listed;
  // The list prints the revision before the title, the reverse of seal's arguments. The bar after
  // T6 shows that more entries follow the newest; T2 is the fifth and last one listed, and T1
  // drops out although the count says 6.
  EXPECT_NE(listed.find(" R T6 |"), std::string::npos) << listed;
  EXPECT_NE(listed.find(" R T2"), std::string::npos) << listed;
  EXPECT_EQ(listed.find(" R T1"), std::string::npos) << listed;
}

TEST_F(VersionCommandsTest, RestoreWritesANewSiblingOrAnAbsoluteFolderAndNeverARelativeOne) {
  writeFile(root_ / "plans/a.dwg", "drawing a");
  writeFile(root_ / "b.dxf", "drawing b");
  const Commit head = commit("one");

  const CommandResult restored = run({"GITRESTORE", "HEAD"});
  ASSERT_TRUE(restored.ok) << restored.message;
  const std::vector<fs::path> made = siblings("proj-restored-" + head.id.substr(0, 10) + "-");
  ASSERT_EQ(made.size(), 1u);
  // The 17 characters are ten from the commit ID and seven after the last dash.
  EXPECT_EQ(made[0].filename().native().size(), std::string("proj-restored--").size() + 17);
  EXPECT_EQ(restored.outputFolder, made[0]);
  EXPECT_EQ(restored.message, "Snapshot restored to new folder: " + made[0].native());
  EXPECT_EQ(sha256Hex(readFile(made[0] / "plans/a.dwg")), sha256Hex(std::string("drawing a")));
  EXPECT_EQ(readFile(made[0] / "b.dxf"), "drawing b");

  // A relative path would depend on the process's working folder, so it is refused before anything
  // is written.
  EXPECT_EQ(run({"GITRESTORE", "HEAD", "relative/out"}).message,
            "Restore destination must be an absolute new folder");
  EXPECT_EQ(run({"GITRESTORE", "Head"}).message, "Snapshot not found in reachable history");
  // The first destination already exists, the second would lie inside the project itself. Only the
  // start of the text is compared, as the reason follows it.
  EXPECT_TRUE(
      run({"GITRESTORE", "HEAD", made[0].native()}).message.starts_with("Restore refused: "));
  EXPECT_TRUE(run({"GITRESTORE", "HEAD", (root_ / "inside").native()})
                  .message.starts_with("Restore refused: "));
  // A seven-character prefix is enough here too, and the reported folder is exactly the path that
  // was given.
  const CommandResult chosen = run({"GITRESTORE", head.id.substr(0, 7), (dir_ / "out").native()});
  EXPECT_TRUE(chosen.ok) << chosen.message;
  EXPECT_EQ(chosen.outputFolder, dir_ / "out");
}

}  // namespace
}  // namespace kv::kalvgit
