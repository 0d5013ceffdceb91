// Presses on the properties page's LISP library view, with the real worker: the Object and LISP
// tabs, the folder buttons, the script rows, the load and Set Key buttons and the conflict card.
#include <gtest/gtest.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <string>

#include "app/shell/layout/side_panel_geometry.h"
#include "platform/ui/virtual_keys.h"
#include "tests/app/lisp_host_window.h"
#include "tests/support/recording_uri_launcher.h"

namespace kv::ui {
namespace {

using test::readFileBytes;

// The middle dot U+00B7 in UTF-8 with a space on each side; the space after \xB7 also ends the hex
// escape.
constexpr char kDot[] = " \xC2\xB7 ";

// A script's line in the state file: its id as 16 hex digits, its switch and its shortcut.
std::string stateLine(std::uint64_t id, bool on, const std::string& shortcut) {
  // An id of 64 bits has at most 16 hex digits, so the conversion fits for every id and ec needs
  // no check. to_chars writes no terminating zero, which is why end marks the length.
  char digits[16];
  const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, id, 16);
  // Zeros on the left fill the id up to 16 digits: 0x1f gives the two digits "1f" and fourteen
  // zeros before them. The newline is part of the line, so a search for a line without a shortcut
  // cannot match one that has a shortcut.
  return std::string(static_cast<std::size_t>(16 - (end - digits)), '0') +
         std::string(digits, end) + (on ? "\t1\t" : "\t0\t") + shortcut + "\n";
}

// The LISP view shown on the properties page, pressed at the centres of the rectangles it is
// painted with.
struct LispPanelWindow : LispHostWindow {
  LispPanelWindow() { window.chromeState.panelPage = kPanelPageProperties; }
  // Lays the page out anew from the window's current library, scroll position and selection. A
  // press can change these, so ask again after each press instead of keeping an old layout.
  LispLibraryPanelLayout page() const {
    const std::vector<LispLibraryEntry>& entries = window.lispHost.lispLibrary.entries;
    // Stays empty when the selected id belongs to no entry, and the page is then laid out without
    // a selected row.
    std::optional<std::size_t> selected;
    for (std::size_t i = 0; i < entries.size(); ++i)
      if (entries[i].id == window.lispHost.lispSelectedId) selected = i;
    // A scroll position past the end of the list is brought back to the number of entries.
    const std::size_t first = std::min<std::size_t>(window.lispHost.lispFirstRow, entries.size());
    return layoutLispPanel(window.layout.sidePanel, entries.size(), first, selected);
  }
  // Clicks through handleChromeClick directly, not through the host's mouse messages. An empty
  // rectangle fails the test and sends no click, but the assertion leaves only this function: the
  // calling test runs on.
  void press(const platform::CanvasRect& rect) {
    ASSERT_FALSE(rect.isEmpty());
    window.handleChromeClick((rect.left + rect.right) / 2.0f, (rect.top + rect.bottom) / 2.0f);
  }
  // Goes through the tab itself, so the window may refuse it; the SUCH test below relies on that.
  void showLisp() { press(page().lispTab); }
  // The row of the named script among those shown.
  platform::CanvasRect row(const std::string& name) const {
    // Only the rows laid out are searched, so a script scrolled out of view is not found. Each
    // row's entry is an index into the whole library, not into the shown rows.
    const LispLibraryPanelLayout shown = page();
    for (const LispPanelRow& r : shown.rows)
      if (window.lispHost.lispLibrary.entries[r.entry].name == name) return r.row;
    // The failure does not stop the test; the empty rectangle returned then makes press() fail too
    // instead of clicking somewhere at random.
    ADD_FAILURE() << "no row " << name;
    return {};
  }
  // Sets the selection without a press, so the script's comments are not expanded and no status
  // text is written. An unknown name throws from entry().
  void select(const std::string& name) { window.lispHost.lispSelectedId = entry(name).id; }
};

// The buttons of the library view must be dead while the object view is shown, even at the very
// place where they would be painted.
TEST(LispPanelTabs, TheTabsSwitchBetweenObjectAndLibrary) {
  LispPanelWindow w;
  w.script("box.lsp", "(defun c:box () 1)");
  w.window.indexLispLibrary();
  // The object view: the library's buttons are not there.
  w.press(w.page().rescanButton);
  EXPECT_EQ(w.window.statusText, "LISP library indexed: 1 script(s)");
  // With a second script in the folder, a rescan would raise the count to 2. The count staying at
  // 1 proves that the press did nothing.
  w.script("more.lsp", "(defun c:more () 1)");
  w.press(w.page().rescanButton);
  EXPECT_EQ(w.window.lispHost.lispLibrary.entries.size(), 1u);

  w.showLisp();
  EXPECT_TRUE(w.window.lispHost.lispPanelShown);
  EXPECT_TRUE(w.window.updateLispLibraryView().lispViewActive);
  EXPECT_EQ(w.window.statusText, "Properties: LISP Library");
  w.press(w.row("box.lsp"));
  // An id of 0 stands for no expanded script. Without this check the 0 expected after the Object
  // tab would also hold if nothing had ever been expanded.
  ASSERT_NE(w.window.lispHost.lispExpandedId, 0u);
  w.press(w.page().objectTab);
  EXPECT_FALSE(w.window.lispHost.lispPanelShown);
  EXPECT_EQ(w.window.lispHost.lispExpandedId, 0u);
  EXPECT_EQ(w.window.statusText, "Properties: Object");
}

TEST(LispPanelTabs, SuchResultsTakeThePageFromTheTabs) {
  LispPanelWindow w;
  w.window.document.suchResults.active = 1;
  // The layout still gives the LISP tab a rectangle, so the press does land there; the active SUCH
  // results are what keep the panel from showing.
  w.showLisp();
  EXPECT_FALSE(w.window.lispHost.lispPanelShown);
}

TEST(LispPanelFolder, TheFolderButtonsOpenShowAndIndexTheFolder) {
  LispPanelWindow w;
  auto launcher = std::make_unique<test::RecordingUriLauncher>();
  // Taken before the launcher is moved into the window. Moving the pointer does not move the
  // object, so the reference holds as long as the window keeps this launcher.
  test::RecordingUriLauncher& opened = *launcher;
  w.window.uriLauncher = std::move(launcher);
  w.window.indexLispLibrary();
  w.showLisp();
  const std::filesystem::path folder = w.program() / "lisp_library";

  w.press(w.page().openFolderButton);
  ASSERT_EQ(opened.opened.size(), 1u);
  EXPECT_EQ(opened.opened[0], platform::fileUriOf(folder));
  w.press(w.page().folderBox);
  EXPECT_EQ(w.window.statusText, "LISP folder: " + folder.string());
  // Written after the first indexing of an empty folder, so the count of 1 can only come from the
  // rescan button.
  w.script("box.lsp", "(defun c:box () 1)");
  w.press(w.page().rescanButton);
  EXPECT_EQ(w.window.statusText, "LISP library indexed: 1 script(s)");
  // Still the one opening from the first button: neither the folder box nor the rescan opens the
  // folder.
  EXPECT_EQ(opened.opened.size(), 1u);
}

TEST(LispPanelRows, ARowSelectsItsScriptAndFlipsItsComments) {
  LispPanelWindow w;
  w.script("a.lsp", "(defun c:a () 1)");
  w.script("b.lsp", "(defun c:b () 1)");
  w.window.indexLispLibrary();
  w.showLisp();
  // The names are taken from the library by position, so the test does not depend on the order in
  // which the scripts are indexed.
  const std::string name = w.window.lispHost.lispLibrary.entries[1].name;
  const std::uint64_t id = w.entry(name).id;

  w.press(w.row(name));
  EXPECT_EQ(w.window.lispHost.lispSelectedId, id);
  EXPECT_EQ(w.window.lispHost.lispExpandedId, id);
  EXPECT_EQ(w.window.statusText, "LISP: " + name + kDot + "comments expanded");
  // The selected row has moved its neighbours; the row is found where it is painted now.
  w.press(w.row(name));
  EXPECT_EQ(w.window.lispHost.lispSelectedId, id);
  EXPECT_EQ(w.window.lispHost.lispExpandedId, 0u);
  EXPECT_EQ(w.window.statusText, "LISP: " + name + kDot + "comments collapsed");

  // The comment box below the selected row only selects: the comments stay as they are.
  const std::string before = w.window.statusText;
  const LispLibraryPanelLayout page = w.page();
  const auto selectedRow = std::find_if(page.rows.begin(), page.rows.end(),
                                        [](const LispPanelRow& r) { return r.selected; });
  ASSERT_NE(selectedRow, page.rows.end());
  // The comments are collapsed at this point, so a box that acted like its row would expand them
  // and change the status text.
  w.press(selectedRow->detail);
  EXPECT_EQ(w.window.lispHost.lispSelectedId, id);
  EXPECT_EQ(w.window.lispHost.lispExpandedId, 0u);
  EXPECT_EQ(w.window.statusText, before);

  // A row of another script moves the selection and expands that script's comments.
  const std::string other = w.window.lispHost.lispLibrary.entries[0].name;
  w.press(w.row(other));
  EXPECT_EQ(w.window.lispHost.lispSelectedId, w.entry(other).id);
  EXPECT_EQ(w.window.lispHost.lispExpandedId, w.entry(other).id);
}

TEST(LispPanelLoad, TheLoadButtonSwitchesTheSelectedScriptOrSaysWhyNot) {
  const struct {
    const char* what;
    std::string source;
    std::string status;  // after the first press; the script name stands for "{}"
    bool active;
  } cases[] = {
      {"source", "(defun c:box () 1)", "{} loaded", true},
      {"protected", "AutoCAD PROTECTED LISP file\n\x01\x02",
       "Protected AutoCAD LISP cannot be source-loaded", false},
      {"unreadable", "(defun c:box (", "LISP needs syntax repair before loading", false},
      {"top-level prompt", "(setq p (getpoint))\n(defun c:box () 1)", "LISP rejected by worker: {}",
       false},
  };
  // Each case has its own window and program folder, so a script loaded in one cannot affect the
  // next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LispPanelWindow w;
    w.script("box.lsp", c.source);
    w.window.indexLispLibrary();
    w.showLisp();
    w.select("box.lsp");
    w.press(w.page().loadButton);
    std::string status = c.status;
    // The status for the protected file has no "{}" and is compared as it stands.
    if (const std::size_t at = status.find("{}"); at != std::string::npos)
      status.replace(at, 2, "box.lsp");
    EXPECT_EQ(w.window.statusText, status);
    EXPECT_EQ(w.entry("box.lsp").active, c.active);
  }
}

TEST(LispPanelLoad, UnloadingSavesTheStateAndWarnsWhenItCannot) {
  LispPanelWindow w;
  w.script("box.lsp", "(defun c:box () 1)");
  w.window.indexLispLibrary();
  w.showLisp();
  w.select("box.lsp");
  w.press(w.page().loadButton);
  ASSERT_EQ(w.window.statusText, "box.lsp loaded");
  EXPECT_TRUE(w.window.lispWorker.running());
  // The line with the switch on, used twice: it must be in the state file after loading and gone
  // after unloading, when the script's switch has changed.
  const std::string onLine = stateLine(w.entry("box.lsp").id, true, "");
  EXPECT_NE(readFileBytes(w.settingsFile("lisp_registry.state")).find(onLine), std::string::npos);
  // The same button loads and unloads, depending on whether the selected script is active.
  // Unloading the only active script also stops the worker.
  w.press(w.page().loadButton);
  EXPECT_EQ(w.window.statusText, "box.lsp unloaded");
  EXPECT_FALSE(w.entry("box.lsp").active);
  EXPECT_FALSE(w.window.lispWorker.running());
  EXPECT_EQ(readFileBytes(w.settingsFile("lisp_registry.state")).find(onLine), std::string::npos);

  // A plain file where the state's folder would be.
  test::writeFileBytes(w.temp / "blocker", "");
  // No folder can be made below a plain file, so saving must fail. The script is loaded all the
  // same, and the failure is only added to the status.
  w.window.lispHost.lispRegistryPath = w.temp / "blocker" / "lisp_registry.state";
  w.press(w.page().loadButton);
  EXPECT_EQ(w.window.statusText, std::string("box.lsp loaded") + kDot + "state save warning");
  EXPECT_TRUE(w.entry("box.lsp").active);
}

TEST(LispPanelShortcut, SetKeyCapturesTheNextNamedKeyForTheSelectedScript) {
  LispPanelWindow w;
  w.script("a.lsp", "(defun c:a () 1)");
  w.script("b.lsp", "(defun c:b () 1)");
  w.window.indexLispLibrary();
  // The key is given to the other script first, to show that binding it to b.lsp takes it away
  // from a.lsp.
  w.window.lispHost.lispLibrary.findById(w.entry("a.lsp").id)->shortcut = "F4";
  w.showLisp();
  w.select("b.lsp");
  w.press(w.page().setKeyButton);
  EXPECT_EQ(w.window.statusText, "Press the shortcut for b.lsp (Esc cancels)");
  EXPECT_TRUE(w.window.updateLispLibraryView().keyCapture);

  w.send(platform::ui::kWmKeyDown, platform::ui::kVkShift);  // no name: still waiting
  EXPECT_TRUE(w.window.lispHost.lispKeyCapture);
  w.send(platform::ui::kWmKeyDown, platform::ui::kVkF4);
  EXPECT_FALSE(w.window.lispHost.lispKeyCapture);
  EXPECT_EQ(w.window.statusText, "LISP shortcut: F4");
  EXPECT_EQ(w.entry("b.lsp").shortcut, "F4");
  EXPECT_TRUE(w.entry("a.lsp").shortcut.empty());
  // The shortcut is saved with the switch at 0: a script need not be loaded to have a key.
  EXPECT_NE(readFileBytes(w.settingsFile("lisp_registry.state"))
                .find(stateLine(w.entry("b.lsp").id, false, "F4")),
            std::string::npos);

  // During a capture Esc cancels and is not bound itself; the F4 set before stays.
  w.press(w.page().setKeyButton);
  w.send(platform::ui::kWmKeyDown, platform::ui::kVkEscape);
  EXPECT_FALSE(w.window.lispHost.lispKeyCapture);
  EXPECT_EQ(w.window.statusText, "LISP key binding cancelled");
  EXPECT_EQ(w.entry("b.lsp").shortcut, "F4");
}

// The script defines c:line, which collides with the built-in LINE once it is switched on, so
// submitting LINE raises the card instead of choosing by itself.
TEST(LispPanelConflict, EachDecisionButtonIsSavedAndAsksForTheCommandAgain) {
  const struct {
    const char* what;
    int button;  // Keep CAD command, Use LISP command, Disable this LISP
    // The text expected after "LINE" and a tab in the conflicts file. "LISP:" is only the
    // beginning of the saved value. Empty means that no line for LINE may be there, as when the
    // script is switched off.
    std::string decision;
    bool scriptStaysOn;
  } cases[] = {{"keep CAD", 0, "CAD", true},
               {"use the script", 1, "LISP:", true},
               {"switch the script off", 2, "", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    LispPanelWindow w;
    w.script("line.lsp", "(defun c:line () 1)");
    // switchOn() indexes the library itself, so the script must be written before it.
    w.switchOn({"line.lsp"});
    w.submit("LINE");
    ASSERT_TRUE(w.window.lispHost.pendingLispConflict);
    w.press(w.page().decisionRows[c.button]);
    EXPECT_EQ(w.window.statusText, "LISP command decision saved; enter the command again");
    EXPECT_FALSE(w.window.lispHost.pendingLispConflict);
    EXPECT_EQ(w.entry("line.lsp").active, c.scriptStaysOn);
    const std::string saved = readFileBytes(w.settingsFile("lisp_conflicts.state"));
    if (c.decision.empty())
      EXPECT_EQ(saved.find("LINE\t"), std::string::npos) << saved;
    else
      EXPECT_NE(saved.find("LINE\t" + c.decision), std::string::npos) << saved;
  }
}

TEST(LispPanelConflict, NextCyclesTheCandidatesAndAFailedSaveIsReported) {
  LispPanelWindow w;
  w.script("a.lsp", "(defun c:zoomx () 1)");
  w.script("b.lsp", "(defun c:zoomx () 2)");
  w.switchOn({"a.lsp", "b.lsp"});
  w.submit("ZOOMX");
  ASSERT_TRUE(w.window.lispHost.pendingLispConflict);
  // The fourth button goes to the next candidate. With two scripts the card starts at the first,
  // shows (2/2) after one press and wraps round to (1/2) after another.
  w.press(w.page().decisionRows[3]);
  EXPECT_NE(w.window.updateLispLibraryView().collisionMessage.find("(2/2)"), std::string::npos);
  w.press(w.page().decisionRows[3]);
  EXPECT_NE(w.window.updateLispLibraryView().collisionMessage.find("(1/2)"), std::string::npos);

  // Without a settings folder the decision cannot be written, and the press must report that
  // instead of a saved decision.
  w.window.lispHost.lispHostFolders->settings.clear();
  w.press(w.page().decisionRows[1]);
  EXPECT_EQ(w.window.statusText, "LISP preference could not be saved");
}

}  // namespace
}  // namespace kv::ui
