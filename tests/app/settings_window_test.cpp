// The Settings window as the user drives it through the recording form: its checks, the
// interplay of its switches, Restore Defaults, the SHX folder list, and what Apply and OK change.
#include <gtest/gtest.h>

#include <fstream>
#include <numbers>

#include "app/settings_window.h"
#include "core/geometry/round_to_pico.h"
#include "platform/gfx/canvas.h"
#include "tests/app/created_window.h"
#include "tests/support/file_bytes.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"
#include "text/shx/external_font_folders.h"

namespace kv::ui {
namespace {

using test::RecordingFormWindow;

// A window whose preferences and SHX folder list live in a test folder.
struct SettingsDialogWindow {
  // The preferences file is placed in the test folder, so a test can tell from its existence
  // whether anything was applied.
  SettingsDialogWindow() : created(96, dir / "ui_settings.ini") {}
  // Opens the Settings window from the ribbon and plays the script in it.
  void open(std::function<void(RecordingFormWindow&)> script) {
    // The script must be in place before the action runs, because the form plays it as it opens.
    // Pumping the posted work then lets the window open, so callers can check the results as soon
    // as this returns.
    created.host.formScript = std::move(script);
    created.window.runRibbonAction("$SETTINGS");
    created.host.pumpPosted();
  }
  std::filesystem::path folderList() const { return dir / "external_shx_folders.txt"; }

  test::TempDir dir;
  // Declared between the folder and the window: it needs the folder's path, and it must be set
  // while the window is built and until it is destroyed.
  test::ScopedVariable cacheRoot{"KALVENOR_SHX_CACHE_ROOT", (dir / "shx_cache").c_str()};
  CreatedWindow created;
  // A shorthand into the member above, so it has to be declared after it.
  AppWindow& window = created.window;
};

TEST(SettingsWindow, OpensFromTheRibbonWithTheCurrentValues) {
  SettingsDialogWindow w;
  // The values are set on the window directly, so the form can only have them by reading the
  // current state.
  w.window.buttonScale = 1.25f;
  w.window.document.drafting.ortho = 1;
  w.window.document.gridAngle = std::numbers::pi / 4.0;
  // Stays null if the script never runs; without this check the expectations inside it would be
  // skipped unnoticed. Afterwards it is only compared with null, since the form may be gone.
  RecordingFormWindow* shown = nullptr;
  w.open([&](RecordingFormWindow& form) {
    shown = &form;
    EXPECT_EQ(form.spec.title, "Kalvenor Settings");
    EXPECT_EQ(form.spec.width, 740);
    EXPECT_EQ(form.spec.height, 480);
    EXPECT_EQ(form.text(kButtonScaleField), "1.25");
    EXPECT_EQ(form.text(kSnapSpacingField), "100.000");
    // The angle is kept in radians and shown in degrees: pi / 4 becomes 45.00.
    EXPECT_EQ(form.text(kWorkPlaneAngleField), "45.00");
    EXPECT_TRUE(form.checked(kOrthoBox));
    EXPECT_EQ(form.text(kShxFolderCountLabel), "0 folder(s) registered");
    form.click(kCancelButton);
    EXPECT_TRUE(form.closed);
  });
  EXPECT_NE(shown, nullptr);
  EXPECT_EQ(w.created.host.formTitles, (std::vector<std::string>{"Kalvenor Settings"}));
  EXPECT_TRUE(w.created.host.commandLineFocused);
  EXPECT_FALSE(std::filesystem::exists(w.dir / "ui_settings.ini"));  // nothing applied
}

// The first refused field shows its box; the window stays open and nothing is applied.
TEST(SettingsWindow, ARefusedFieldShowsItsBoxAndAppliesNothing) {
  // The texts probe the edges of each check. 1.605 lies just above 1.60, so the full typed value
  // counts; "1.6x" starts with a valid number, but the rest makes it invalid; 0 is excluded for
  // the spacing, while 2e9 passes its upper limit. The angle has no range and only has to be a
  // number.
  const struct {
    int field;
    const char* text;
    const char* message;
  } cases[] = {
      {kButtonScaleField, "1.605", "UI button scale must be between 0.70 and 1.60."},
      {kButtonScaleField, "1.6x", "UI button scale must be between 0.70 and 1.60."},
      {kUiSpacingField, "0.6", "UI spacing must be between 0.65 and 1.75."},
      {kTextTrackingField, "4.1", "Text tracking must be between -1.0 and 4.0 DIP."},
      {kSnapSpacingField, "0", "Grid snap spacing must be greater than 0 and no more than 1e9."},
      {kSnapSpacingField, "2e9", "Grid snap spacing must be greater than 0 and no more than 1e9."},
      {kPolarIncrementField, "0.05", "Polar increment must be between 0.1 and 180 degrees."},
      {kWorkPlaneAngleField, "x", "Working-plane angle must be a valid number."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    SettingsDialogWindow w;
    w.open([&](RecordingFormWindow& form) {
      form.type(c.field, c.text);
      // A valid change goes along with the bad field, so a partial apply would show up as a
      // changed theme.
      form.click(kSwatchCharcoal);
      form.click(kOkButton);
      EXPECT_FALSE(form.closed);
      ASSERT_EQ(form.messageBoxes.size(), 1u);
      EXPECT_EQ(form.messageBoxes[0].text, c.message);
      EXPECT_EQ(form.messageBoxes[0].caption, "Kalvenor Settings");
      // The refused text stays in the field for the user to correct.
      EXPECT_EQ(form.text(c.field), c.text);
      form.click(kCancelButton);
    });
    EXPECT_EQ(w.window.theme, UiTheme::Light);
    EXPECT_NE(w.window.statusText, "Settings applied");
    EXPECT_FALSE(std::filesystem::exists(w.dir / "ui_settings.ini"));
  }
  SettingsDialogWindow w;
  w.open([](RecordingFormWindow& form) {
    // The upper limit itself is accepted, and blanks around the number are ignored.
    form.type(kButtonScaleField, " 1.6 ");
    form.click(kOkButton);
    EXPECT_TRUE(form.messageBoxes.empty());
    EXPECT_TRUE(form.closed);
  });
  EXPECT_FLOAT_EQ(w.window.buttonScale, 1.6f);
}

TEST(SettingsWindow, SnapsTurnTheMasterOnAndOrthoAndPolarExcludeEachOther) {
  SettingsDialogWindow w;
  w.open([](RecordingFormWindow& form) {
    // Both boxes start off, so the master can only come on through the grid snap toggle.
    form.setChecked(kSnapMasterBox, false);
    form.setChecked(kGridSnapBox, false);
    form.toggle(kGridSnapBox);
    EXPECT_TRUE(form.checked(kSnapMasterBox));
    form.setChecked(kSnapMasterBox, false);
    form.toggle(kObjectSnapBox);  // was on: turning it off leaves the master alone
    EXPECT_FALSE(form.checked(kSnapMasterBox));
    // Each switch turned on clears the other: ortho, then polar, then ortho, then polar again.
    // Polar comes last, so polar is what OK applies.
    form.toggle(kOrthoBox);
    form.toggle(kPolarBox);
    EXPECT_TRUE(form.checked(kPolarBox));
    EXPECT_FALSE(form.checked(kOrthoBox));
    form.toggle(kOrthoBox);
    EXPECT_FALSE(form.checked(kPolarBox));
    form.toggle(kPolarBox);
    form.click(kOkButton);
  });
  const DraftingSettings d = w.window.document.draftingSettings();
  EXPECT_EQ(d.gridSnap, 1);
  // The master box was off when last checked, with grid snap still on, yet the applied settings
  // must have the master on.
  EXPECT_EQ(d.snapMaster, 1);
  EXPECT_EQ(d.polar, 1);
  EXPECT_EQ(d.ortho, 0);
}

TEST(SettingsApply, AStateWithOrthoAndPolarAppliesPolarOnly) {
  SettingsDialogWindow w;
  // The form's switches exclude each other, so a state with both on is built by hand to test the
  // rule in applySettings itself.
  SettingsState state = w.window.currentSettingsState();
  state.ortho = true;
  state.polar = true;
  w.window.applySettings(state);
  EXPECT_EQ(w.window.document.drafting.polar, 1);
  EXPECT_EQ(w.window.document.drafting.ortho, 0);
}

TEST(SettingsApply, AppliesEverythingAndRecordsIt) {
  SettingsDialogWindow w;
  w.open([](RecordingFormWindow& form) {
    form.click(kSwatchLavender);
    form.type(kButtonScaleField, "1.20");
    form.type(kUiSpacingField, "0.90");
    form.type(kTextTrackingField, "0.50");
    form.setChecked(kRulerVisibleBox, true);
    form.setChecked(kRulerTick1000Box, false);
    form.setChecked(kGridVisibleBox, true);
    form.type(kSnapSpacingField, "25");
    form.type(kPolarIncrementField, "30");
    form.type(kWorkPlaneAngleField, "90");
    form.setChecked(kEnterRecallsBox, false);
    form.click(kApplyButton);
    EXPECT_FALSE(form.closed);  // Apply keeps the window open
    // Cancel after Apply takes nothing back; the checks below read the values applied before it.
    form.click(kCancelButton);
  });
  AppWindow& a = w.window;
  EXPECT_EQ(a.statusText, "Settings applied");
  EXPECT_EQ(w.created.journal().entries().back().label, "SETTINGS drafting state");
  EXPECT_EQ(a.theme, UiTheme::Lavender);
  // 1.20 has no exact binary form, so the scales are compared as floats; the spacing of 25 and the
  // increment of 30 are exact.
  EXPECT_FLOAT_EQ(a.buttonScale, 1.2f);
  EXPECT_FLOAT_EQ(a.uiSpacing, 0.9f);
  EXPECT_FLOAT_EQ(a.textTracking, 0.5f);
  EXPECT_TRUE(a.rulers.visible);
  EXPECT_FALSE(a.rulers.tick1000);
  EXPECT_TRUE(a.chromeState.gridVisible);
  EXPECT_EQ(a.document.drafting.gridSnapSpacing, 25.0);
  EXPECT_EQ(a.document.drafting.polarIncrement, 30.0);
  // The typed 90 degrees are stored as radians rounded by roundToPico, so the expected value needs
  // the same rounding for an exact match.
  EXPECT_EQ(a.document.gridAngle, roundToPico(std::numbers::pi / 2.0));
  EXPECT_FALSE(a.runtime.repeatDetailed);
  // Reading the file back shows that the new theme was also written to the preferences, not only
  // set in the window.
  const std::string file = test::readFileBytes(w.dir / "ui_settings.ini");
  EXPECT_NE(file.find("theme=LAVENDER"), std::string::npos) << file;
}

TEST(SettingsWindow, RestoreDefaultsLoadsTheDefaultsWithoutApplyingThem) {
  SettingsDialogWindow w;
  std::filesystem::create_directory(w.dir / "fonts");
  // Registered before the window opens, so the count in the form starts at 1 and the defaults have
  // something to clear.
  ASSERT_TRUE(shx::saveExternalFontFolders({w.dir / "fonts"}, nullptr));
  w.window.buttonScale = 1.4f;
  w.open([](RecordingFormWindow& form) {
    EXPECT_EQ(form.text(kShxFolderCountLabel), "1 folder(s) registered");
    form.click(kRestoreDefaultsButton);
    EXPECT_EQ(form.text(kButtonScaleField), "1.00");
    EXPECT_EQ(form.text(kTextTrackingField), "0.15");
    // A new window starts with a spacing of 100, as the opening test shows, so 10 can only come
    // from the defaults.
    EXPECT_EQ(form.text(kSnapSpacingField), "10.000");
    EXPECT_EQ(form.text(kPolarIncrementField), "15.00");
    EXPECT_TRUE(form.checked(kObjectSnapBox));
    EXPECT_FALSE(form.checked(kGridSnapBox));
    EXPECT_EQ(form.text(kShxFolderCountLabel), "0 folder(s) registered");
    form.click(kCancelButton);
  });
  // Cancel drops the loaded defaults: the scale and the registered folder are as they were before.
  EXPECT_FLOAT_EQ(w.window.buttonScale, 1.4f);
  EXPECT_EQ(shx::externalFontFolders().size(), 1u);

  // The same step ended with OK applies the defaults, which also empties the folder list.
  w.open([](RecordingFormWindow& form) {
    form.click(kRestoreDefaultsButton);
    form.click(kOkButton);
  });
  EXPECT_FLOAT_EQ(w.window.buttonScale, 1.0f);
  EXPECT_TRUE(shx::externalFontFolders().empty());
}

TEST(SettingsWindow, TheFolderListTakesRealFoldersOnceAndIsSavedOnlyWhenItChanged) {
  SettingsDialogWindow w;
  const std::filesystem::path fonts = w.dir / "fonts";
  std::filesystem::create_directory(fonts);
  std::filesystem::create_directory_symlink(fonts, w.dir / "link");
  std::ofstream(w.dir / "file.shx") << "x";
  w.open([&](RecordingFormWindow& form) {
    // Six answers for six clicks: the link, the plain file and the missing path are each refused
    // with a box, making three. The real folder is added, its second spelling through "." counts
    // as the same folder, and the last answer is a cancelled dialog. One folder remains.
    form.folderAnswers = {(w.dir / "link").string(),        (w.dir / "file.shx").string(),
                          (w.dir / "missing").string(),     fonts.string(),
                          (w.dir / "." / "fonts").string(), std::nullopt};
    for (int i = 0; i < 6; ++i)
      form.click(kAddShxFolderButton);
    EXPECT_EQ(form.folderTitles[0], "Choose a local SHX folder (files stay in place)");
    ASSERT_EQ(form.messageBoxes.size(), 3u);
    EXPECT_EQ(form.messageBoxes[0].text, "Select an accessible real folder.");
    EXPECT_EQ(form.messageBoxes[0].caption, "External SHX fonts");
    EXPECT_EQ(form.text(kShxFolderCountLabel), "1 folder(s) registered");
    form.click(kApplyButton);
    EXPECT_TRUE(std::filesystem::exists(w.folderList()));
    // The same list again is not written again.
    std::filesystem::remove(w.folderList());
    form.click(kApplyButton);
    EXPECT_FALSE(std::filesystem::exists(w.folderList()));
    // Clearing changes only the form's own list. Cancel follows, so the registry must still answer
    // the folder applied earlier, even though its file was deleted above.
    form.click(kClearShxFoldersButton);
    EXPECT_EQ(form.text(kShxFolderCountLabel), "0 folder(s) registered");
    form.click(kCancelButton);
  });
  EXPECT_EQ(shx::externalFontFolders(), (std::vector<std::filesystem::path>{fonts}));
}

// A list the font registry refuses is reported; everything else is still applied.
TEST(SettingsApply, SeventeenFoldersAreRefusedAndTheRestApplied) {
  SettingsDialogWindow w;
  SettingsState state = w.window.currentSettingsState();
  // 17 is one more than the limit of 16. The folders really exist, so only their number can be the
  // reason for the refusal.
  for (int i = 0; i < 17; ++i) {
    const std::filesystem::path folder = w.dir / ("f" + std::to_string(i));
    std::filesystem::create_directory(folder);
    state.externalShxFolders.push_back(folder);
  }
  state.themeId = UiTheme::Coral;
  w.window.applySettings(state);
  ASSERT_EQ(w.created.host.messageBoxes.size(), 1u);
  EXPECT_EQ(w.created.host.messageBoxes[0].text, "At most 16 external font folders are supported");
  EXPECT_EQ(w.created.host.messageBoxes[0].caption, "External SHX folders");
  // The list is refused as a whole; the first 16 folders are not kept.
  EXPECT_TRUE(shx::externalFontFolders().empty());
  EXPECT_EQ(w.window.theme, UiTheme::Coral);
  EXPECT_EQ(w.window.statusText, "Settings applied");
}

TEST(SettingsWindow, ClosingWithoutOkOrAWindowThatCannotOpenChangesNothing) {
  SettingsDialogWindow w;
  // The form cannot open here, yet its title is still recorded, which proves that the attempt was
  // made.
  w.created.host.formsAvailable = false;
  w.open(nullptr);
  EXPECT_EQ(w.created.host.formTitles.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(w.dir / "ui_settings.ini"));
  w.created.host.formsAvailable = true;
  SettingsState state = w.window.currentSettingsState();
  // Called directly to see the result: closing without OK answers false, and OK answers true even
  // when no field was changed.
  EXPECT_FALSE(NativeSettingsWindow::run(w.created.host, state, nullptr));  // closed at once
  w.created.host.formScript = [](RecordingFormWindow& form) { form.click(kOkButton); };
  EXPECT_TRUE(NativeSettingsWindow::run(w.created.host, state, nullptr));
}

// Each swatch shows its own theme: panel colour, accent strip, and the frame and mark of the
// selected one.
TEST(SettingsSwatch, PaintsItsThemeAndMarksTheSelectedOne) {
  SettingsDialogWindow w;
  w.open([](RecordingFormWindow& form) {
    // Light is the selected swatch because the window starts in that theme and nothing has been
    // applied.
    const struct {
      int id;
      std::uint32_t panel;
      std::uint32_t accent;
      std::uint32_t border;
      bool selected;
    } swatches[] = {{kSwatchLight, 0xFBF9F4, 0x4F9B84, 0xD8D4CA, true},
                    {kSwatchLavender, 0xF7F4FC, 0x7B5DB7, 0xD5CBE6, false},
                    {kSwatchCoral, 0xFFF6F1, 0xC96C5E, 0xE1CAC0, false},
                    {kSwatchCharcoal, 0x505050, 0x69B39D, 0x686868, false}};
    for (const auto& s : swatches) {
      SCOPED_TRACE(s.id);
      platform::ImageCanvas face(72, 36);
      // The form's own handler paints onto a plain image, so the pixels can be read without a real
      // window. Flushing comes first, as the drawing must be finished before it is read.
      form.handler.paintSwatch(s.id, face, 1.0, false);
      face.flush();
      // One sample lies near the lower left corner, clear of the frame, and the next in the accent
      // strip near the top. The mask drops alpha, so only the colour is compared.
      EXPECT_EQ(face.pixel(4, 32) & 0xFFFFFF, s.panel);
      EXPECT_EQ(face.pixel(36, 6) & 0xFFFFFF, s.accent);
      // The frame: two pixels of accent when selected, else one of the border colour.
      EXPECT_EQ(face.pixel(0, 18) & 0xFFFFFF, s.selected ? s.accent : s.border);
      // The second pixel tells the two frames apart. For Light, pixels 0 and 1 are both 0x4F9B84;
      // for Lavender, pixel 0 is the border 0xD5CBE6 and pixel 1 is already the panel 0xF7F4FC.
      EXPECT_EQ(face.pixel(1, 18) & 0xFFFFFF, s.selected ? s.accent : s.panel);
    }
    form.click(kCancelButton);
  });
}

}  // namespace
}  // namespace kv::ui
