/*
 * Checks what the ribbon's action strings do to a window. Each test passes a string to
 * runRibbonAction and then reads the status line, the running command, the command line or the
 * layout. The strings with a leading $ act on the window itself, while a command name such as LINE
 * goes through the command line as if typed. A command name is refused while another command runs,
 * and the tested actions close an open ribbon group.
 */
#include <gtest/gtest.h>

#include <string>

#include "tests/app/chrome_window.h"

namespace kv::ui {
namespace {

constexpr char kReportFailed[] = "Could not open Kalvenor report page";

TEST(RibbonAction, WindowActionsAnswerWithTheirStatus) {
  const struct {
    const char* command;
    const char* status;
  } cases[] = {
      {"LNE", "This command is unavailable"},
      {"$RFA_IMPORT_PLANNED",
       "Revit Family import/export planned; .rfa/.rvt conversion is not implemented."},
      {"$RFA_EXPORT_PLANNED",
       "Revit Family import/export planned; .rfa/.rvt conversion is not implemented."},
      {"$MORE", "Use the command line for additional commands."},
      {"$REFRESH", "Refreshed derived caches / layout / snap state (F5)"},
      {"$SELECT", "Select mode"},
      {"$GRID", "GRID ON"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    // A fresh window for each row keeps the rows independent: $GRID answers "GRID ON" only because
    // the grid starts hidden.
    ChromeWindow w;
    // Building the window may already have asked for repaints, so only growth beyond this count is
    // tested.
    const int repaints = w.host.invalidations;
    w.window.runRibbonAction(c.command);
    EXPECT_EQ(w.window.statusText, c.status);
    EXPECT_GT(w.host.invalidations, repaints);
    EXPECT_TRUE(w.window.runtime.activeName.empty());
  }
}

TEST(RibbonAction, ACommandNameIsTypedAndSubmitted) {
  ChromeWindow w;
  w.window.runRibbonAction("LINE");
  EXPECT_EQ(w.window.runtime.activeName, "LINE");
  EXPECT_EQ(w.window.statusText, "Specify first point:");
  EXPECT_EQ(w.window.commandLineState.ribbonPrefill, "LINE");
  EXPECT_EQ(w.host.commandLine, "");  // the Space submitted the line and typed no blank
  EXPECT_TRUE(w.host.commandLineFocused);
}

TEST(RibbonAction, ACommandWhileAnotherRunsLeavesItRunning) {
  ChromeWindow w;
  w.submit("MOVE");
  ASSERT_EQ(w.window.runtime.activeName, "MOVE");
  // Focus is taken away first, so the check below proves that the refusal gives it back.
  w.host.commandLineFocused = false;
  w.window.runRibbonAction("LINE");
  EXPECT_EQ(w.window.statusText, "Finish or cancel the current command first");
  EXPECT_EQ(w.window.runtime.activeName, "MOVE");
  EXPECT_TRUE(w.host.commandLineFocused);
  // An empty prefill shows that LINE was turned away before it reached the command line.
  EXPECT_TRUE(w.window.commandLineState.ribbonPrefill.empty());
}

TEST(RibbonAction, ViewsTogglesItsPopover) {
  ChromeWindow w;
  w.window.runRibbonAction("$MULTIVIEW");
  EXPECT_TRUE(w.window.splitView.viewsPopoverOpen);
  EXPECT_EQ(w.window.statusText, "MVIEW / Split View controls");
  w.window.runRibbonAction("$MULTIVIEW");
  EXPECT_FALSE(w.window.splitView.viewsPopoverOpen);
  EXPECT_EQ(w.window.statusText, "View controls closed");
}

TEST(RibbonAction, PlotScalePrefillsTheLineAndAsksForTheDenominator) {
  ChromeWindow w;
  w.host.commandLineFocused = false;
  w.window.runRibbonAction("$PLOTSCALE");
  // The trailing blank leaves only the denominator to type. Nothing is submitted yet, so no
  // command is running.
  EXPECT_EQ(w.host.commandLine, "PLOTSCALE ");
  EXPECT_TRUE(w.host.commandLineFocused);
  EXPECT_EQ(w.window.statusText, "Enter print scale denominator (example 100 for 1:100)");
  EXPECT_TRUE(w.window.runtime.activeName.empty());
}

TEST(RibbonAction, ReportOpensTheBuildsPageAndSaysWhetherItCould) {
  ChromeWindow w;
  w.window.runRibbonAction("$REPORT");
  ASSERT_EQ(w.launcher->opened.size(), 1u);
  EXPECT_TRUE(w.launcher->opened[0].starts_with("https://"));
  EXPECT_EQ(w.window.statusText, "Opened Kalvenor report page");
  w.launcher->succeeds = false;
  w.window.runRibbonAction("$REPORT");
  // The failed attempt is recorded too, hence two addresses after two presses.
  EXPECT_EQ(w.launcher->opened.size(), 2u);
  EXPECT_EQ(w.window.statusText, kReportFailed);
}

TEST(RibbonAction, EveryActionClosesTheOpenGroup) {
  // The list mixes a command, an unknown name and window actions, since each takes its own path
  // and must still close the group.
  for (const char* command : {"LINE", "LNE", "$MULTIVIEW", "$PLOTSCALE", "$REPORT", "$GRID"}) {
    SCOPED_TRACE(command);
    ChromeWindow w;
    // The group is opened by a real press, so there is an open flyout to close; -1 then means that
    // no group is open.
    w.pressCentre(w.window.layout.groupButtons[3].rect);
    ASSERT_EQ(w.window.layout.openGroup, 3);
    w.window.runRibbonAction(command);
    EXPECT_EQ(w.window.layout.openGroup, -1);
    EXPECT_EQ(w.window.layout.openGroup, -1);
    EXPECT_TRUE(w.window.layout.flyoutItems.empty());
  }
}

TEST(RibbonAction, GridFlipsTheGridDisplay) {
  ChromeWindow w;
  w.window.runRibbonAction("$GRID");
  EXPECT_TRUE(w.window.chromeState.gridVisible);
  // The second press starts from a visible grid and must take the other branch.
  w.window.runRibbonAction("$GRID");
  EXPECT_FALSE(w.window.chromeState.gridVisible);
  EXPECT_EQ(w.window.statusText, "GRID OFF");
}

}  // namespace
}  // namespace kv::ui
