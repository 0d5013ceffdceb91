// The themes in the window: the fade's timer, the command line and the title bar following the
// live palette, and the preferences file read at the start and written on change.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>

#include "app/shell/theme/theme_animator.h"
#include "tests/app/created_window.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;
using EntryColours = test::RecordingWindowHost::EntryColours;
using TitleBarColours = test::RecordingWindowHost::TitleBarColours;

// Ticks the theme timer as the window would until it stops itself (the fade settles within a
// second of the steady clock); false when it is still running after five.
bool tickUntilTimerStops(CreatedWindow& w) {
  // The limit keeps a fade that never settles from hanging the test run; the caller then fails on
  // the false result instead.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  // The recording host drops a timer from this map when the window kills it, so the missing entry
  // is the sign that the window stopped the fade itself.
  while (w.host.timers.count(kTimerThemeAnimation) != 0) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    w.send(msg::kWmTimer, kTimerThemeAnimation);
  }
  return true;
}

// Every window starts from the process's one animator; a test leaves it on LIGHT.
struct LightAfterwards {
  ~LightAfterwards() {
    // The animator is settled first, so that the palette published next is LIGHT's own and not a
    // colour from the middle of a fade.
    themeAnimator().setImmediate(UiTheme::Light);
    publishLivePalette(themeAnimator().currentPalette());
  }
};

TEST(ThemeWindow, ASwitchFadesUntilSettledThenTheTimerStops) {
  // Declared before the window and so destroyed after it: the shared palette is reset only when no
  // window of this test is left.
  LightAfterwards restore;
  test::TempDir folder;
  CreatedWindow w(96, folder / "ui_settings.ini");
  // The file is checked right after this call, before any tick, so the choice is stored when it is
  // made and not when the fade ends.
  w.window.applyTheme(UiTheme::Dark, true);
  EXPECT_EQ(w.host.timers.at(kTimerThemeAnimation), 16u);
  EXPECT_TRUE(w.window.preferenceState.themeTimerRunning);
  EXPECT_NE(test::readFileBytes(folder / "ui_settings.ini").find("\ntheme=DARK\n"),
            std::string::npos);
  // A second switch while the first fades starts no second timer.
  const std::size_t timers = w.host.timers.size();
  // Counting the killed timers too catches a timer that was killed and set again, which would
  // leave the number of running timers unchanged.
  const std::size_t killed = w.host.killedTimers.size();
  w.window.applyTheme(UiTheme::Dark, false);
  EXPECT_EQ(w.host.timers.size(), timers);
  EXPECT_EQ(w.host.killedTimers.size(), killed);

  // The colours below are compared exactly, so the fade must have ended first; during it the live
  // palette lies between the two themes.
  ASSERT_TRUE(tickUntilTimerStops(w));
  EXPECT_FALSE(w.window.preferenceState.themeTimerRunning);
  EXPECT_EQ(livePalette(), themePalette(UiTheme::Dark));
  EXPECT_EQ(w.host.commandLineColours, (EntryColours{0xF2F0E9, 0x3D3D3D, 0}));
  EXPECT_EQ(w.host.titleBarColours.back(), (TitleBarColours{0x454545, 0xF2F0E9, 0x686868}));
}

// Going from LIGHT to LIGHT leaves nothing to fade, so one tick would end the timer. The
// renderer's button animation shares that timer and keeps it alive while its flag is set; the next
// tick after the flag is cleared stops it.
TEST(ThemeWindow, TheSameThemeStopsAtTheFirstTickUnlessTheRendererAnimates) {
  LightAfterwards restore;
  CreatedWindow w;
  w.window.applyTheme(UiTheme::Light, false);
  ASSERT_TRUE(w.window.preferenceState.themeTimerRunning);
  w.window.renderer.buttonAnimator.animating = true;
  // A tick that keeps the timer running must also ask for a repaint, or the button animation would
  // advance without being drawn.
  const int invalidations = w.host.invalidations;
  w.send(msg::kWmTimer, kTimerThemeAnimation);
  EXPECT_TRUE(w.window.preferenceState.themeTimerRunning);
  EXPECT_GT(w.host.invalidations, invalidations);
  w.window.renderer.buttonAnimator.animating = false;
  w.send(msg::kWmTimer, kTimerThemeAnimation);
  EXPECT_FALSE(w.window.preferenceState.themeTimerRunning);
  EXPECT_EQ(w.host.timers.count(kTimerThemeAnimation), 0u);
}

TEST(ThemeWindow, TheCommandLineTakesTheAccentWhileTextIsTypedOrASuchResultShows) {
  CreatedWindow w;
  // These are LIGHT's colours. The test makes no theme change of its own and relies on the others
  // having put the shared animator back.
  EXPECT_EQ(w.host.commandLineColours, (EntryColours{0x124337, 0xF7F5EF, 0}));
  w.submit("TEXT");
  w.submit("0,0");
  // State 2 is reached once the insertion point is given, so the next typed line would be the text
  // itself.
  ASSERT_EQ(w.window.runtime.textEntryState(), 2);
  w.window.applyCommandLineColours();
  EXPECT_EQ(w.host.commandLineColours, (EntryColours{0x4F9B84, 0xD9E9E2, 0}));
  // An active result changes only the first colour back to the ordinary 0x124337; the second keeps
  // the value it had during text entry.
  w.window.document.suchResults.active = 1;
  w.window.applyCommandLineColours();
  EXPECT_EQ(w.host.commandLineColours, (EntryColours{0x124337, 0xD9E9E2, 0}));
}

// The spacing is the tracking times dpi / 96, rounded to the nearest pixel: 0.15 at 96 gives 0,
// 4.0 at 144 gives 4 x 1.5 = 6, and 0.3 at 192 gives 0.6, so 1. Negative tracking stays negative.
TEST(ThemeWindow, TheLetterSpacingFollowsTheTrackingAtTheWindowsDpi) {
  const struct {
    unsigned dpi;
    float tracking;
    int pixels;
  } cases[] = {{96, 0.15f, 0}, {144, 4.0f, 6}, {96, -1.0f, -1}, {192, 0.3f, 1}};
  for (const auto& c : cases) {
    CreatedWindow w(c.dpi);
    w.window.textTracking = c.tracking;
    w.window.applyCommandLineColours();
    EXPECT_EQ(w.host.commandLineColours->letterSpacing, c.pixels) << c.dpi << " " << c.tracking;
  }
}

TEST(ThemeWindow, ANewWindowTakesTheStoredPreferencesAtOnce) {
  LightAfterwards restore;
  test::TempDir folder;
  // The unnamed stream closes at the end of this statement, so the file is complete before the
  // window reads it. The first line has a lower-case theme name and ends in CR LF, and both must
  // be accepted.
  std::ofstream(folder / "ui_settings.ini")
      << "theme=dark\r\nruler_visible=1\nruler_unit=in\ntext_tracking=2\nbutton_scale=1.2\n"
         "repeat_detailed_command=0\nplot_paper=A1\nplot_boundary_preview=1\n";
  CreatedWindow w(96, folder / "ui_settings.ini");
  EXPECT_EQ(w.window.theme, UiTheme::Dark);
  EXPECT_EQ(livePalette(), themePalette(UiTheme::Dark));  // no fade at the start
  EXPECT_FALSE(w.window.preferenceState.themeTimerRunning);
  EXPECT_EQ(w.host.commandLineColours, (EntryColours{0xF2F0E9, 0x3D3D3D, 2}));
  EXPECT_EQ(w.host.titleBarColours.back(), (TitleBarColours{0x454545, 0xF2F0E9, 0x686868}));
  EXPECT_TRUE(w.window.rulers.visible);
  // The file's "in" becomes the renderer's unit 3, just as the paper name "A1" becomes index 1
  // further down.
  EXPECT_EQ(w.window.renderer.rulerUnit, 3);
  EXPECT_EQ(w.window.renderer.uiLetterSpacing, 2.0f);
  EXPECT_EQ(w.window.buttonScale, 1.2f);
  EXPECT_FALSE(w.window.runtime.repeatDetailed);
  EXPECT_EQ(w.window.printState.plotSetup.paper, 1);
  EXPECT_TRUE(w.window.printState.plotBoundaryPreview);
}

TEST(ThemeWindow, TheRibbonsThemeAndBoundaryButtonsSave) {
  LightAfterwards restore;
  test::TempDir folder;
  CreatedWindow w(96, folder / "ui_settings.ini");
  // One press moves from LIGHT to the next theme, LAVENDER, and the file holds the new name at
  // once, without waiting for the fade.
  w.window.runRibbonAction("$THEME");
  EXPECT_EQ(w.window.theme, UiTheme::Lavender);
  EXPECT_NE(test::readFileBytes(folder / "ui_settings.ini").find("\ntheme=LAVENDER\n"),
            std::string::npos);
  w.window.runRibbonAction("$PLOTBOUNDARY");
  EXPECT_EQ(w.window.statusText, "Print boundary preview ON");
  EXPECT_NE(test::readFileBytes(folder / "ui_settings.ini").find("plot_boundary_preview=1\n"),
            std::string::npos);
}

TEST(ThemeWindow, TheRulerUnitClickIsSaved) {
  test::TempDir folder;
  CreatedWindow w(96, folder / "ui_settings.ini");
  // The layout is set by hand so that the press at (472, 15) falls in the middle of the 944 by 30
  // top ruler.
  w.window.layout.canvas = {0, 30, 944, 600};
  w.window.layout.rulerTop = {0, 0, 944, 30};
  w.window.rulers.visible = true;
  ASSERT_TRUE(w.window.beginRulerGuideDrag(472, 15));
  // The pointer moved by one pixel, from 472 to 473, which still counts as a click and therefore
  // changes the unit instead of placing a guide.
  w.window.endRulerGuideDrag(473, 15, false);  // a click, not a drag
  EXPECT_NE(test::readFileBytes(folder / "ui_settings.ini").find("\nruler_unit=in\n"),
            std::string::npos);
}

TEST(ThemeWindow, SavingANewWindowWritesTheNineteenDefaultLines) {
  test::TempDir folder;
  CreatedWindow w(96, folder / "ui_settings.ini");
  w.window.saveUiSettings();
  // The whole file is compared byte for byte with the formatted defaults, so a saved field whose
  // start value in the window differs from UiSettings makes this fail.
  EXPECT_EQ(test::readFileBytes(folder / "ui_settings.ini"), formatUiSettings(UiSettings{}));
}

}  // namespace
}  // namespace kv::ui
