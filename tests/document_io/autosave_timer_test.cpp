// The autosave timer with its clocks in the test's hands: dirty tabs written with markers into
// owner-only folders, unchanged revisions and taken names skipped, deadlines reached without
// waiting, and pruning that deletes only an autosave superseded on a purely additive path.
#include "document_io/autosave/autosave_timer.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "core/hash/fnv1a.h"
#include "document/document.h"
#include "document_io/autosave/autosave_marker.h"
#include "document_io/native/native_file.h"
#include "document_io/session/document_session_manager.h"
#include "tests/document_io/line_drawings.h"
#include "tests/support/temp_dir.h"

namespace kv::test {
namespace {

// Wall time is counted in units of 100 nanoseconds, ten million to the second. File names and
// markers work in whole seconds, so the tests multiply by this when they move the clock.
constexpr std::uint64_t kTicks = 10'000'000;
// 2024-01-31 14:05:00 UTC.
constexpr std::uint64_t kStartSeconds = 1'706'709'900;

std::string readText(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// lstat looks at the path itself, so a link put in place of a folder would show its own mode and
// not that of its target. The mask leaves out the file type bits.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
  return info.st_mode & 0777;
}

// Tests move time by changing steady and wall, which the timer reads through callbacks. The live
// document holds the active tab and the manager keeps the others, so every timer call is given
// both.
class AutosaveTimerTest : public ::testing::Test {
 public:
  void SetUp() override {
    ::setenv("TZ", "UTC0", 1);
    ::tzset();
  }

  // The callbacks hold a pointer to the fixture and read its members anew at each call. Clock
  // changes made after the timer is built are therefore seen, and the timer must not outlive the
  // fixture.
  AutosaveTimer makeTimer() {
    return AutosaveTimer(backupFolder, {[this] { return steady; }, [this] { return wall; }});
  }
  // The folder name is worked out here from the hash itself, so the tests do not lean on the
  // naming function they check. The buffer takes 16 digits and the terminator, and the zero
  // padding keeps the length fixed.
  std::filesystem::path keyFolder(const std::string& keyText) const {
    char hex[17];
    std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(fnv1a64(keyText)));
    return backupFolder / hex;
  }
  // A tab without a path, made dirty by one recorded line.
  std::uint64_t openDirty(const std::string& name) {
    // Opening puts the one-line drawing into the live document. The line added next becomes an
    // unsaved change through the checkpoint, so the tab ends with two lines, the count that the
    // tests look for in the autosave.
    const std::uint64_t id =
        manager.openTab(documentWithLines(1), name, "", TabView{}, TabView{}, "New drawing");
    addLines(live, 1);
    EXPECT_TRUE(manager.recordCheckpoint("LINE"));
    return id;
  }

  // The order of these members matters: the backup folder is built from the temporary one, and the
  // manager is bound to the live document, which must be created before it and destroyed after it.
  TempDir dir;
  std::filesystem::path backupFolder = dir / "data" / "kalvenor" / "AutoBackup";
  std::chrono::steady_clock::time_point steady{};
  std::uint64_t wall = kStartSeconds * kTicks;
  Document live;
  DocumentSessionManager manager{live};
};

TEST_F(AutosaveTimerTest, DirtyTabIsWrittenWithItsMarkerIntoOwnerOnlyFolders) {
  AutosaveTimer timer = makeTimer();
  const std::uint64_t id = openDirty("plan.dwg");
  // The result is the number of tabs written, not of tabs looked at.
  EXPECT_EQ(timer.autosaveDirtyTabs(manager, live, wall), 1);

  // A tab without a path is keyed by the start second and its id. The second stays the same when
  // the wall clock moves on, so later autosaves of the tab land in the same folder.
  const auto folder =
      keyFolder("session_" + std::to_string(kStartSeconds) + "_" + std::to_string(id));
  const auto file = folder / "plan_202401311405.kvbin";
  ASSERT_TRUE(std::filesystem::is_regular_file(file));
  EXPECT_EQ(readText(autosaveMarkerPath(file)),
            "KVAB1 " + std::to_string(kStartSeconds) + " " +
                std::to_string(std::filesystem::file_size(file)) + "\n");
  EXPECT_EQ(modeOf(backupFolder), 0700u);
  EXPECT_EQ(modeOf(folder), 0700u);
  Document reopened;
  ASSERT_TRUE(openKvbinFile(reopened, file));
  EXPECT_EQ(reopened.store.entityIndex.size(), 2u);
  // An autosave does not count as a save, so the tab must still ask to be saved.
  EXPECT_TRUE(manager.findTab()->hasUnsavedChanges());

  // The same revision a minute later is not written again; a new revision is.
  wall += 60 * kTicks;
  EXPECT_EQ(timer.autosaveDirtyTabs(manager, live, wall), 0);
  addLines(live, 1);
  ASSERT_TRUE(manager.recordCheckpoint("LINE"));
  EXPECT_EQ(timer.autosaveDirtyTabs(manager, live, wall), 1);
  EXPECT_TRUE(std::filesystem::exists(folder / "plan_202401311406.kvbin"));
}

TEST_F(AutosaveTimerTest, TakenNamesAndCleanTabsAreSkipped) {
  AutosaveTimer timer = makeTimer();
  const std::uint64_t clean =
      manager.openTab(documentWithLines(1), "clean", "", TabView{}, TabView{}, "New drawing");
  // Used as it stands, this name would lead out of the key folder. It is replaced by Untitled,
  // which the file names below rely on.
  const std::uint64_t dotted = openDirty("..");
  const auto folder =
      keyFolder("session_" + std::to_string(kStartSeconds) + "_" + std::to_string(dotted));
  std::filesystem::create_directories(folder);
  // Folders made by the test get their mode from the umask. The timer refuses folders open to
  // others, and that would also give a count of 0, hiding the taken name that is being tested.
  for (const auto& owned : {backupFolder, folder})
    std::filesystem::permissions(owned, std::filesystem::perms::owner_all);
  std::ofstream(folder / "Untitled_202401311405.kvbin") << "taken";
  EXPECT_EQ(timer.autosaveDirtyTabs(manager, live, wall), 0);
  EXPECT_EQ(readText(folder / "Untitled_202401311405.kvbin"), "taken");

  // The map entry was not updated, so the next minute writes the tab.
  wall += 60 * kTicks;
  EXPECT_EQ(timer.autosaveDirtyTabs(manager, live, wall), 1);
  EXPECT_TRUE(std::filesystem::exists(folder / "Untitled_202401311406.kvbin"));
  // A clean tab does not even get a key folder.
  EXPECT_FALSE(std::filesystem::exists(
      keyFolder("session_" + std::to_string(kStartSeconds) + "_" + std::to_string(clean))));
}

TEST_F(AutosaveTimerTest, BackgroundTabsAreWrittenFromTheirSnapshots) {
  AutosaveTimer timer = makeTimer();
  const std::uint64_t background = openDirty("first");
  // This moves the first tab to the background and puts five lines into the live document. Reading
  // two back shows that the content came from the tab's snapshot.
  manager.openTab(documentWithLines(5), "second", "", TabView{}, TabView{}, "New drawing");
  EXPECT_EQ(timer.autosaveDirtyTabs(manager, live, wall), 1);
  const auto file =
      keyFolder("session_" + std::to_string(kStartSeconds) + "_" + std::to_string(background)) /
      "first_202401311405.kvbin";
  Document reopened;
  ASSERT_TRUE(openKvbinFile(reopened, file));
  EXPECT_EQ(reopened.store.entityIndex.size(), 2u);
}

TEST_F(AutosaveTimerTest, FoldersThatAreNotTheUsersOwnAreRefused) {
  AutosaveTimer timer = makeTimer();
  openDirty("plan");
  const auto elsewhere = dir / "elsewhere";
  std::filesystem::create_directories(elsewhere);
  // The parent has to exist before the link can be made in it. The link itself then stands where
  // the backup folder belongs.
  std::filesystem::create_directories(backupFolder.parent_path());
  std::filesystem::create_directory_symlink(elsewhere, backupFolder);
  EXPECT_EQ(timer.autosaveDirtyTabs(manager, live, wall), 0);
  EXPECT_TRUE(std::filesystem::is_empty(elsewhere));

  std::filesystem::remove(backupFolder);
  std::filesystem::create_directory(backupFolder);
  // Now the folder is real and made by the same user, but others may read it, and that is enough
  // for a refusal. Adding the bit keeps the test independent of the umask.
  std::filesystem::permissions(backupFolder, std::filesystem::perms::others_read,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(timer.autosaveDirtyTabs(manager, live, wall), 0);
  EXPECT_TRUE(std::filesystem::is_empty(backupFolder));
}

TEST_F(AutosaveTimerTest, DeadlinesPassWithoutWaiting) {
  AutosaveTimer timer = makeTimer();
  const std::uint64_t id = openDirty("plan");
  const auto folder =
      keyFolder("session_" + std::to_string(kStartSeconds) + "_" + std::to_string(id));
  // The autosave interval is 1200 seconds, so this stops one second short of it.
  steady += std::chrono::seconds(1199);
  timer.tick(manager, live);
  EXPECT_FALSE(std::filesystem::exists(folder));
  steady += std::chrono::seconds(1);
  // The wall clock is moved separately because it names the file: 14:05 plus 20 minutes gives
  // 1425.
  wall += 20 * 60 * kTicks;
  timer.tick(manager, live);
  EXPECT_TRUE(std::filesystem::exists(folder / "plan_202401311425.kvbin"));
}

// A saved drawing with an older autosave (one line), a newer autosave (two lines) and the saved
// file (three lines), each case changing one thing.
class AutosavePruneTest : public AutosaveTimerTest {
 public:
  void SetUp() override {
    AutosaveTimerTest::SetUp();
    ASSERT_TRUE(documentWithLines(3).saveKvbinFile(saved));
    Document opened;
    ASSERT_TRUE(openKvbinFile(opened, saved));
    // The drawing is opened with its path and no display name. An id of 0 would mean that no tab
    // was opened.
    ASSERT_NE(manager.openTab(std::move(opened), "", saved.string(), TabView{}, TabView{},
                              "Loaded plan.kvbin"),
              0u);
    // A tab with a path is keyed by that path, so its autosaves are found again whatever the
    // session.
    folder = keyFolder(saved.lexically_normal().string());
    std::filesystem::create_directories(folder);
    previous = folder / "plan_202401311400.kvbin";
    newest = folder / "plan_202401311401.kvbin";
    writeAutosave(previous, 1, 100);
    writeAutosave(newest, 2, 200);
  }
  // The size is read after the save, so the marker matches the file. The seconds given, not the
  // time of writing, decide which autosave is the newer one.
  void writeAutosave(const std::filesystem::path& path, int lines, std::uint64_t seconds) {
    ASSERT_TRUE(documentWithLines(lines).saveKvbinFile(path));
    ASSERT_TRUE(
        writeAutosaveMarker(autosaveMarkerPath(path), {seconds, std::filesystem::file_size(path)}));
  }

  std::filesystem::path saved = dir / "plan.kvbin";
  std::filesystem::path folder;
  std::filesystem::path previous;
  std::filesystem::path newest;
};

// In the first case the lines grow from 1 to 2 to 3, from the previous autosave through the newest
// to the saved file. Nothing in the newest is lost when it goes, while the previous one stays.
// Each other case breaks one condition and must delete nothing.
TEST_F(AutosavePruneTest, DeletesOnlyTheSupersededNewestAutosave) {
  struct Case {
    const char* name;
    void (*change)(AutosavePruneTest&);
    int deleted;
  };
  const Case cases[] = {
      {"superseded", [](AutosavePruneTest&) {}, 1},
      {"equal times",
       [](AutosavePruneTest& t) {
         // Both markers now say 100, so neither autosave is the newer one.
         writeAutosaveMarker(autosaveMarkerPath(t.newest),
                             {100, std::filesystem::file_size(t.newest)});
       },
       0},
      {"size changed after marking",
       [](AutosavePruneTest& t) {
         // The marker is left as it was, so the size it names is one byte short.
         std::ofstream(t.newest, std::ios::app | std::ios::binary) << "x";
       },
       0},
      {"single autosave",
       [](AutosavePruneTest& t) {
         std::filesystem::remove(t.previous);
         std::filesystem::remove(autosaveMarkerPath(t.previous));
       },
       0},
      {"above 32 MiB",
       [](AutosavePruneTest& t) {
         // The marker is rewritten with the new size. Otherwise the mismatch would stop the
         // pruning and the limit would go untested.
         std::filesystem::resize_file(t.newest, kMaxPrunedDrawingBytes + 1);
         writeAutosaveMarker(autosaveMarkerPath(t.newest), {200, kMaxPrunedDrawingBytes + 1});
       },
       0},
      {"not on an additive path",
       [](AutosavePruneTest& t) {
         // The newest autosave is replaced by a drawing built on its own, and its marker is
         // renewed so that the content is the one thing that differs.
         Document other;
         Vec2 a{50, 50};
         Vec2 b{60, 60};
         other.store.addLine(a, b, EntityStyle{});
         other.saveKvbinFile(t.newest);
         writeAutosaveMarker(autosaveMarkerPath(t.newest),
                             {200, std::filesystem::file_size(t.newest)});
       },
       0},
      {"tab with unsaved changes",
       [](AutosavePruneTest& t) {
         addLines(t.live, 1);
         t.manager.recordCheckpoint("LINE");
       },
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AutosavePruneTest& self = *this;
    previous = folder / (std::string("prev_") + c.name + ".kvbin");
    newest = folder / (std::string("next_") + c.name + ".kvbin");
    // This clears the autosaves left by SetUp or the case before, so the folder holds just this
    // pair.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    writeAutosave(previous, 1, 100);
    writeAutosave(newest, 2, 200);
    c.change(self);
    // The size is taken after the change, because some cases alter the file themselves. A kept
    // autosave must then stay as the case left it.
    const std::uintmax_t newestSize = std::filesystem::file_size(newest);
    AutosaveTimer timer = makeTimer();
    EXPECT_EQ(timer.pruneSupersededAutosaves(manager, live), c.deleted);
    EXPECT_EQ(std::filesystem::exists(newest), c.deleted == 0);
    EXPECT_EQ(std::filesystem::exists(autosaveMarkerPath(newest)), c.deleted == 0);
    if (c.deleted == 0) {
      EXPECT_EQ(std::filesystem::file_size(newest), newestSize);
    }
    EXPECT_TRUE(std::filesystem::exists(saved));
    // That case removes the previous autosave itself, so there is nothing left to look for.
    if (std::string(c.name) != "single autosave") {
      EXPECT_TRUE(std::filesystem::exists(previous));
      EXPECT_TRUE(std::filesystem::exists(autosaveMarkerPath(previous)));
    }
  }
}

TEST_F(AutosavePruneTest, TheHourlyTickPrunes) {
  AutosaveTimer timer = makeTimer();
  // An hour also passes the 20-minute autosave deadline, but the tab is clean, so no new file
  // joins the two.
  steady += std::chrono::seconds(3600);
  timer.tick(manager, live);
  EXPECT_FALSE(std::filesystem::exists(newest));
  EXPECT_TRUE(std::filesystem::exists(previous));
}

}  // namespace
}  // namespace kv::test
