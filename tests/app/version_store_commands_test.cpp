// The version-store words in the window: matching, the project precondition, GITINIT,
// GITCOMMIT's saved-drawings rule, status, audit, export and restore, the workspace switch,
// the guide, and a compare loaded, polled and shown.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "kalvgit/history.h"
#include "kalvgit/repository.h"
#include "platform/paths/executable_path.h"
#include "tests/app/chrome_window.h"
#include "tests/kalvgit/compare/import_gate.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

namespace fs = std::filesystem;

// A native drawing of one line from (x0, y0) to (x1, y1).
void writeDrawing(const fs::path& path, Vec2 from, Vec2 to) {
  // The folder is made here, so a caller can name a drawing in a folder that does not exist yet,
  // such as plans or elsewhere.
  fs::create_directories(path.parent_path());
  Document drawing;
  drawing.store.addLine(from, to, drawing.defaultEntityStyle());
  std::string reason;
  // A failed ASSERT returns from this helper only. The calling test carries on without the file,
  // and its later checks fail as well.
  ASSERT_TRUE(drawing.saveNativeFile(path, &reason)) << reason;
}

// A window with a.kvbin open from the folder "proj" of a private folder.
struct ProjectWindow : ChromeWindow {
  // The members below are already built when this body runs, so the path is ready and the file is
  // on disk before the window opens it.
  ProjectWindow() {
    writeDrawing(drawing, {0, 0}, {100, 100});
    window.openInNewTab(drawing);
  }
  // The line run as typed; the status text it left.
  const std::string& run(const std::string& line) {
    // The return value refers to the window's live status text. A caller that keeps the reference
    // must finish reading it before the next command runs, because the text changes underneath it.
    EXPECT_TRUE(window.runKalvGitCommand(line)) << line;
    return window.statusText;
  }
  void drawLine() {
    // The empty entry ends LINE. The drawing is left with an unsaved line and no command in
    // progress, so a refused commit can be blamed on the unsaved change alone.
    for (const char* line : {"LINE", "0,0", "10,0", ""})
      submit(line);
  }

  // The order of these three fields matters: each path is built from the one above it, and members
  // are initialised in order of declaration.
  kv::test::TempDir dir;
  fs::path project = dir / "proj";
  fs::path drawing = project / "a.kvbin";
};

TEST(VersionStoreCommands, MatchesWholeWordsInAnyCaseAndNeedsAProject) {
  ProjectWindow w;
  w.window.statusText = "before";
  // A trailing blank is enough to stop a word without arguments from matching. An unmatched line
  // returns false and leaves the status text alone, which the sentinel "before" shows.
  EXPECT_FALSE(w.window.runKalvGitCommand("GITSTATUS "));
  EXPECT_FALSE(w.window.runKalvGitCommand("GITSTATUSX"));
  EXPECT_FALSE(w.window.runKalvGitCommand("LINE"));
  EXPECT_EQ(w.window.statusText, "before");
  EXPECT_EQ(w.run("gitstatus"), "Use GITINIT first");
  EXPECT_EQ(w.run("GITBINDER SHOW"), "Use GITINIT first");
  // With no project open, the words that lack a required argument answer with their usage, not
  // with the GITINIT hint, so the argument check comes before the project check. Cancelling a
  // compare needs no project either.
  EXPECT_EQ(w.run("GITEXPORT"), "GITEXPORT HEAD <new empty output folder>");
  EXPECT_EQ(w.run("GITCOMMIT"), "GITCOMMIT <message>: save project drawings first");
  EXPECT_EQ(w.run("GITBRANCH"), "GITBRANCH <name>: creates branch without checkout");
  EXPECT_EQ(w.run("GITCOMPARE CANCEL"), "KalvGit MVIEW load cancelled");
  EXPECT_EQ(w.run("gitcompare stop"), "KalvGit MVIEW load cancelled");
  EXPECT_EQ(w.run("GITCOMPARE"), "Use GITINIT before MVIEW Compare");

  EXPECT_EQ(w.run("GITINIT"), "KalvGit repository ready; Binder draft: 0 sheet(s)");
  // The project root is the folder of the active drawing, not the file itself.
  EXPECT_EQ(w.window.versionProject.versionProjectRoot, w.project);
  // The one changed file is a.kvbin, which is on disk but not in a commit yet.
  EXPECT_EQ(w.run("GITSTATUS"), "KalvGit main: 1 changed files (saved on disk)");

  // The active drawing no longer a file of the project (switching tabs to a drawing outside
  // closes the project instead).
  fs::rename(w.drawing, w.dir / "moved.kvbin");
  // The rename happens behind the window's back: the tab still has the old path, where there is no
  // longer a file.
  EXPECT_EQ(w.run("GITSTATUS"),
            "KalvGit: Active saved drawing is outside the KalvGit project; open a project drawing "
            "or run GITINIT to switch repositories");
  EXPECT_EQ(w.run("GITBINDER SHOW"),
            "KalvGit: Active saved drawing is outside the KalvGit project; open a project drawing "
            "or run GITINIT to switch repositories");
}

TEST(VersionStoreCommands, InitOpensAProjectAboveAndRefusesBrokenMetadata) {
  ProjectWindow w;
  // The repository is made directly through the library, so the window does not know of it until
  // GITINIT finds it.
  ASSERT_TRUE(kalvgit::initRepository(w.project).ok);
  const fs::path nested = w.project / "plans" / "b.kvbin";
  writeDrawing(nested, {0, 0}, {1, 1});
  w.window.openInNewTab(nested);
  // GITINIT starts from plans/b.kvbin and finds the repository one folder up. It opens that one,
  // so the root is proj and not plans.
  EXPECT_EQ(w.run("GITINIT"), "KalvGit repository ready; Binder draft: 0 sheet(s)");
  EXPECT_EQ(w.window.versionProject.versionProjectRoot, w.project);

  // A ".kalvgit" without its marker between the drawing and the valid project.
  fs::create_directories(w.project / "plans" / ".kalvgit");
  // This is a copy, so the check after the refused GITINIT compares against the earlier root and
  // shows that the open project was kept.
  const fs::path root = w.window.versionProject.versionProjectRoot;
  EXPECT_EQ(w.run("GITINIT"),
            "KalvGit metadata invalid; cannot create nested repository until repaired");
  EXPECT_EQ(w.window.versionProject.versionProjectRoot, root);
}

TEST(VersionStoreCommands, CommitTakesTheRestOfTheLineAndWaitsForSavedProjectDrawings) {
  ProjectWindow w;
  w.run("GITINIT");
  // The trailing blank makes this a commit with an empty message, which is refused with its own
  // text. The bare word gets the usage line instead.
  EXPECT_EQ(w.run("GITCOMMIT "), "KalvGit: Commit message required (up to 4096 bytes)");
  // Only the first blank separates the word from its message. The second belongs to the message,
  // so the history holds " word".
  const std::string& made = w.run("GITCOMMIT  word");
  ASSERT_TRUE(made.starts_with("Commit ")) << made;
  // The status is "Commit " and 12 more characters, 7 + 12 = 19 in all. It has to be read here,
  // before GITSTATUS below replaces the text behind the reference.
  EXPECT_EQ(made.size(), std::string("Commit ").size() + 12);
  const std::vector<kalvgit::SharedCommit> history = kalvgit::listHistory(w.project, 10);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]->message, " word");
  EXPECT_EQ(w.run("GITSTATUS"), "KalvGit main: 0 changed files (saved on disk)");

  // An unsaved drawing outside the project does not hold the commit back.
  const fs::path outside = w.dir / "elsewhere" / "b.kvbin";
  writeDrawing(outside, {0, 0}, {1, 1});
  w.window.openInNewTab(outside);
  w.drawLine();
  w.window.openInNewTab(w.drawing);
  // Opening the outside drawing closed the project, so it has to be opened again before the next
  // commit. GITINIT on an existing repository keeps its history, as the count of 2 commits below
  // shows.
  EXPECT_EQ(w.run("GITINIT"), "KalvGit repository ready; Binder draft: 0 sheet(s)");
  // Nothing in the project has changed since the first commit, and the commit is still accepted.
  EXPECT_TRUE(w.run("GITCOMMIT second").starts_with("Commit ")) << w.window.statusText;
  // Both commits hold the same bytes of a.kvbin, so they share one blob: 2 commits, 1 blob.
  EXPECT_EQ(w.run("GITVERIFY"), "KalvGit integrity OK: 2 commits, 1 blobs");

  // An unsaved project drawing in another tab does, and so does a command in progress.
  const fs::path other = w.project / "c.kvbin";
  writeDrawing(other, {0, 0}, {1, 1});
  w.window.openInNewTab(other);
  w.drawLine();
  // The active tab is the saved a.kvbin again, so the refusal below must come from looking at the
  // other open tabs too.
  w.window.openInNewTab(w.drawing);
  EXPECT_EQ(w.run("GITCOMMIT third"),
            "KalvGit: Save all modified drawings before committing the drawing set");
  // Making a branch does not depend on saved drawings: it succeeds while c.kvbin still has its
  // unsaved line. A second branch of the same name is refused.
  EXPECT_EQ(w.run("GITBRANCH feature"), "Branch created (HEAD unchanged; checkout disabled)");
  EXPECT_EQ(w.run("GITBRANCH feature"), "KalvGit: Branch already exists");
}

TEST(VersionStoreCommands, SpaceTypesABlankIntoAVersionStoreLineWithArguments) {
  ProjectWindow w;
  w.run("GITINIT");
  // The text goes in through the keyboard, unlike run, which hands the window a finished line. If
  // a blank submitted the line here, the message could not hold both words.
  w.type("gitcommit two words");
  // The base class is named because ChromeWindow has a press of its own for mouse positions, which
  // hides the one for keys.
  w.CreatedWindow::press(platform::ui::kVkReturn, '\r');
  EXPECT_TRUE(w.window.statusText.starts_with("Commit ")) << w.window.statusText;
  const std::vector<kalvgit::SharedCommit> history = kalvgit::listHistory(w.project, 10);
  ASSERT_EQ(history.size(), 1u);
  EXPECT_EQ(history[0]->message, "two words");
  // The check ignores case and is true for a word that takes arguments. GITSTATUS takes none and
  // LINE is not a version-store word, so both give false.
  EXPECT_TRUE(AppWindow::isKalvGitArgumentLine("GitBinder"));
  EXPECT_FALSE(AppWindow::isKalvGitArgumentLine("GITSTATUS"));
  EXPECT_FALSE(AppWindow::isKalvGitArgumentLine("LINE"));
}

TEST(VersionStoreCommands, ACommandInProgressHoldsTheCommitBack) {
  ProjectWindow w;
  w.run("GITINIT");
  w.submit("LINE");
  // This guards the premise: LINE must still be waiting for its first point. Nothing has been
  // drawn yet, so the refusal below comes from the running command and not from a changed drawing.
  ASSERT_FALSE(w.window.runtime.activeName.empty());
  EXPECT_EQ(w.run("GITCOMMIT during line"),
            "KalvGit: Save all modified drawings before committing the drawing set");
}

TEST(VersionStoreCommands, ExportAndRestoreWriteNewFoldersOutsideTheProject) {
  ProjectWindow w;
  w.run("GITINIT");
  // The repository exists but has no commit yet, so HEAD names nothing that could be exported. The
  // same folder is used again below, once there is a commit.
  EXPECT_EQ(w.run("GITEXPORT HEAD " + (w.dir / "x").string()), "KalvGit: HEAD has no Commit");
  ASSERT_TRUE(w.run("GITCOMMIT one").starts_with("Commit "));
  // HEAD is accepted in lower case as well.
  EXPECT_EQ(w.run("GITEXPORT head " + (w.dir / "x").string()),
            "KalvGit snapshot exported to a separate folder");
  EXPECT_EQ(kv::test::readFileBytes(w.dir / "x" / "a.kvbin"), kv::test::readFileBytes(w.drawing));
  // One folder is expected after HEAD. With two words the usage is shown, and the second is not
  // joined to the path.
  EXPECT_EQ(w.run("GITEXPORT HEAD a b"), "GITEXPORT HEAD <new empty output folder>");
  EXPECT_EQ(w.run("GITEXPORT HEAD"), "GITEXPORT HEAD <new empty output folder>");

  EXPECT_EQ(w.run("GITRESTORE HEAD relative"),
            "KalvGit: Restore destination must be an absolute new folder");
  // Without a destination the restore picks a new folder next to the project, named after it.
  const std::string& restored = w.run("GITRESTORE HEAD");
  ASSERT_TRUE(restored.starts_with("KalvGit: Snapshot restored to new folder: " +
                                   (w.dir / "proj-restored-").string()))
      << restored;
  // The full name is not known in advance, so the test finds the folder by its prefix and counts
  // the matches. The count also keeps the checks in the loop from being skipped unnoticed.
  int siblings = 0;
  for (const auto& entry : fs::directory_iterator(w.dir.path())) {
    const std::string name = entry.path().filename().string();
    if (!name.starts_with("proj-restored-")) continue;
    ++siblings;
    // The prefix has 14 characters, so the whole name has 14 + 10 + 1 + 7 = 32.
    EXPECT_EQ(name.size(), std::string("proj-restored-").size() + 10 + 1 + 7);
    EXPECT_EQ(kv::test::readFileBytes(entry.path() / "a.kvbin"),
              kv::test::readFileBytes(w.drawing));
  }
  EXPECT_EQ(siblings, 1);
}

TEST(VersionStoreCommands, TheWorkspaceSwitchAndTheGuide) {
  ProjectWindow w;
  // The page starts on another mode, so the check for mode 0 shows that the switch resets it.
  w.window.versionProject.versionStore.mode = VersionStorePanel::kBinder;
  EXPECT_EQ(w.run("KALVGIT"), "KalvGit workspace");
  EXPECT_TRUE(w.window.versionProject.versionStore.shown);
  EXPECT_EQ(w.window.versionProject.versionStore.mode, 0);
  // This is a second word for the same switch, so it hides the page that KALVGIT has just shown.
  EXPECT_EQ(w.run("gitpanel"), "CAD workspace");
  EXPECT_FALSE(w.window.versionProject.versionStore.shown);

  EXPECT_EQ(w.run("GITHELP"), "KalvGit guide not installed (docs/kalvgit)");
  EXPECT_TRUE(w.launcher->opened.empty());
  // The guide beside the test program, as the build puts it beside the desktop program.
  const fs::path guide = executableDirectory() / "docs" / "kalvgit" / "guide_ko.html";
  // These files go into the test program's own folder and not into the private one. They have to
  // be removed at the end, or the "not installed" check above would fail on the next run.
  fs::create_directories(guide.parent_path());
  std::ofstream(guide) << "<html></html>";
  EXPECT_EQ(w.run("GITHELP"), "Opening KalvGit guide and real screenshots");
  ASSERT_EQ(w.launcher->opened.size(), 1u);
  EXPECT_EQ(w.launcher->opened[0], "file://" + guide.string());
  // The guide is still there, so the failure reported now comes from the launcher and not from a
  // missing file.
  w.launcher->succeeds = false;
  EXPECT_EQ(w.run("GITHELP"), "Could not open KalvGit guide");
  fs::remove_all(executableDirectory() / "docs");
}

TEST(VersionStoreCommands, TheVersionStoreButtonOpensThePage) {
  ProjectWindow w;
  const float width = w.window.layout.width;
  // The button is found from the right edge of the window, so the position is worked out from the
  // current layout width.
  w.press(width - 170.0f, 20.0f);
  EXPECT_TRUE(w.window.versionProject.versionStore.shown);
  EXPECT_EQ(w.window.statusText, "KalvGit workspace");
}

// Compares run on the loader's thread; the test waits for it, then ticks the poll timer.
struct CompareWindow : ProjectWindow {
  // The history ends up with two commits of a.kvbin: HEAD~1 has the line from x 0 to 100 and HEAD
  // the one from x 100 to 200.
  CompareWindow() {
    run("GITINIT");
    run("GITCOMMIT red");
    // The file is rewritten on disk while the tab keeps its first contents. The tab has no unsaved
    // change, so the commit is not held back, and it takes the new bytes from disk.
    writeDrawing(drawing, {100, 0}, {200, 50});
    run("GITCOMMIT blue");
  }
  // Loads from now on wait at their first import until gate is released.
  void holdImportsAt(kalvgit::test::ImportGate& gate) {
    // The default services stay in place except for the native importer, which is wrapped. The
    // wrapper holds the gate by reference, so a test must release the gate and call finishLoad
    // before the gate goes out of scope. The gates are declared after the window and so are
    // destroyed before it.
    kalvgit::CompareServices services = kalvgit::defaultCompareServices();
    // The default importer is copied out before the member is replaced, so the wrapper has
    // something to pass the call on to.
    const kalvgit::CompareImporter kvbin = services.kvbin;
    services.kvbin = [&gate, kvbin](Document& document, const fs::path& file, std::string* error) {
      gate.arriveAndWait();
      return kvbin(document, file, error);
    };
    // This replaces the whole loader, so it has to come before the compare is started.
    window.versionProject.mviewLoader = std::make_unique<kalvgit::AsyncCompareLoader>(services);
  }
  void finishLoad() {
    // The wait is for the worker's end and not for a result, so it also serves after a cancel. The
    // limit of 30 seconds turns a hang into a failure.
    ASSERT_TRUE(window.versionProject.mviewLoader->waitForWorkerEnd(std::chrono::seconds(30)));
    // The timer message is sent by hand. The poll runs at a known moment, and it runs even if the
    // window has already stopped its timer.
    send(platform::ui::kWmTimer, kTimerMviewCompare);
  }
};

TEST(VersionStoreCompare, ATypedCompareLoadsAndTheTimerInstallsIt) {
  CompareWindow w;
  // The command returns while the load is still going on. The result is installed by the poll, so
  // up to finishLoad only the page, the status and the timer can be checked.
  EXPECT_EQ(w.run("gitcompare"),
            "KalvGit MVIEW: loading verified snapshots (GITCOMPARE CANCEL to stop)");
  EXPECT_TRUE(w.window.versionProject.versionStore.shown);
  EXPECT_EQ(w.window.versionProject.versionStore.mode, VersionStorePanel::kCompare);
  EXPECT_EQ(w.host.timers[kTimerMviewCompare], kMviewPollPeriodMs);
  w.finishLoad();
  EXPECT_TRUE(w.window.statusText.starts_with("MVIEW Compare ready (read-only): a.kvbin | "))
      << w.window.statusText;
  EXPECT_FALSE(w.host.timers.contains(kTimerMviewCompare));
  // The compare is dereferenced below, so the test has to stop here if nothing was installed.
  ASSERT_TRUE(w.window.versionProject.mviewCompare);
  EXPECT_TRUE(w.window.layout.versionStorePanel.compareReady);
  // The two lines together cover x from 0 to 200, so the view is centred at (0 + 200) / 2 = 100.
  EXPECT_DOUBLE_EQ(w.window.versionProject.mviewCompare->viewCentre.x, 100.0);
  // The path is copied because the compare that owns it is gone after the next command, when the
  // folder is looked for again.
  const fs::path oldSide = w.window.versionProject.mviewCompare->sides[0].folder;
  EXPECT_TRUE(fs::is_directory(oldSide));
  // The compare had already shown the page, so the switch now hides it. Leaving the page drops the
  // compare, and its snapshot folder is deleted with it.
  EXPECT_EQ(w.run("KALVGIT"), "CAD workspace");
  EXPECT_FALSE(w.window.versionProject.mviewCompare);
  EXPECT_FALSE(fs::exists(oldSide));
}

TEST(VersionStoreCompare, EscCancelsARunningLoadAndNothingArrivesLater) {
  CompareWindow w;
  kalvgit::test::ImportGate gate;
  w.holdImportsAt(gate);
  w.run("GITCOMPARE HEAD~1 HEAD a.kvbin");
  // From here the worker is known to be inside an import, so Esc meets a load that is really
  // running, whatever the timing.
  gate.waitForArrival();
  EXPECT_TRUE(w.window.layout.versionStorePanel.compareLoading);
  w.toCommandLine(platform::ui::kWmKeyDown, platform::ui::kVkEscape);
  EXPECT_EQ(w.window.statusText, "KalvGit MVIEW cancelled");
  // The loader counts as idle right after the cancel, although its worker is still held at the
  // gate.
  EXPECT_FALSE(w.window.versionProject.mviewLoader->isBusy());
  EXPECT_FALSE(w.host.timers.contains(kTimerMviewCompare));
  gate.release();
  // The worker now runs to its end and the poll is forced once more. The cancelled text must
  // survive, and no compare may appear.
  w.finishLoad();
  EXPECT_EQ(w.window.statusText, "KalvGit MVIEW cancelled");
  EXPECT_FALSE(w.window.versionProject.mviewCompare);
}

TEST(VersionStoreCompare, AResultForADrawingThatLeftTheProjectIsDiscarded) {
  CompareWindow w;
  kalvgit::test::ImportGate gate;
  w.holdImportsAt(gate);
  w.run("GITCOMPARE");
  gate.waitForArrival();
  // The drawing leaves the project while the worker is held, so the change falls between the start
  // of the load and the poll. The poll has to check the active drawing again before it installs a
  // result.
  fs::rename(w.drawing, w.dir / "moved.kvbin");
  gate.release();
  w.finishLoad();
  EXPECT_EQ(w.window.statusText, "KalvGit MVIEW discarded: active drawing changed project");
  EXPECT_FALSE(w.window.versionProject.mviewCompare);
}

}  // namespace
}  // namespace kv::ui
