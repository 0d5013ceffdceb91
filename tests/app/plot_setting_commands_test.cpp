// The print settings commands as a user types them: the page's scale, fit, margin and boundary
// switch, the status line, and the named presets.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/app/created_window.h"
#include "tests/app/settings_folder_window.h"
#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

// A window with one line of the given width, its preferences and presets in a folder of its own.
struct PlotWindow : SettingsFolderWindow {
  // A3 landscape is 420 by 297 mm, so the default 10 mm margin leaves 400 by 277 mm. The height of
  // 50000 needs about 1:181, less than the width asks for in each test here, so the width alone
  // sets the fit: 100000 / 400 gives 1:250.
  explicit PlotWindow(double width) {
    w.window.preferenceState.printPresetsFile = folder / "print_presets.tsv";
    Vec2 start{0.0, 0.0};
    Vec2 end{width, 50000.0};
    w.window.document.store.addLine(start, end, w.window.document.defaultEntityStyle());
  }
};

TEST(PlotSettingCommands, StatusScaleAndAutoFitReportTheDrawingsPlacement) {
  PlotWindow p(100000.0);
  EXPECT_EQ(p.run("PLOTSTATUS"),
            "A3 LANDSCAPE · AUTO FIT · effective 1:250 · fit minimum 1:250 · boundary OFF");
  // A fixed scale larger than the drawing fits at is accepted. The reply names the fit minimum
  // beside it, so the user can see that 1:100 overflows the sheet.
  EXPECT_EQ(p.run("PLOTSCALE 1:100"), "Plot fixed scale 1:100 · fit minimum 1:250");
  EXPECT_TRUE(p.w.window.printState.plotSetup.scaleFixed);
  EXPECT_NE(p.settings().find("plot_scale_mode=FIXED\n"), std::string::npos);
  EXPECT_EQ(p.run("PLOTSTATUS"),
            "A3 LANDSCAPE · FIXED · effective 1:100 · fit minimum 1:250 · boundary OFF");
  EXPECT_EQ(p.run("PLOTAUTOREDUCE"), "Plot Auto Fit ON · effective 1:250");
  // The denominator fixed earlier outlives Auto Fit, so switching Auto Fit off returns to 1:100
  // and not to the fitted 1:250.
  EXPECT_EQ(p.run("PLOTAUTOREDUCE 0"), "Plot Auto Fit OFF · effective 1:100");
  EXPECT_EQ(p.run("PLOTBOUNDARY"), "Print boundary preview ON");
  EXPECT_NE(p.settings().find("plot_boundary_preview=1\n"), std::string::npos);
}

TEST(PlotSettingCommands, LargeDenominatorsShowThreeSignificantDigits) {
  // 493800 / 400 is 1234.5, which at three significant digits needs the exponent form 1.23e+03.
  // Denominators below 1000, such as 250, stay plain.
  PlotWindow p(493800.0);
  EXPECT_EQ(p.run("PLOTSTATUS"),
            "A3 LANDSCAPE · AUTO FIT · effective 1:1.23e+03 · fit minimum 1:1.23e+03 · "
            "boundary OFF");
}

TEST(PlotSettingCommands, AutoFitRoundsTheEffectiveDenominatorUp) {
  PlotWindow p(123450.0);  // fits at 1:308.625
  // Auto Fit is the starting mode, so it goes off first to make the next command a real change. A
  // denominator of 308 would need 123450 / 308 = 400.8 mm, wider than the 400 mm available, while
  // 309 needs 399.5 mm.
  p.run("PLOTAUTOREDUCE OFF");
  EXPECT_EQ(p.run("PLOTAUTOREDUCE ON"), "Plot Auto Fit ON · effective 1:309");
}

TEST(PlotSettingCommands, RefusedValuesChangeAndSaveNothing) {
  PlotWindow p(100000.0);
  // A missing or surplus argument gets the usage text, as in "5 mm", which splits into two words.
  // A number that parses but lies outside the range gets the "Invalid" text instead. 2e9 shows
  // that the denominator has an upper limit as well as a lower one.
  const struct {
    const char* line;
    const char* status;
  } cases[] = {{"PLOTSCALE", "PLOTSCALE denominator · example: PLOTSCALE 100 or 1:100"},
               {"PLOTSCALE 1:0", "Invalid plot scale denominator (use 100 or 1:100)"},
               {"PLOTSCALE 2e9", "Invalid plot scale denominator (use 100 or 1:100)"},
               {"PLOTSCALE -5", "Invalid plot scale denominator (use 100 or 1:100)"},
               {"PLOTMARGIN", "PLOTMARGIN <millimetres 0..100>"},
               {"PLOTMARGIN 5 mm", "PLOTMARGIN <millimetres 0..100>"},
               {"PLOTMARGIN 100.5", "Invalid print margin"},
               {"PLOTMARGIN -1", "Invalid print margin"}};
  for (const auto& c : cases)
    EXPECT_EQ(p.run(c.line), c.status) << c.line;
  // The folder starts empty, so the absence of the settings file proves that no refused command
  // wrote one.
  EXPECT_FALSE(std::filesystem::exists(p.folder / "ui_settings.ini"));
  EXPECT_FALSE(p.w.window.printState.plotSetup.scaleFixed);
  EXPECT_EQ(p.w.window.printState.plotSetup.marginMm, 10.0);

  // The quotes keep the tab inside a single argument, and white space after the colon is skipped.
  EXPECT_EQ(p.run("PLOTSCALE \"1:\t250\""), "Plot fixed scale 1:250 · fit minimum 1:250");
  EXPECT_EQ(p.run("PLOTSCALE 100"), "Plot fixed scale 1:100 · fit minimum 1:250");
  // 100 is the inclusive upper limit. The reply prints six decimals, while the settings file keeps
  // the short form.
  EXPECT_EQ(p.run("PLOTMARGIN 100"), "Print margin: 100.000000 mm");
  EXPECT_NE(p.settings().find("plot_margin_mm=100\n"), std::string::npos);
}

TEST(PlotSettingCommands, PresetsAreListedSavedLoadedAndDeleted) {
  PlotWindow p(100000.0);
  EXPECT_EQ(p.run("PLOTPRESET"), "Print presets listed");
  ASSERT_EQ(p.w.host.messageBoxes.size(), 1u);
  EXPECT_EQ(p.w.host.messageBoxes[0].caption, "Kalvenor Print Presets");
  EXPECT_EQ(p.w.host.messageBoxes[0].text, "Saved print presets (0):\n  (none)");
  // LIST takes no further word, and a name with a space must be quoted, so both lines have one
  // argument too many.
  EXPECT_EQ(p.run("PLOTPRESET list extra"), "PLOTPRESET SAVE/LOAD/DELETE <name> | LIST");
  EXPECT_EQ(p.run("PLOTPRESET SAVE two words"), "PLOTPRESET SAVE/LOAD/DELETE <name> | LIST");

  p.run("PLOTMARGIN 20");
  EXPECT_EQ(p.run("PLOTPRESET SAVE \"site plan\""), "Print preset saved: site plan");
  // The plural command name and a lower-case keyword work too, but the preset name keeps its case.
  EXPECT_EQ(p.run("PLOTPRESETS save Detail"), "Print preset saved: Detail");
  p.run("PLOTPRESET LIST");
  // The list is in name order, not saving order: Detail was saved last and comes first.
  EXPECT_EQ(p.w.host.messageBoxes.back().text, "Saved print presets (2):\n  Detail\n  site plan");

  // The margin moves away from the saved 20, and a print window is picked, so the loads below have
  // something to restore and something to clear.
  p.run("PLOTMARGIN 5");
  p.w.window.printState.printWindowPick.window = Aabb2{0.0, 0.0, 10.0, 10.0};
  p.w.window.printState.printWindowPick.hasWindowSet = true;
  // Preset names are matched by case. A load that finds nothing must also leave the picked window
  // alone.
  EXPECT_EQ(p.run("PLOTPRESET LOAD detail"), "Print preset not found: detail");
  EXPECT_TRUE(p.w.window.printState.printWindowPick.hasWindowSet);
  EXPECT_EQ(p.run("PLOTPRESET LOAD \"site plan\""), "Print preset loaded: site plan");
  EXPECT_EQ(p.w.window.printState.plotSetup.marginMm, 20.0);
  // A successful load drops the picked window, and the restored margin is saved to the settings at
  // once.
  EXPECT_FALSE(p.w.window.printState.printWindowPick.hasWindowSet);
  EXPECT_NE(p.settings().find("plot_margin_mm=20\n"), std::string::npos);

  EXPECT_EQ(p.run("PLOTPRESET DELETE Detail"), "Print preset deleted: Detail");
  // A result of 0 from rfind with position 0 means the status starts with this prefix. The reason
  // after it is left open.
  EXPECT_EQ(p.run("PLOTPRESET DELETE Detail").rfind("Print preset delete error: ", 0), 0u);
}

}  // namespace
}  // namespace kv::ui
