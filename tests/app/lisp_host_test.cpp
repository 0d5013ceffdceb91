// The window's LISP host with the real worker: loading the switched-on scripts, typed and keyed
// C: commands, conflicts with CAD commands, and the host calls the window answers.
#include <gtest/gtest.h>

#include <string>

#include "app/lisp_command_line.h"
#include "lisp/lisp_printer.h"
#include "tests/app/lisp_host_window.h"
#include "tests/support/recording_uri_launcher.h"

namespace kv::ui {
namespace {

using test::readFileBytes;

TEST(LispHostLibrary, NoScriptOnStartsNoWorkerAndOffScriptsLeaveNamesToTheRuntime) {
  LispHostWindow w;
  // A newly indexed script outside the builtin folder starts switched off, so this command is
  // known to the library but not offered.
  w.script("box.lsp", "(defun c:offbox () (command \"LINE\" '(0 0) '(1 1) \"\"))");
  w.window.indexLispLibrary();
  EXPECT_EQ(w.window.statusText, "LISP library indexed: 1 script(s)");
  w.window.loadLispLibraryIntoWorker();
  // Ready means that nothing is left to load, not that a process runs. With no script switched on,
  // the worker is not even started.
  EXPECT_TRUE(w.window.lispHost.lispWorkerReady);
  EXPECT_FALSE(w.window.lispWorker.running());
  w.submit("OFFBOX");
  EXPECT_FALSE(w.window.lispWorker.running());
  EXPECT_EQ(w.window.statusText, "Unknown command: OFFBOX");
  EXPECT_TRUE(w.window.document.store.lines.empty());
}

TEST(LispHostLibrary, ALibraryInTheStartingFolderIsNeverRead) {
  LispHostWindow w;
  // The planted script sits in a builtin folder, so it would be switched on at once if the scan
  // looked in the working directory.
  const std::filesystem::path planted = w.temp / "start" / "lisp_library";
  std::filesystem::create_directories(planted / "ostrelin_builtin");
  test::writeFileBytes(planted / "ostrelin_builtin" / "planted.lsp", "(defun c:planted () 1)");
  // Even with the program's own folder missing, which is then made.
  std::filesystem::remove_all(w.program() / "lisp_library");
  // The working directory belongs to the whole process. It is put back right after the scan,
  // before any check, so that later tests do not inherit it.
  const std::filesystem::path working = std::filesystem::current_path();
  std::filesystem::current_path(planted.parent_path());
  w.window.indexLispLibrary();
  std::filesystem::current_path(working);
  EXPECT_EQ(w.window.statusText, "LISP library indexed: 0 script(s)");
  EXPECT_TRUE(w.window.lispHost.lispLibrary.entries.empty());
  EXPECT_EQ(w.window.lispHost.lispLibraryFolder, w.program() / "lisp_library");
  EXPECT_TRUE(std::filesystem::is_directory(w.program() / "lisp_library"));
}

TEST(LispHostLibrary, BuiltinScriptsAreSwitchedOnOnceUntilTheMarkerGoes) {
  LispHostWindow w;
  w.script("ostrelin_builtin/frame.lsp", "(defun c:frame () 1)");
  // Only the builtin folder directly inside the library counts; one of the same name further down
  // does not switch its scripts on.
  w.script("deeper/ostrelin_builtin/other.lsp", "(defun c:other () 1)");
  w.window.indexLispLibrary();
  EXPECT_TRUE(w.entry("frame.lsp").active);
  EXPECT_FALSE(w.entry("other.lsp").active);
  const std::filesystem::path marker = w.settingsFile("ostrelin_lisp_l_registered.state");
  EXPECT_EQ(readFileBytes(marker), "KALVENOR_OSTRELIN_LISP_L_REGISTERED\n");

  // The marker now exists, so the next scan respects this choice. Without the marker, the scan
  // treats the library as new and switches the script on again, as the last lines show.
  w.window.switchLispScript(w.entry("frame.lsp").id, false);
  w.window.indexLispLibrary();
  EXPECT_FALSE(w.entry("frame.lsp").active);
  std::filesystem::remove(marker);
  w.window.indexLispLibrary();
  EXPECT_TRUE(w.entry("frame.lsp").active);
}

TEST(LispHostLibrary, PlainFileNamedLikeTheFolderFailsTheScan) {
  LispHostWindow w;
  // The folder has to go before a file can take its name. A missing folder is created by the scan,
  // but a file in its place is left alone and reported.
  std::filesystem::remove_all(w.program() / "lisp_library");
  test::writeFileBytes(w.program() / "lisp_library", "not a folder");
  w.window.indexLispLibrary();
  EXPECT_EQ(w.window.statusText, "LISP library: LISP directory does not exist (" +
                                     (w.program() / "lisp_library").string() + ")");
}

TEST(LispHostLibrary, OpensTheLibraryFolderThroughTheDesktop) {
  LispHostWindow w;
  auto launcher = std::make_unique<test::RecordingUriLauncher>();
  // The reference is taken before the pointer is moved into the window. It stays valid because the
  // move hands over ownership without moving the launcher itself.
  test::RecordingUriLauncher& opened = *launcher;
  w.window.uriLauncher = std::move(launcher);
  w.window.indexLispLibrary();
  w.window.openLispLibraryFolder();
  ASSERT_EQ(opened.opened.size(), 1u);
  EXPECT_EQ(opened.opened[0], platform::fileUriOf(w.program() / "lisp_library"));
  EXPECT_EQ(w.window.statusText,
            "Opened LISP library folder \xC2\xB7 copy .LSP files here, then Rescan");
  opened.succeeds = false;
  w.window.openLispLibraryFolder();
  EXPECT_EQ(w.window.statusText, "Could not open LISP library folder");
}

TEST(LispHostLibrary, TopLevelHostCallRejectsTheScriptAndSavesItOff) {
  LispHostWindow w;
  // The getpoint stands outside any function, so it would run during the load, when no host call
  // can be answered. The whole script is rejected, even though the defun after it is sound.
  w.script("ask.lsp", "(setq p (getpoint))\n(defun c:ask () 1)");
  w.switchOn({"ask.lsp"});
  EXPECT_EQ(w.window.statusText, "LISP worker library: 0 loaded, 1 rejected");
  EXPECT_FALSE(w.entry("ask.lsp").active);
  // The 0 between tabs is the saved off state, so the script is not tried again at the next start.
  EXPECT_NE(readFileBytes(w.settingsFile("lisp_registry.state")).find("\t0\t"), std::string::npos);
  // The library's summary replaced the load's own message; one load shows it.
  ASSERT_TRUE(w.window.ensureLispWorker());
  EXPECT_FALSE(w.window.loadLispFile(w.entry("ask.lsp")));
  EXPECT_EQ(w.window.statusText, "LISP load stopped at top-level host call: GETPOINT");
}

TEST(LispHostLibrary, MissingWorkerIsReportedWithItsPath) {
  LispHostWindow w(false);
  EXPECT_FALSE(w.window.ensureLispWorker());
  const std::string path = (w.program() / "kalvenor_lisp_worker").string();
  EXPECT_TRUE(w.window.statusText.starts_with("LISP worker unavailable: ")) << w.window.statusText;
  EXPECT_TRUE(w.window.statusText.ends_with(" (" + path + ")")) << w.window.statusText;
  // The fixed text has two spaces where an empty reason would stand. A longer status therefore
  // proves that some reason was given.
  EXPECT_GT(w.window.statusText.size(),
            std::string("LISP worker unavailable:  ()").size() + path.size());
}

TEST(LispHostLibrary, ContextFollowsTheGridFrameAndFloorsTheCellSize) {
  LispHostWindow w;
  DraftingSettings settings = w.window.document.draftingSettings();
  // A spacing of zero would give a cell size of zero; the context raises it to 1e-9 so that it
  // stays positive.
  settings.gridSnapSpacing = 0.0;
  w.window.document.setDraftingSettings(settings);
  w.window.document.gridOrigin = {10.0, 0.0};
  const LispWorkerContext context = w.window.buildLispContext();
  EXPECT_EQ(context.cellSize, 1e-9);
  EXPECT_EQ(context.contextId, 1u);
  // Frame 1 is the grid frame: the origin's x of 10 becomes its shift, while its scale stays 1.
  EXPECT_EQ(context.frames[1].tx, 10.0);
  EXPECT_EQ(context.frames[1].a, 1.0);
}

TEST(LispHostTyped, CommandCallRunsFourLinesAndDrawsTheLine) {
  LispHostWindow w;
  // The four arguments become four command lines: LINE, "0,0", "10,0" and an empty one that ends
  // LINE as Enter would.
  w.script("box.lsp", "(defun c:box () (command \"LINE\" (list 0 0) (list 10 0) \"\"))");
  w.switchOn({"box.lsp"});
  EXPECT_EQ(w.window.statusText, "LISP worker library: 1 loaded");
  // The name is typed in lower case on purpose, since command names match without regard to case.
  w.submit("box");
  EXPECT_EQ(w.window.statusText, "LISP completed: T");
  ASSERT_EQ(w.window.document.store.lines.size(), 1u);
  const std::span<const std::uint64_t> ids = w.window.document.store.entityIds();
  const std::optional<LineRecord> line = w.window.document.store.findLine(ids.front());
  ASSERT_TRUE(line);
  EXPECT_EQ(line->a, (Vec2{0.0, 0.0}));
  EXPECT_EQ(line->b, (Vec2{10.0, 0.0}));
  // If the empty last argument had been dropped, LINE would still be waiting for its next point.
  EXPECT_TRUE(w.window.runtime.activeName.empty());
  EXPECT_TRUE(w.host.commandLine.empty());
}

TEST(LispHostTyped, TwoTokenLineNeverRunsLisp) {
  LispHostWindow w;
  w.script("box.lsp", "(defun c:box () (command \"LINE\" (list 0 0) (list 10 0) \"\"))");
  w.switchOn({"box.lsp"});
  // Only a line that is a single word is looked up among the scripts. With an argument behind it,
  // the line goes to the CAD runtime.
  w.submit("BOX 5");
  EXPECT_EQ(w.window.statusText.find("LISP completed"), std::string::npos);
  EXPECT_TRUE(w.window.document.store.lines.empty());
}

TEST(LispHostTyped, ReservedNameAsksBeforeAnythingRuns) {
  LispHostWindow w;
  // The script draws a circle, so it could not be mistaken for the CAD command of the same name.
  w.script("line.lsp", "(defun c:line () (command \"CIRCLE\" (list 0 0) 5))");
  w.switchOn({"line.lsp"});
  w.submit("LINE");
  EXPECT_EQ(w.window.statusText, "LISP command conflict: LINE \xC2\xB7 choose in LISP tab");
  EXPECT_TRUE(w.window.runtime.activeName.empty());
  ASSERT_TRUE(w.window.lispHost.pendingLispConflict);
  EXPECT_TRUE(w.window.lispHost.lispPanelShown);

  // The decision is only stored. The command that raised the conflict is not repeated, so it has
  // to be typed again below.
  w.window.decideLispConflict(LispConflictChoice::kCad);
  EXPECT_EQ(w.window.statusText, "LISP command decision saved; enter the command again");
  // After a header line, the file holds one row per command: the name, a tab and the choice.
  EXPECT_EQ(readFileBytes(w.settingsFile("lisp_conflicts.state")),
            "KALVENOR_LISP_CONFLICT_V1\nLINE\tCAD\n");
  EXPECT_FALSE(w.window.lispHost.pendingLispConflict);
  w.submit("LINE");
  EXPECT_EQ(w.window.runtime.activeName, "LINE");
}

TEST(LispHostTyped, PanelRecordShowsTheConflictAndItsChoices) {
  LispHostWindow w;
  // No CAD command is called ZOOMX, so this conflict is purely between two scripts.
  w.script("a.lsp", "(defun c:zoomx () 1)");
  w.script("b.lsp", "(defun c:zoomx () 2)");
  w.switchOn({"a.lsp", "b.lsp"});
  w.submit("ZOOMX");
  ASSERT_TRUE(w.window.lispHost.pendingLispConflict);
  const LispLibraryView& view = w.window.updateLispLibraryView();
  EXPECT_TRUE(view.lispViewActive);
  // The view points at the library's own list rather than a copy, so it is valid only as long as
  // that list is.
  EXPECT_EQ(view.entries, &w.window.lispHost.lispLibrary.entries);
  // Keeping CAD is offered only if a CAD command has the name; the next candidate, only if there
  // is more than one script.
  EXPECT_FALSE(view.offerKeepCad);
  EXPECT_TRUE(view.offerNextCandidate);
  // Candidates are shown in order of their ids, which need not follow the file names, so the test
  // works out which script comes first.
  const std::string& first =
      w.entry(w.entry("a.lsp").id < w.entry("b.lsp").id ? "a.lsp" : "b.lsp").name;
  EXPECT_EQ(view.collisionMessage,
            "LISP command 'ZOOMX' also exists as a CAD command or in another LISP.\n\nProvider: " +
                first + " (1/2)\nChoose authority below, then enter the command again.");
  // This only turns to the other candidate; the conflict stays open until one is chosen or only
  // one provider is left.
  w.window.decideLispConflict(LispConflictChoice::kNextScript);
  EXPECT_NE(w.window.updateLispLibraryView().collisionMessage.find("(2/2)"), std::string::npos);
  // Switching the shown script off leaves one provider: no conflict, no decision stored.
  w.window.decideLispConflict(LispConflictChoice::kSwitchShownScriptOff);
  EXPECT_FALSE(w.window.lispHost.pendingLispConflict);
  EXPECT_TRUE(w.window.updateLispLibraryView().collisionMessage.empty());
  EXPECT_TRUE(w.window.lispHost.lispConflicts.decisions.empty());
  w.submit("ZOOMX");
  // Which script is left depends on the ids, so the result may be 1 or 2 and only the start of the
  // message is checked.
  EXPECT_TRUE(w.window.statusText.starts_with("LISP completed: ")) << w.window.statusText;
}

TEST(LispHostTyped, UsingTheShownScriptRunsItNextTime) {
  LispHostWindow w;
  // The script calls LINE from inside C:LINE. That inner call has to reach the CAD command even
  // after the script was chosen for the typed name, or it would call itself again.
  w.script("line.lsp", "(defun c:line () (command \"LINE\" (list 0 0) (list 3 4) \"\"))");
  w.switchOn({"line.lsp"});
  w.submit("LINE");
  w.window.decideLispConflict(LispConflictChoice::kUseShownScript);
  w.submit("LINE");
  EXPECT_EQ(w.window.statusText, "LISP completed: T");
  EXPECT_EQ(w.window.document.store.lines.size(), 1u);
}

TEST(LispHostKey, ShortcutKeyRunsTheScriptAndKeybindLeavesItAlone) {
  LispHostWindow w;
  w.script("box.lsp", "(defun c:box () (command \"LINE\" (list 0 0) (list 10 0) \"\"))");
  w.switchOn({"box.lsp"});
  // The shortcut is set directly on the library entry, without going through the LISP tab.
  w.window.lispHost.lispLibrary.findById(w.entry("box.lsp").id)->shortcut = "F4";
  w.window.keyboardState.keyBindingsFile = w.settingsFile("custom_keys.tsv");
  // KEYBIND has to refuse a key that a script holds, or F4 would have two meanings.
  w.submit("KEYBIND F4 CIRCLE");
  EXPECT_EQ(w.window.statusText,
            "Keymap: Shortcut is assigned to a LISP script; remove that binding in LISP tab first");
  // Whatever the refused KEYBIND left in the line is removed before the key is pressed.
  w.host.commandLine.clear();
  w.send(platform::ui::kWmKeyDown, platform::ui::kVkF4);
  EXPECT_EQ(w.window.statusText, "LISP completed: T");
  EXPECT_EQ(w.window.document.store.lines.size(), 1u);
}

TEST(LispHostKey, RunsAfterTheWorkerWasKilled) {
  LispHostWindow w;
  w.script("box.lsp", "(defun c:box () (command \"LINE\" (list 0 0) (list 10 0) \"\"))");
  w.switchOn({"box.lsp"});
  ASSERT_TRUE(w.window.lispHost.lispWorkerReady);
  // A worker that ended since the library was loaded took the scripts with it.
  w.window.lispWorker.stop();
  w.window.runLispCommand(w.entry("box.lsp"));
  EXPECT_EQ(w.window.statusText, "LISP completed: T");
  EXPECT_EQ(w.window.document.store.lines.size(), 1u);
}

TEST(LispHostCalls, CommandArgumentsBecomeLines) {
  // Nil becomes an empty line, which acts as Enter. Lists of two or three numbers become
  // coordinates, while a list with anything else in it is printed as LISP. Reals get up to 17
  // significant digits so that they read back as the same double, which is why 0.1 looks so long.
  const struct {
    LispValue value;
    std::string line;
  } cases[] = {
      {LispValue(), ""},
      {LispValue::makeString("LINE"), "LINE"},
      {LispValue::makeSymbol("_X"), "_X"},
      {makeLispPoint(0.1, 0.0, 2.5), "0.10000000000000001,0,2.5"},
      {LispValue::makeList({LispValue::makeReal(10), LispValue::makeReal(0)}), "10,0"},
      {LispValue::makeList(
           {LispValue::makeReal(1), LispValue::makeReal(2), LispValue::makeString("a")}),
       "(1 2 \"a\")"},
      {LispValue::makeReal(0.5), "0.5"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(lispCommandLine(c.value), c.line) << c.line;
}

TEST(LispHostCalls, SixtyFourSelectionsStopTheChainAndEndTheSession) {
  LispHostWindow w;
  // One line in the drawing gives each selection something to find.
  w.line({0, 0}, {1, 1});
  // Sixty-four selections, the last answer of which would let the program complete, and one
  // more, which leaves the session waiting when the guard stops the chain.
  std::string calls;
  // Each ssget is one host call that the window answers at once by resuming the worker, so 64 of
  // them make a chain of 64 without any input from the user.
  for (int i = 0; i < 64; ++i)
    calls += " (ssget \"_X\")";
  w.script("many.lsp",
           "(defun c:many ()" + calls + " T)\n(defun c:more ()" + calls + " (ssget \"_X\") T)");
  w.switchOn({"many.lsp"});
  w.submit("MANY");
  EXPECT_EQ(w.window.statusText, "LISP host continuation guard exceeded");
  EXPECT_EQ(w.window.lispHost.lispPendingSession, 0u);
  EXPECT_EQ(w.window.document.store.lines.size(), 1u);

  w.submit("MORE");
  EXPECT_EQ(w.window.statusText, "LISP host continuation guard exceeded");
  // MORE's session is the worker's second; the guard ended it.
  std::string error;
  // A session that was still open would answer with another host call or complete. Neither may
  // happen here, so the session has ended in the worker too, not just in the window.
  const LispEvalResult after = w.window.lispWorker.resume(2, LispValue(), &error);
  EXPECT_NE(after.evalStatus, kLispEvalHostCall);
  EXPECT_NE(after.evalStatus, kLispEvalOk);
}

TEST(LispHostCalls, GetPointIsAnsweredInTheGridFrameByTheNextPick) {
  LispHostWindow w;
  // With the grid origin at x = 10, the pick at (12, 5) has to arrive as (2 5 0).
  w.window.document.gridOrigin = {10.0, 0.0};
  w.script("gp.lsp", "(defun c:gp () (getpoint))");
  w.switchOn({"gp.lsp"});
  w.submit("GP");
  EXPECT_EQ(w.window.statusText, "LISP waiting for CAD host: GETPOINT (Esc cancels)");
  EXPECT_NE(w.window.lispHost.lispPendingSession, 0u);
  ASSERT_TRUE(w.window.answerLispCanvasPick({12.0, 5.0}));
  EXPECT_EQ(w.window.statusText, "LISP completed: (2 5 0)");
  EXPECT_EQ(w.window.lispHost.lispPendingSession, 0u);
  // False tells the caller that no request took the pick, so the click can go to something else.
  EXPECT_FALSE(w.window.answerLispCanvasPick({12.0, 5.0}));
}

TEST(LispHostCalls, ParkedPointRequestTakesTheCanvasClickBeforeTheCommand) {
  LispHostWindow w;
  w.script("gp.lsp", "(defun c:gp () (getpoint))");
  w.switchOn({"gp.lsp"});
  w.submit("GP");
  // LINE is started while the point request is still waiting, so both now want the next click.
  w.submit("LINE");
  ASSERT_EQ(w.window.runtime.activeName, "LINE");
  // LINE's prompt is kept so that the test can later tell whether LINE reacted to a click.
  const std::string prompt = w.window.statusText;
  const platform::ui::PixelPoint at = w.pixelOf({30, 40});
  // A drag that starts and ends on the same pixel is a plain click.
  w.dragPixels(at, at);
  EXPECT_TRUE(w.window.statusText.starts_with("LISP completed: (")) << w.window.statusText;
  EXPECT_EQ(w.window.lispHost.lispPendingSession, 0u);
  EXPECT_TRUE(w.window.document.store.lines.empty());

  // Once the request is answered, the command gets the clicks again.
  w.window.statusText = prompt;
  // The same click now goes to LINE, which takes it as a point and changes the prompt.
  w.dragPixels(at, at);
  EXPECT_NE(w.window.statusText, prompt);
}

TEST(LispHostCalls, GetDistWithABaseAnswersOnOnePickWithoutOnTwo) {
  LispHostWindow w;
  // With a base point, one pick is enough: (0,0) to (3,4) is 5. Without one, the first pick
  // becomes the base: (1,1) to (7,9) is 6 across and 8 up, so 10.
  w.script("d.lsp", "(defun c:dbase () (getdist '(0 0)))\n(defun c:dfree () (getdist))");
  w.switchOn({"d.lsp"});
  w.submit("DBASE");
  ASSERT_TRUE(w.window.answerLispCanvasPick({3.0, 4.0}));
  EXPECT_EQ(w.window.statusText, "LISP completed: 5");

  w.submit("DFREE");
  ASSERT_TRUE(w.window.answerLispCanvasPick({1.0, 1.0}));
  EXPECT_EQ(w.window.statusText, "LISP GETDIST: specify second point");
  // The first pick is held by the window and the worker is not resumed yet, so the session has to
  // stay open.
  EXPECT_NE(w.window.lispHost.lispPendingSession, 0u);
  ASSERT_TRUE(w.window.answerLispCanvasPick({7.0, 9.0}));
  EXPECT_EQ(w.window.statusText, "LISP completed: 10");
}

TEST(LispHostCalls, EntGetWaitsUntilEscCancelsIt) {
  LispHostWindow w;
  w.script("e.lsp", "(defun c:eg () (entget \"KVENT:1\"))");
  w.switchOn({"e.lsp"});
  w.submit("EG");
  EXPECT_EQ(w.window.statusText, "LISP waiting for CAD host: ENTGET (Esc cancels)");
  // Cancelling clears the window's copy of the number, so it is saved here for the check at the
  // end.
  const std::uint64_t session = w.window.lispHost.lispPendingSession;
  ASSERT_NE(session, 0u);
  // A request that does not ask for a point leaves the pick alone and goes on waiting.
  EXPECT_FALSE(w.window.answerLispCanvasPick({1.0, 1.0}));
  w.toCommandLine(platform::ui::kWmKeyDown, platform::ui::kVkEscape);
  EXPECT_EQ(w.window.statusText, "LISP host continuation cancelled");
  EXPECT_EQ(w.window.lispHost.lispPendingSession, 0u);
  std::string error;
  // Resuming the old number must not succeed: Esc has to end the session in the worker as well as
  // clear it in the window.
  EXPECT_NE(w.window.lispWorker.resume(session, LispValue(), &error).evalStatus, kLispEvalOk);
}

}  // namespace
}  // namespace kv::ui
