// The window's own typed commands as a user types them: what each row changes, its status text,
// its refusals, and the preferences it saves.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "app/shell/theme/theme_animator.h"
#include "app/shell/window_status_text.h"
#include "commands/runtime/number_text.h"
#include "core/text/ascii_upper.h"
#include "core/time/local_time_with_zone.h"
#include "tests/app/created_window.h"
#include "tests/app/settings_folder_window.h"
#include "tests/support/file_bytes.h"
#include "tests/support/recording_uri_launcher.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

// A window whose preferences, keymap and presets live in a folder of its own.
struct SettingsWindow : SettingsFolderWindow {
  // Both files are pointed into the test's own folder, so commands that save cannot touch the
  // keymap and presets of the person running the tests.
  SettingsWindow() {
    w.window.keyboardState.keyBindingsFile = folder / "custom_keys.tsv";
    w.window.preferenceState.printPresetsFile = folder / "print_presets.tsv";
  }
};

TEST(WindowCommands, BlankLinesAndOtherWordsAreNotWindowCommands) {
  CreatedWindow w;
  // A command matches as a whole word, so THEMES is not THEME. A line that is turned down returns
  // false and leaves the first status text in place, so it can be tried as something else.
  for (const char* line : {"", "   ", "\t", "LINE", "CIRCLE 0,0 5", "THEMES"})
    EXPECT_FALSE(w.window.runGuiCommand(line)) << '"' << line << '"';
  EXPECT_EQ(w.window.statusText, "Ready");
}

TEST(WindowCommands, ThemeNamesSelectAThemeAndSaveIt) {
  SettingsWindow s;
  // An alias is accepted in any case, but the status and the settings file use the theme's own
  // name.
  EXPECT_EQ(s.run("THEME lilac"), "Theme: LAVENDER");
  EXPECT_EQ(s.w.window.theme, UiTheme::Lavender);
  // The newlines on both sides make the search match a whole line. A key that merely ends in
  // "theme", such as realtime_theme, cannot satisfy it.
  EXPECT_NE(s.settings().find("\ntheme=LAVENDER\n"), std::string::npos);
  EXPECT_EQ(s.run("theme CHARCOAL"), "Theme: DARK");
  EXPECT_EQ(s.run("THEME offwhite"), "Theme: LIGHT");
  // An unknown name shows the choices and keeps the theme that was in use.
  EXPECT_EQ(s.run("THEME pink"), "THEME [LIGHT/LAVENDER/CORAL/DARK]");
  EXPECT_EQ(s.w.window.theme, UiTheme::Light);
  EXPECT_EQ(s.run("MODE DARK"), "MODE has no arguments");
  EXPECT_EQ(s.w.window.theme, UiTheme::Light);
  // Four steps go once round the themes: starting from LIGHT, the fourth brings LIGHT back.
  for (const char* expected : {"LAVENDER", "CORAL", "DARK", "LIGHT"})
    EXPECT_EQ(s.run("MODE"), std::string("Theme: ") + expected);
  EXPECT_EQ(s.run("DARKMODE"), "Dark mode #454545");
  EXPECT_NE(s.settings().find("\ntheme=DARK\n"), std::string::npos);
  EXPECT_EQ(s.run("LIGHTMODE"), "Light mode #F6F3EB");
  EXPECT_EQ(s.w.window.theme, UiTheme::Light);
}

TEST(WindowCommands, SwitchWordsSetOrToggleTheirFlag) {
  CreatedWindow w;
  // The rows build on each other, so their order matters. A word that is neither on nor off
  // toggles like the bare command: the grid starts hidden, "maybe" shows it and the plain GRID
  // hides it again.
  const struct {
    const char* line;
    bool grid;
    const char* status;
  } cases[] = {{"GRID maybe", true, "GRID ON (local WorkDomain/Object bounds)"},
               {"GRID", false, "GRID OFF"},
               {"GRID 1", true, "GRID ON (local WorkDomain/Object bounds)"},
               {"grid on", true, "GRID ON (local WorkDomain/Object bounds)"},
               {"GRID 0", false, "GRID OFF"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(w.window.runGuiCommand(c.line));
    EXPECT_EQ(w.window.chromeState.gridVisible, c.grid) << c.line;
    EXPECT_EQ(w.window.statusText, c.status) << c.line;
  }
  ASSERT_TRUE(w.window.runGuiCommand("RULER ON"));
  EXPECT_TRUE(w.window.rulers.visible);
  EXPECT_EQ(w.window.statusText, "RULER ON (F1) / drag from top or right ruler");
  // The layout is worked out again within the command, so the ruler's strip has a height at once.
  EXPECT_GT(w.window.layout.rulerTop.bottom, w.window.layout.rulerTop.top);
  ASSERT_TRUE(w.window.runGuiCommand("RULER"));
  EXPECT_EQ(w.window.statusText, "RULER OFF (F1)");
  ASSERT_TRUE(w.window.runGuiCommand("GUMBALL"));
  EXPECT_EQ(w.window.statusText, "GUMBALL ON (integer move)");
  ASSERT_TRUE(w.window.runGuiCommand("GUMBALL off"));
  EXPECT_EQ(w.window.statusText, "GUMBALL OFF");
  ASSERT_TRUE(w.window.runGuiCommand("SNAP OFF"));
  // The switch sits in the drawing's drafting settings and not in the window, and it is held as a
  // number.
  EXPECT_EQ(w.window.document.drafting.snapMaster, 0);
  EXPECT_EQ(w.window.statusText, "SNAP MASTER OFF");
  ASSERT_TRUE(w.window.runGuiCommand("SNAP"));
  EXPECT_EQ(w.window.statusText, "SNAP MASTER ON");
}

TEST(WindowCommands, SplitViewTakesItsModeWordsAndRemembersTheLastSplit) {
  CreatedWindow w;
  // The rows run on one window in this order. The bare word switches an open split off and
  // otherwise brings back the last one, so MULTIVIEW returns to horizontal after 2h, and ON
  // returns to vertical after v. Unlike GRID, an unknown word changes nothing and shows the usage.
  const struct {
    const char* line;
    int mode;
    const char* status;
  } cases[] = {{"SPLITVIEW 2h", 2, "Split View ON · Horizontal"},
               {"SPLITVIEW", 0, "Split View OFF"},
               {"MULTIVIEW", 2, "Split View ON · Horizontal"},
               {"SPLITVIEW v", 1, "Split View ON · Vertical"},
               {"SPLITVIEW single", 0, "Split View OFF"},
               {"SPLITVIEW ON", 1, "Split View ON · Vertical"},
               {"SPLITVIEW diagonal", 1, "SPLITVIEW [ON/OFF/VERTICAL/HORIZONTAL]"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(w.window.runGuiCommand(c.line));
    EXPECT_EQ(w.window.splitView.mode, c.mode) << c.line;
    EXPECT_EQ(w.window.statusText, c.status) << c.line;
  }
}

TEST(WindowCommands, GumballStepTakesWholeMillimetresUpToOneMillion) {
  CreatedWindow w;
  // A fraction is refused and not rounded, but a value within a tiny distance of a whole number is
  // taken as that number, so 3.0000000001 gives 3. Two million is lowered to the limit of one
  // million. Each refusal leaves the step at its starting value of 1.
  const struct {
    const char* line;
    const char* status;
    std::int32_t step;
  } cases[] = {{"GUMBALLSTEP", "GUMBALLSTEP positive integer mm", 1},
               {"GUMBALLSTEP 2.5", "GUMBALLSTEP must be a positive integer", 1},
               {"GUMBALLSTEP 0.5", "GUMBALLSTEP must be a positive integer", 1},
               {"GUMBALLSTEP -3", "GUMBALLSTEP must be a positive integer", 1},
               {"GUMBALLSTEP ten", "GUMBALLSTEP must be a positive integer", 1},
               {"GUMBALLSTEP 2000000", "Gumball step: 1000000 mm", 1000000},
               {"GUMBALLSTEP 3.0000000001", "Gumball step: 3 mm", 3}};
  for (const auto& c : cases) {
    ASSERT_TRUE(w.window.runGuiCommand(c.line));
    EXPECT_EQ(w.window.statusText, c.status) << c.line;
    EXPECT_EQ(w.window.editState.gumballStepMm, c.step) << c.line;
  }
}

TEST(WindowCommands, InterfaceMetricsAreClampedSavedAndReported) {
  SettingsWindow s;
  // A number outside the range is not an error. It is moved to the nearest limit: 9 becomes 1.6
  // here, 0.1 becomes 0.65 and -5 becomes -1 below.
  EXPECT_EQ(s.run("UIBUTTON 9"), "UI button scale updated");
  EXPECT_EQ(s.w.window.buttonScale, 1.6f);
  // The button scale is the first line of the settings file, so everything up to the first newline
  // is compared.
  EXPECT_EQ(s.settings().substr(0, s.settings().find('\n')), "button_scale=1.6");
  EXPECT_EQ(s.run("UISPACING 0.1"), "UI spacing updated");
  EXPECT_EQ(s.run("UITRACKING -5"), "UI text tracking updated");
  // The letter spacing is read from the renderer itself, so the command takes effect on drawing
  // and not only in the saved file.
  EXPECT_EQ(s.w.window.renderer.uiLetterSpacing, -1.0f);
  EXPECT_EQ(s.run("UISTATUS"), "UI button 1.60 | spacing 0.65 | tracking -1.00");
  EXPECT_NE(s.settings().find("ui_spacing=0.65\ntext_tracking=-1\n"), std::string::npos);

  // These are other words for the same three commands. Without a value they show the range and
  // change nothing.
  EXPECT_EQ(s.run("UIBUTTONSCALE"), "UIBUTTON value (0.70..1.60)");
  EXPECT_EQ(s.run("UIPADDING"), "UISPACING value (0.65..1.75)");
  EXPECT_EQ(s.run("UICHARSPACE"), "UITRACKING DIP (-1.0..4.0)");
  EXPECT_EQ(s.run("UIBUTTON big"), "Invalid UI button scale");
  // The whole argument has to be a number, so a trailing letter spoils it. "nan" is refused as
  // well, since limits cannot hold a value that compares false with everything.
  EXPECT_EQ(s.run("UISPACING 1.0x"), "Invalid UI spacing");
  EXPECT_EQ(s.run("UITRACKING nan"), "Invalid UI text tracking");
  // The same report as before shows that none of the refused lines changed a value.
  EXPECT_EQ(s.run("UISTATUS"), "UI button 1.60 | spacing 0.65 | tracking -1.00");

  EXPECT_EQ(s.run("UIRESET"), "UI metrics reset");
  EXPECT_EQ(s.run("UISTATUS"), "UI button 1.00 | spacing 1.00 | tracking 0.15");
  // The reset is saved too, so the old values do not return at the next start.
  EXPECT_NE(s.settings().find("button_scale=1\nui_spacing=1\ntext_tracking=0.15\n"),
            std::string::npos);
}

TEST(WindowCommands, GridSpacingShowsTheSpacingTheDrawingKeeps) {
  CreatedWindow w;
  // Zero, negative and unreadable values are refused, but a positive value that is too small is
  // raised: 0.5 becomes 1. The status shows the spacing that was kept and not the one typed.
  const struct {
    const char* line;
    const char* status;
  } cases[] = {{"GRIDSPACING", "GRIDSPACING requires a positive value"},
               {"GRIDSPACING 0", "Invalid grid spacing"},
               {"SNAPSPACING -2", "Invalid grid spacing"},
               {"GRIDSPACING wide", "Invalid grid spacing"},
               {"GRIDSPACING 2.5", "Local grid spacing: 2.500000"},
               {"GRIDSPACING 0.5", "Local grid spacing: 1.000000"}};
  for (const auto& c : cases) {
    ASSERT_TRUE(w.window.runGuiCommand(c.line));
    EXPECT_EQ(w.window.statusText, c.status) << c.line;
  }
  EXPECT_EQ(w.window.document.drafting.gridSnapSpacing, 1.0);
}

TEST(WindowCommands, SnapStatsPrintsTheTelemetryAndResetsIt) {
  CreatedWindow w;
  // The extra word is ignored. The expected text is built from the window's current counters, so
  // the test does not depend on their values.
  ASSERT_TRUE(w.window.runGuiCommand("OSNAPSTATS now"));
  EXPECT_EQ(w.window.statusText, snapTelemetryLine(w.window.draftingAids.snapTelemetry()));
  ASSERT_TRUE(w.window.runGuiCommand("SNAPSTATS reset"));
  EXPECT_EQ(w.window.statusText, "OSNAP telemetry reset");
}

TEST(WindowCommands, AlleyAndGuideClearResetTheViewAndTheGuides) {
  CreatedWindow w;
  w.window.viewCentre = {500.0, -20.0};
  ASSERT_TRUE(w.window.runGuiCommand("ALLEY"));
  EXPECT_EQ(w.window.viewCentre, (Vec2{0.0, 0.0}));
  EXPECT_EQ(w.window.statusText, "ALLEY -> World Origin 0,0,0");
  // Three default guides are enough here, since only their number matters. The message has to take
  // the count before the list is emptied.
  w.window.rulers.guideList.resize(3);
  ASSERT_TRUE(w.window.runGuiCommand("RULERRESET"));
  EXPECT_TRUE(w.window.rulers.guides().empty());
  EXPECT_EQ(w.window.statusText, "Cleared 3 construction guide(s)");
}

TEST(WindowCommands, KeyCommandsChangeTheKeymapFileAndTheTableTogether) {
  SettingsWindow s;
  const char* usage = "Usage: KEYBIND <F4|F7|F12|CTRL+ALT+0..9> <COMMAND> / KEYUNBIND <KEY>";
  // Both commands answer a wrong number of words with this line: KEYBIND needs a key and a
  // command, KEYUNBIND a key alone.
  EXPECT_EQ(s.run("KEYBIND F4"), usage);
  EXPECT_EQ(s.run("KEYUNBIND F4 LINE"), usage);
  EXPECT_EQ(s.run("keybind f4 line"), "Custom keys saved");
  // The file is a header line and then one line for each binding, with a tab between key and
  // command. Names typed in lower case are stored in upper case.
  EXPECT_EQ(test::readFileBytes(s.folder / "custom_keys.tsv"), "KALVENOR_KEYMAP_V1\nF4\tLINE\n");
  // A refused command must not disturb the key's earlier binding, which is why F4 is looked up
  // again on the next line.
  EXPECT_EQ(s.run("KEYBIND F4 SAVE"), "Keymap: Only registered CAD runtime commands may be bound");
  EXPECT_EQ(s.w.window.keyboardState.keyBindings.find("F4"), "LINE");
  EXPECT_EQ(s.run("KEYUNBIND F7"), "Keymap: Key is not bound");

  // The list is left short and scrolled, as after earlier use. KEYLIST has to make it tall enough
  // and go back to the top, or its first rows would be out of sight.
  s.w.window.commandLineState.listOverlay.height = 120.0f;
  s.w.window.commandLineState.listOverlay.scroll = 40.0f;
  EXPECT_EQ(s.run("KEYLIST"),
            "Shortcut settings · wheel to browse · KEYBIND / KEYUNBIND / KEYRESET");
  EXPECT_EQ(s.w.window.commandLineState.listOverlay.rows.size(), 16u);
  // F4 stands at index 3, so three rows come before it.
  EXPECT_EQ(s.w.window.commandLineState.listOverlay.rows[3], "F4    LINE");
  EXPECT_TRUE(s.w.window.commandLineState.listOverlay.visible);
  EXPECT_GE(s.w.window.commandLineState.listOverlay.height, 300.0f);
  EXPECT_EQ(s.w.window.commandLineState.listOverlay.scroll, 0.0f);

  EXPECT_EQ(s.run("KEYRESET now"), "Custom keys restored to defaults");
  // After a reset the file still exists and holds the header alone.
  EXPECT_EQ(test::readFileBytes(s.folder / "custom_keys.tsv"), "KALVENOR_KEYMAP_V1\n");
  EXPECT_TRUE(s.w.window.keyboardState.keyBindings.bindings().empty());
}

TEST(WindowCommands, AFailedKeymapResetKeepsTheLiveTable) {
  SettingsWindow s;
  EXPECT_EQ(s.run("KEYBIND F12 CIRCLE"), "Custom keys saved");
  s.w.window.keyboardState.keyBindingsFile = s.folder / "no-folder-here" / "custom_keys.tsv";
  // A plain file takes the name of the folder, so the folder cannot be created and the save has to
  // fail. The stream is a temporary, so the file is written and closed by the end of this
  // statement.
  std::ofstream(s.folder / "no-folder-here") << "a file in the folder's place";
  EXPECT_EQ(s.run("KEYRESET"), "Keymap reset failed: Cannot create keymap directory");
  // The live table must not be emptied when the file cannot be written, or the table and the saved
  // keys would no longer agree.
  EXPECT_EQ(s.w.window.keyboardState.keyBindings.find("F12"), "CIRCLE");
}

TEST(WindowCommands, RealtimeReportsTheSunAtTheSiteNowAndSavesTheSwitch) {
  SettingsWindow s;
  // The sun is asked for the present minute; the report matches the one before or after it.
  const auto elevationNow = [&] {
    // This is a copy, so setting its time leaves the window's own site as it was.
    SolarSettings site = s.w.window.runtime.solar;
    const LocalTimeWithZone now = localTimeWithZone();
    site.time = CivilTime{now.year,   now.month,  now.day,           now.hour,
                          now.minute, now.second, now.utcOffsetHours};
    return fixedNumberText(site.sunSample(s.w.window.runtime.scheduler()).elevation, 1);
  };
  // The clock may pass into the next minute while the command runs, and the elevation could then
  // differ in its last digit. Taking a value on each side allows for that.
  const std::string before = elevationNow();
  const std::string status = s.run("REALTIME");
  const std::string after = elevationNow();
  const std::string tail = "° · lavender/coral twilight UI";
  EXPECT_TRUE(status == "REALTIME ON · solar elevation " + before + tail ||
              status == "REALTIME ON · solar elevation " + after + tail)
      << status;
  EXPECT_TRUE(s.w.window.preferenceState.realtimeTheme);
  EXPECT_NE(s.settings().find("\nrealtime_theme=1\n"), std::string::npos);
  // The 13 characters compared are "REALTIME OFF " with its blank. The rest of the text is left
  // out.
  EXPECT_EQ(s.run("REALTIME off").substr(0, 13), "REALTIME OFF ");
}

TEST(WindowCommands, AboutShowsTheProductBoxAndOkOpensTheMakersPage) {
  CreatedWindow w;
  auto launcher = std::make_unique<test::RecordingUriLauncher>();
  // The window takes ownership of the launcher, so a plain pointer is kept to read what was
  // opened. It is valid for as long as the window keeps that launcher.
  test::RecordingUriLauncher* opened = launcher.get();
  w.window.uriLauncher = std::move(launcher);
  ASSERT_TRUE(w.window.runGuiCommand("ABOUT"));
  ASSERT_EQ(w.host.messageBoxes.size(), 1u);
  EXPECT_EQ(w.host.messageBoxes[0].caption, "About Kalvenor · Ostrelin Inc.");
  EXPECT_NE(w.host.messageBoxes[0].text.find("\n\nRead more at https://"), std::string::npos);
  EXPECT_TRUE(opened->opened.empty());  // Cancel
  w.host.okAnswer = true;
  ASSERT_TRUE(w.window.runGuiCommand("about"));
  ASSERT_EQ(opened->opened.size(), 1u);
  // The address opened is the same one the box shows at its end, so what the user reads and what
  // opens cannot drift apart.
  EXPECT_TRUE(w.host.messageBoxes[1].text.ends_with(opened->opened[0]));
}

TEST(WindowCommands, LegalDocumentsOpenInTheUsersLanguage) {
  CreatedWindow w;
  auto launcher = std::make_unique<test::RecordingUriLauncher>();
  test::RecordingUriLauncher* opened = launcher.get();
  w.window.uriLauncher = std::move(launcher);
  // Languages that begin with "ko" get the pages at the root. Others get the ones under /en,
  // including "C", which names no language at all.
  const struct {
    const char* language;
    const char* line;
    const char* path;
  } cases[] = {{"ko_KR.UTF-8", "EULA", "/eula"},
               {"ko", "PRIVACY", "/privacy"},
               {"en_GB.UTF-8", "PRIVACYPOLICY", "/en/privacy"},
               {"C", "eula", "/en/eula"}};
  for (const auto& c : cases) {
    w.host.language = c.language;
    ASSERT_TRUE(w.window.runGuiCommand(c.line));
    EXPECT_TRUE(opened->opened.back().ends_with(c.path)) << opened->opened.back();
    EXPECT_EQ(w.window.statusText, "Opened official Kalvenor legal document");
  }
  // The same launcher now reports failure, and the status has to say so and not keep the text of
  // the last success.
  opened->succeeds = false;
  ASSERT_TRUE(w.window.runGuiCommand("EULA"));
  EXPECT_EQ(w.window.statusText, "Could not open legal document");
}

TEST(WindowCommands, SolarCommandsRunInTheWindowAndShowTheirMessage) {
  CreatedWindow w;
  ASSERT_TRUE(w.window.runGuiCommand("SUNSTATUS"));
  // The wording is left open. It is enough that a message replaced the first status text and that
  // no command is left running afterwards.
  EXPECT_FALSE(w.window.statusText.empty());
  EXPECT_NE(w.window.statusText, "Ready");
  EXPECT_TRUE(w.window.runtime.activeName.empty());
}

TEST(WindowCommands, ATypedWindowCommandIsJournaledAndLeavesTheLineEmpty) {
  SettingsWindow s;
  // The line goes through the command line as typed input, unlike run, so the clearing of the line
  // afterwards can be checked as well.
  s.w.submit("theme dark");
  EXPECT_EQ(s.w.window.statusText, "Theme: DARK");
  EXPECT_EQ(s.w.host.commandLine, "");
  EXPECT_TRUE(s.w.window.runtime.activeName.empty());
  // A command that changes the drawing's settings leaves a step in the tab's journal.
  const std::size_t entries = s.w.journal().entries().size();
  s.w.submit("gridspacing 250");
  EXPECT_EQ(s.w.window.statusText, "Local grid spacing: 250.000000");
  ASSERT_EQ(s.w.journal().entries().size(), entries + 1);
  EXPECT_NE(s.w.journal().entries().back().label.find("250"), std::string::npos);
  EXPECT_EQ(s.w.host.commandLine, "");
}

TEST(WindowCommands, FreeTextARunningTextWaitsForIsNeverAWindowCommand) {
  CreatedWindow w;
  w.submit("TEXT");
  w.submit("0,0");
  // The text must already be waiting for its contents, or GRID would be read as a command and the
  // test would prove nothing.
  ASSERT_EQ(w.window.runtime.textEntryState(), 2);
  w.submit("GRID");
  // GRID became the text itself. Had the window's own commands been tried first, the grid would
  // now be visible and the word lost from the drawing.
  EXPECT_FALSE(w.window.chromeState.gridVisible);
}

}  // namespace
}  // namespace kv::ui
