// The preferences file: its 19 lines in their order, the reader's rules for every key (bad
// lines skipped one by one, numbers clamped, keywords matched as written), the owner-only
// folder and file, and a write that never leaves a half-written file.
#include "app/shell/ui_settings.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <string>

#include "app/shell/settings_directory.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

// The exact bytes written for default settings, compared both as formatted text and as file
// content. A change to a default, to the order of the lines or to the way numbers are printed must
// be made here too.
constexpr char kDefaultFile[] =
    "button_scale=1\nui_spacing=1\ntext_tracking=0.15\ntheme=LIGHT\n"
    "repeat_detailed_command=1\nruler_visible=0\nruler_unit=mm\nruler_tick_100=1\n"
    "ruler_tick_1000=1\nruler_tick_10000=1\nrealtime_theme=0\nplot_scale_denominator=100\n"
    "plot_auto_reduce=1\nplot_paper=A3\nplot_orientation=LANDSCAPE\nplot_scale_mode=FIT\n"
    "plot_margin_mm=10\nplot_drawing_unit=mm\nplot_boundary_preview=0\n";

// Gives the permission bits of the entry itself, since lstat does not follow a link. A failed call
// gives 0, which matches neither 0700 nor 0600, so a missing file fails the check.
unsigned modeOf(const std::filesystem::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0 ? (info.st_mode & 0777u) : 0u;
}

// Reads the text over fresh defaults, so a line that is skipped shows up as a field still at its
// default.
UiSettings read(std::string_view text) {
  UiSettings settings;
  applyUiSettingsText(text, settings);
  return settings;
}

TEST(UiSettingsFile, ANewWindowsValuesAreTheNineteenDefaultLinesInOrder) {
  EXPECT_EQ(formatUiSettings(UiSettings{}), kDefaultFile);
}

// Each line read over the defaults, then what the value became and how it is written back.
TEST(UiSettingsFile, ReadsEveryKeyByItsOwnRule) {
  struct Case {
    const char* text;
    std::function<bool(const UiSettings&)> holds;
    // The line break at the end is part of the search: without it, button_scale=1 would also be
    // found in button_scale=1.6.
    const char* writtenLine;  // a line the written file must hold
  };
  // Numbers out of range go to the nearest limit, so a button scale of 2 becomes 1.6, while abc
  // and inf leave the default. Unknown words differ by key: yards after cm sets the ruler unit
  // back to mm, but Inch after m and A5 after a1 leave the earlier value. For ruler_visible, the
  // word false and an empty value both switch it on. plot_auto_reduce and plot_scale_mode set the
  // same field, so the later line wins, and fixed is written back as plot_auto_reduce=0 as well.
  const Case cases[] = {
      {"theme=dark\n", [](const UiSettings& s) { return s.theme == UiTheme::Dark; },
       "theme=DARK\n"},
      {"theme=Lilac\n", [](const UiSettings& s) { return s.theme == UiTheme::Lavender; },
       "theme=LAVENDER\n"},
      {"theme=pink\n", [](const UiSettings& s) { return s.theme == UiTheme::Light; },
       "theme=LIGHT\n"},
      {"ruler_visible=false\n", [](const UiSettings& s) { return s.rulerVisible; },
       "ruler_visible=1\n"},
      {"ruler_visible=\n", [](const UiSettings& s) { return s.rulerVisible; }, "ruler_visible=1\n"},
      {"button_scale=2\n", [](const UiSettings& s) { return s.buttonScale == 1.6f; },
       "button_scale=1.6\n"},
      {"button_scale=0.2\n", [](const UiSettings& s) { return s.buttonScale == 0.7f; },
       "button_scale=0.7\n"},
      {"button_scale=abc\n", [](const UiSettings& s) { return s.buttonScale == 1.0f; },
       "button_scale=1\n"},
      {"button_scale=1.0 \n", [](const UiSettings& s) { return s.buttonScale == 1.0f; },
       "button_scale=1\n"},
      {"button_scale=inf\n", [](const UiSettings& s) { return s.buttonScale == 1.0f; },
       "button_scale=1\n"},
      {"ui_spacing=9\n", [](const UiSettings& s) { return s.uiSpacing == 1.75f; },
       "ui_spacing=1.75\n"},
      {"text_tracking=-5\n", [](const UiSettings& s) { return s.textTracking == -1.0f; },
       "text_tracking=-1\n"},
      {"plot_orientation=portrait\n", [](const UiSettings& s) { return s.plot.orientation == 0; },
       "plot_orientation=PORTRAIT\n"},
      {"plot_orientation=Portrait \n", [](const UiSettings& s) { return s.plot.orientation == 1; },
       "plot_orientation=LANDSCAPE\n"},
      {"ruler_unit=Feet\n", [](const UiSettings& s) { return s.rulerUnit == 4; },
       "ruler_unit=ft\n"},
      {"ruler_unit=cm\nruler_unit=yards\n", [](const UiSettings& s) { return s.rulerUnit == 0; },
       "ruler_unit=mm\n"},
      {"plot_drawing_unit=m\nplot_drawing_unit=Inch\n",
       [](const UiSettings& s) { return s.plot.drawingUnit == kDrawingUnitMetres; },
       "plot_drawing_unit=m\n"},
      {"plot_drawing_unit=INCH\n",
       [](const UiSettings& s) { return s.plot.drawingUnit == kDrawingUnitInches; },
       "plot_drawing_unit=inch\n"},
      {"plot_auto_reduce=0\nplot_scale_mode=FIT\n",
       [](const UiSettings& s) { return !s.plot.scaleFixed; }, "plot_scale_mode=FIT\n"},
      {"plot_scale_mode=fixed\n", [](const UiSettings& s) { return s.plot.scaleFixed; },
       "plot_auto_reduce=0\n"},
      {"plot_scale_denominator=0.001\n",
       [](const UiSettings& s) { return s.plot.storedDenominator == 0.01; },
       "plot_scale_denominator=0.01\n"},
      {"plot_paper=a1\nplot_paper=A5\n", [](const UiSettings& s) { return s.plot.paper == 1; },
       "plot_paper=A1\n"},
      {"plot_margin_mm=250\n", [](const UiSettings& s) { return s.plot.marginMm == 100.0; },
       "plot_margin_mm=100\n"},
      {"button_scale =2\n", [](const UiSettings& s) { return s.buttonScale == 1.0f; },
       "button_scale=1\n"},
      {"Theme=DARK\nno equals sign\n=DARK\n",
       [](const UiSettings& s) { return s.theme == UiTheme::Light; }, "theme=LIGHT\n"},
  };
  // Checks the field and the written line separately, because a field can hold the right float and
  // still be printed with stray digits, as 1.6f could be.
  for (const Case& c : cases) {
    const UiSettings settings = read(c.text);
    EXPECT_TRUE(c.holds(settings)) << c.text;
    EXPECT_NE(formatUiSettings(settings).find(c.writtenLine), std::string::npos)
        << c.text << " is not written as " << c.writtenLine;
  }
}

TEST(UiSettingsFile, AStoredDenominatorOfZeroIsWrittenAsOneHundred) {
  UiSettings settings;
  // The writer replaces 0 with 100. The reader's lower limit would otherwise turn it into 0.01 on
  // the next start.
  settings.plot.storedDenominator = 0.0;
  EXPECT_NE(formatUiSettings(settings).find("plot_scale_denominator=100\n"), std::string::npos);
  // Six significant digits: 0.005 goes out as written and comes back clamped.
  settings.plot.storedDenominator = 0.005;
  EXPECT_EQ(read(formatUiSettings(settings)).plot.storedDenominator, 0.01);
}

TEST(UiSettingsFile, WhatIsWrittenReadsBackAndACrlfCopyReadsTheSame) {
  // These values differ from the defaults, because a key that the reader dropped could not be
  // noticed if its field were still at the default.
  UiSettings changed;
  changed.buttonScale = 1.25f;
  changed.uiSpacing = 0.8f;
  changed.textTracking = -0.5f;
  changed.theme = UiTheme::Coral;
  changed.repeatDetailedCommand = false;
  changed.rulerVisible = true;
  changed.rulerUnit = 3;
  changed.rulerTick1000 = false;
  changed.realtimeTheme = true;
  changed.plot.storedDenominator = 250;
  changed.plot.scaleFixed = true;
  changed.plot.paper = 0;
  changed.plot.orientation = 0;
  changed.plot.marginMm = 12.5;
  changed.plot.drawingUnit = kDrawingUnitFeet;
  changed.plotBoundaryPreview = true;
  const std::string text = formatUiSettings(changed);
  // Comparing text with text covers every written key at once, and also shows that no digits are
  // lost between writing and reading.
  EXPECT_EQ(formatUiSettings(read(text)), text);

  std::string crlf;
  // Puts a carriage return before each line break. A reader that kept it would see CORAL followed
  // by that character, fail to match the keyword and change the second text.
  for (const char c : text)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  EXPECT_EQ(formatUiSettings(read(crlf)), text);
}

TEST(UiSettingsFile, TheFolderAndTheFileAreOwnerOnly) {
  test::TempDir home;
  // Points the settings at a temporary folder, so the test does not touch the preferences of the
  // user running it.
  const test::ScopedVariable data("XDG_DATA_HOME", (home.path() / "data").c_str());
  const std::filesystem::path path = uiSettingsPath();
  ASSERT_EQ(path, home.path() / "data" / "kalvenor" / "ui_settings.ini");
  // Nothing has been written yet, so asking for the path has already created the folder with
  // owner-only rights.
  EXPECT_EQ(modeOf(path.parent_path()), 0700u);
  ASSERT_TRUE(writeUiSettingsFile(path, UiSettings{}));
  EXPECT_EQ(test::readFileBytes(path), kDefaultFile);
  EXPECT_EQ(modeOf(path), 0600u);
  // Nothing staged is left beside it.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(path.parent_path()),
                          std::filesystem::directory_iterator()),
            1);
}

TEST(UiSettingsFile, WithoutAUserDataFolderNothingIsReadOrWritten) {
  // Both variables are cleared, because the XDG rules fall back to a folder under HOME when
  // XDG_DATA_HOME is not set.
  const test::ScopedVariable data("XDG_DATA_HOME", nullptr);
  const test::ScopedVariable home("HOME", nullptr);
  EXPECT_TRUE(settingsDirectory().empty());
  EXPECT_TRUE(uiSettingsPath().empty());
  UiSettings settings;
  // The path is empty here, and both calls must report failure for it instead of using some file
  // in the working folder.
  EXPECT_FALSE(readUiSettingsFile(uiSettingsPath(), settings));
  EXPECT_FALSE(writeUiSettingsFile(uiSettingsPath(), settings));
}

TEST(UiSettingsFile, AFolderThatIsALinkIsNotUsed) {
  test::TempDir home;
  std::filesystem::create_directories(home / "elsewhere");
  std::filesystem::create_directories(home / "data");
  // The link leads to an existing, ordinary folder, so the refusal comes from the link itself and
  // not from a missing target.
  std::filesystem::create_directory_symlink(home / "elsewhere", home / "data" / "kalvenor");
  const test::ScopedVariable data("XDG_DATA_HOME", (home.path() / "data").c_str());
  EXPECT_TRUE(settingsDirectory().empty());
}

TEST(UiSettingsFile, LinksAndOversizedFilesAreNotReadAndAFailedWriteKeepsTheOldFile) {
  test::TempDir folder;
  // The stream is a temporary, closed at the end of this statement, so the bytes are on file
  // before the next lines read them. DARK differs from the default, so a read through the link
  // would show in the theme.
  std::ofstream(folder / "target.ini") << "theme=DARK\n";
  std::filesystem::create_symlink(folder / "target.ini", folder / "ui_settings.ini");
  UiSettings settings;
  EXPECT_FALSE(readUiSettingsFile(folder / "ui_settings.ini", settings));
  EXPECT_EQ(settings.theme, UiTheme::Light);
  // The write does not replace the link, nor write through it.
  EXPECT_FALSE(writeUiSettingsFile(folder / "ui_settings.ini", settings));
  EXPECT_EQ(test::readFileBytes(folder / "target.ini"), "theme=DARK\n");

  // The 11 bytes of the theme line push the file just past the limit. The valid line comes first,
  // yet the theme must stay Light: the file is refused as a whole, not read up to the limit.
  std::ofstream(folder / "big.ini") << "theme=DARK\n" << std::string(kMaxUiSettingsFileBytes, '#');
  EXPECT_FALSE(readUiSettingsFile(folder / "big.ini", settings));
  EXPECT_EQ(settings.theme, UiTheme::Light);
  // The same layout at 1011 bytes is read, and the line of # signs is skipped because it has no
  // equals sign.
  std::ofstream(folder / "small.ini") << "theme=DARK\n" << std::string(1000, '#');
  EXPECT_TRUE(readUiSettingsFile(folder / "small.ini", settings));
  EXPECT_EQ(settings.theme, UiTheme::Dark);

  // A folder that cannot take a new file: the old one stays as it was.
  std::filesystem::create_directory(folder / "locked");
  std::ofstream(folder / "locked" / "ui_settings.ini") << "theme=CORAL\n";
  // Without the write right no new entry can be made in the folder, so a write that stages a new
  // file beside the old one has to fail, while the old file can still be read.
  std::filesystem::permissions(
      folder / "locked", std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  // Root is not held back by permission bits, so under root the write would succeed and the check
  // would be wrong.
  if (::geteuid() != 0) {
    EXPECT_FALSE(writeUiSettingsFile(folder / "locked" / "ui_settings.ini", UiSettings{}));
    EXPECT_EQ(test::readFileBytes(folder / "locked" / "ui_settings.ini"), "theme=CORAL\n");
  }
  // Gives the write right back, since an ordinary user could not delete the file inside the folder
  // without it.
  std::filesystem::permissions(folder / "locked", std::filesystem::perms::owner_all);
}

TEST(ParseOnOff, OnAndOneSwitchOnOffAndZeroSwitchOffAnythingElseToggles) {
  // The word maybe appears with both current values, because only the pair tells a toggle from a
  // fixed answer: false becomes true and true becomes false.
  const struct {
    const char* word;
    bool current;
    bool expected;
  } cases[] = {{"ON", false, true},    {"on", true, true},     {"1", false, true},
               {"OFF", true, false},   {"oFf", false, false},  {"0", true, false},
               {"maybe", false, true}, {"maybe", true, false}, {"", true, false},
               {"01", false, true}};
  for (const auto& c : cases)
    EXPECT_EQ(parseOnOff(c.word, c.current), c.expected) << c.word;
  // The first word is the command itself. With no second word the current value is toggled, so
  // false becomes true.
  EXPECT_TRUE(parseOnOffArgument({"GRID"}, false));
  EXPECT_FALSE(parseOnOffArgument({"GRID", "off"}, false));
}

}  // namespace
}  // namespace kv::ui
