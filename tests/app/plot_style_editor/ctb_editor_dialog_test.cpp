/*
 * Drives the plot style table editor through a recording form that stands in for the window: tests
 * type into fields, send commands or canvas input, then read the dialog's state and what the form
 * recorded. Typed text reaches the selected entry only through a commit that checks the fields,
 * and a refused commit blocks the step that needed it and sets the status text. Questions, file
 * choices and colour choices are answered from queues that must be filled before the command that
 * asks. The last tests run the whole dialog through a host and check what the caller's table
 * receives.
 */
#include "app/plot_style_editor/ctb_editor_dialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>

#include "app/plot_style_editor/aci_selection.h"
#include "app/plot_style_editor/ctb_editor_layout.h"
#include "app/plot_style_editor/plot_style_presets.h"
#include "platform/ui/virtual_keys.h"
#include "plot/plot_styles/ctb_file.h"
#include "tests/support/recording_window_host.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using platform::ui::MessageBoxAnswer;

// A table whose entries differ from the default, so any replacement shows.
PlotStyleTable fixtureTable() {
  PlotStyleTable table = newPlotStyleTable();
  table.name = "fixture.ctb";
  table.enabled = true;
  for (std::size_t aci = 1; aci <= 255; ++aci) {
    // The values stay inside what the fields accept, with weights from 0 to 0.40 and screenings
    // from 0 to 100, so an untouched entry can be committed. ACI 1 gets 0.05 and 1.
    table.entries[aci].lineweightMm = 0.05 * static_cast<double>(aci % 9);
    table.entries[aci].screening = static_cast<std::int32_t>(aci % 101);
  }
  return table;
}

// The top byte is masked off, so the comparisons cover red, green and blue only.
std::uint32_t rgbAt(const platform::ImageCanvas& canvas, int x, int y) {
  return canvas.pixel(x, y) & 0xFFFFFFu;
}

// Each test starts with a dialog on the fixture table under theme 0. The constructor calls
// onCreate itself, which fills the fields before a test reads them.
class CtbEditorDialogTest : public ::testing::Test {
 protected:
  CtbEditorDialogTest()
      : dialog_(makeCtbEditorState(fixtureTable(), 0)),
        spec_(CtbEditorDialog::spec(dialog_.state().palette)),
        form_(spec_, dialog_) {
    dialog_.onCreate(form_);
  }
  const PlotStyleEntry& entry(int aci) const {
    return dialog_.state().table.entries[static_cast<std::size_t>(aci)];
  }

  // The order of these members matters: the spec is built from the dialog's palette, and the form
  // takes both, so each must be constructed before the next.
  CtbEditorDialog dialog_;
  platform::ui::FormWindowSpec spec_;
  test::RecordingFormWindow form_;
};

TEST_F(CtbEditorDialogTest, OpensOnAciOneWithItsFieldsAndTheFirstPage) {
  EXPECT_EQ(dialog_.state().selectedAci, 1);
  EXPECT_EQ(form_.text(kCtbLineweightField), "0.0500");
  EXPECT_EQ(form_.text(kCtbScreeningField), "1");
  EXPECT_EQ(form_.text(kCtbRgbField), "000000");
  EXPECT_EQ(form_.text(kCtbFirstCode), "31");
  EXPECT_EQ(form_.text(kCtbSelectionField), "1-7");
  // Fields of hidden pages are filled as well, as the texts above show; only visibility follows
  // the page.
  EXPECT_TRUE(form_.visible(kCtbRgbField));
  EXPECT_FALSE(form_.visible(kCtbLineweightField));
  EXPECT_FALSE(form_.visible(kCtbFirstCode));
  EXPECT_EQ(spec_.title, "Kalvenor  |  CTB Authoring");
  EXPECT_EQ(spec_.width, 1192);
  EXPECT_EQ(spec_.height, 700);
}

TEST_F(CtbEditorDialogTest, PresetAnsweredNoKeepsTableAndListAndYesReplacesEveryEntry) {
  const PlotStyleTable before = dialog_.state().table;
  form_.yesNoAnswers = {MessageBoxAnswer::kNo};
  form_.choose(kCtbPresetList, 4);
  ASSERT_EQ(form_.questions.size(), 1u);
  EXPECT_EQ(form_.questions[0].text, kCtbPresetQuestion);
  EXPECT_EQ(form_.questions[0].caption, kCtbPresetCaption);
  // The list had already moved to row 4, so a No has to set it back to row 0, the current table.
  EXPECT_EQ(form_.selectedIndex(kCtbPresetList), 0);
  EXPECT_EQ(dialog_.state().table, before);

  form_.yesNoAnswers = {MessageBoxAnswer::kYes};
  form_.choose(kCtbPresetList, 4);
  EXPECT_EQ(dialog_.state().presetIndex, 4);
  // Row 0 is the current table, so row 4 stands for preset kind 3. The whole table is replaced,
  // including its name and enabled flag, and the weight field is refreshed with that preset's 0.50
  // for ACI 1.
  EXPECT_EQ(dialog_.state().table, plotStylePresetTable(3));
  EXPECT_TRUE(dialog_.state().table.name.empty());
  EXPECT_FALSE(dialog_.state().table.enabled);
  EXPECT_EQ(form_.text(kCtbLineweightField), "0.5000");

  // CURRENT TABLE asks nothing and changes nothing.
  form_.choose(kCtbPresetList, 0);
  EXPECT_EQ(form_.questions.size(), 2u);
  EXPECT_EQ(dialog_.state().table, plotStylePresetTable(3));
}

TEST_F(CtbEditorDialogTest, AnInvalidFieldHoldsTheListAndThePresetAndNamesTheField) {
  // Five digits are one too few. List rows count from 0, so row 1 is ACI 2, and leaving ACI 1
  // requires its fields to be valid.
  form_.type(kCtbRgbField, "FF00A");
  dialog_.selectListRow(form_, 1);
  EXPECT_EQ(dialog_.state().selectedAci, 1);
  EXPECT_EQ(dialog_.state().statusText, kCtbRgbRefused);

  form_.yesNoAnswers = {MessageBoxAnswer::kYes};
  form_.choose(kCtbPresetList, 2);
  // The field check runs before the question, so the Yes queued above is not used, and the list
  // returns to row 0.
  EXPECT_TRUE(form_.questions.empty());
  EXPECT_EQ(form_.selectedIndex(kCtbPresetList), 0);

  form_.type(kCtbRgbField, "00ff00");
  dialog_.selectListRow(form_, 1);
  EXPECT_EQ(dialog_.state().selectedAci, 2);
  EXPECT_TRUE(dialog_.state().statusText.empty());
  // The corrected colour goes into ACI 1, the entry being left, before the selection moves to ACI
  // 2.
  EXPECT_EQ(entry(1).rgb, 0x00FF00u);
}

TEST_F(CtbEditorDialogTest, ACommonWeightFillsTheFieldButStoresOnlyWhenThePageIsValid) {
  // The button writes 0.2500 into the field first and then tries to commit all fields together.
  // The screening of 500 fails that commit, so the entry keeps 0.05. Once the screening is 80, the
  // next button stores both values.
  form_.type(kCtbScreeningField, "500");
  dialog_.command(form_, kCtbFirstWeight + 3);
  EXPECT_EQ(form_.text(kCtbLineweightField), "0.2500");
  EXPECT_DOUBLE_EQ(entry(1).lineweightMm, 0.05);
  EXPECT_EQ(dialog_.state().statusText, kCtbScreeningRefused);

  form_.type(kCtbScreeningField, "80");
  dialog_.command(form_, kCtbFirstWeight + 7);
  EXPECT_DOUBLE_EQ(entry(1).lineweightMm, 1.0);
  EXPECT_EQ(entry(1).screening, 80);
}

TEST_F(CtbEditorDialogTest, OpenReadsByTheLowerCasedExtensionAndKeepsTheTableOnFailure) {
  test::TempDir folder;
  const PlotStyleTable before = dialog_.state().table;
  const std::filesystem::path text = folder / "x.txt";
  std::ofstream(text) << "not a plot style";
  form_.openAnswers = {text.string()};
  dialog_.command(form_, kCtbOpen);
  EXPECT_EQ(dialog_.state().statusText, kCtbUnsupportedExtension);
  EXPECT_EQ(dialog_.state().table, before);
  ASSERT_EQ(form_.openRequests.size(), 1u);
  ASSERT_EQ(form_.openRequests[0].filters.size(), 3u);
  EXPECT_EQ(form_.openRequests[0].filters[0].pattern, "*.ctb;*.kvplot");

  PlotStyleTable written = plotStylePresetTable(1);
  // Preset 1 gives each ACI a weight of 0.25, so 0.7 shows that the values came from the file and
  // not from the preset.
  written.entries[1].lineweightMm = 0.7;
  const std::filesystem::path ctb = folder / "X.CTB";
  ASSERT_TRUE(writeCtbFile(written, ctb));
  // A preset is loaded first so that the preset index is not 0, and opening a file has to reset
  // both the index and the list.
  form_.yesNoAnswers = {MessageBoxAnswer::kYes};
  form_.choose(kCtbPresetList, 1);
  form_.openAnswers = {ctb.string()};
  dialog_.command(form_, kCtbOpen);
  EXPECT_TRUE(dialog_.state().statusText.empty());
  // Only the entries are compared, because the opened table takes its name from the file.
  EXPECT_EQ(dialog_.state().table.entries, written.entries);
  EXPECT_EQ(dialog_.state().table.name, "X.CTB");
  EXPECT_EQ(dialog_.state().presetIndex, 0);
  EXPECT_EQ(form_.selectedIndex(kCtbPresetList), 0);
  EXPECT_EQ(form_.text(kCtbLineweightField), "0.7000");

  // A reader's refusal is its text; the table stays.
  const std::filesystem::path broken = folder / "broken.ctb";
  std::ofstream(broken) << "garbage";
  form_.openAnswers = {broken.string()};
  dialog_.command(form_, kCtbOpen);
  EXPECT_EQ(dialog_.state().statusText, "CTB is too small");
  EXPECT_EQ(dialog_.state().table.entries, written.entries);
}

TEST_F(CtbEditorDialogTest, ApplyCopiesTheSelectedStyleOntoTheTypedAcis) {
  // Row 2 is ACI 3. The new colour is still only typed text when Apply runs, so Apply must commit
  // the fields before it copies, or the old colour would spread.
  dialog_.selectListRow(form_, 2);
  form_.type(kCtbRgbField, "123456");
  dialog_.command(form_, kCtbApply);
  EXPECT_EQ(dialog_.state().statusText, kCtbStyleCopied);
  for (int aci = 1; aci <= 7; ++aci) {
    EXPECT_EQ(entry(aci), entry(3)) << aci;
    EXPECT_EQ(entry(aci).rgb, 0x123456u) << aci;
  }
  // ACI 8 lies just past the default selection "1-7" and keeps its own weight of 0.40 against 0.15
  // for ACI 3.
  EXPECT_NE(entry(8), entry(3));

  form_.type(kCtbSelectionField, "1,2,");
  dialog_.command(form_, kCtbApply);
  EXPECT_EQ(dialog_.state().statusText, kAciTrailingComma);
  // Bytes above 127 are no digits.
  form_.type(kCtbSelectionField, "1\xC3\xA9");
  dialog_.command(form_, kCtbApply);
  EXPECT_EQ(dialog_.state().statusText, kAciMissingComma);
}

TEST_F(CtbEditorDialogTest, ChipsAndTheColourChooserSetExplicitColoursAndFlapsCycle) {
  dialog_.command(form_, kCtbFirstChip + 4);
  EXPECT_FALSE(entry(1).useObjectColor);
  EXPECT_EQ(entry(1).rgb, 0xFF0000u);
  EXPECT_EQ(form_.text(kCtbRgbField), "FF0000");

  dialog_.command(form_, kCtbPreviousFlap);
  // Going back from flap 0 wraps to 3, and going on from 3 wraps to 0. The same chip button gives
  // a different colour on each of these flaps.
  EXPECT_EQ(dialog_.state().chipFlap, 3);
  dialog_.command(form_, kCtbFirstChip + 9);
  EXPECT_EQ(entry(1).rgb, 0xD9BBA0u);
  dialog_.command(form_, kCtbNextFlap);
  EXPECT_EQ(dialog_.state().chipFlap, 0);

  dialog_.selectListRow(form_, 4);
  form_.colorAnswers = {0x336699u};
  dialog_.command(form_, kCtbChooseColor);
  ASSERT_EQ(form_.colorRequests.size(), 1u);
  // ACI 5 still uses the object's colour, so the chooser starts from the colour of that ACI. After
  // a choice it starts from the stored one.
  EXPECT_EQ(form_.colorRequests[0].initial, aciSourceColor(5));
  EXPECT_EQ(entry(5).rgb, 0x336699u);
  EXPECT_FALSE(entry(5).useObjectColor);
  // No answer is queued for this second request, so it acts as a cancelled chooser, and the entry
  // must keep its colour.
  dialog_.command(form_, kCtbChooseColor);
  EXPECT_EQ(form_.colorRequests[1].initial, 0x336699u);
  EXPECT_EQ(entry(5).rgb, 0x336699u);
}

// A new entry uses the object's colour, is not grayscale and has dithering on, so each command
// must turn its flag the other way.
TEST_F(CtbEditorDialogTest, TogglesFlipAndCommitWithTheFields) {
  dialog_.command(form_, kCtbUseObjectColor);
  EXPECT_FALSE(entry(1).useObjectColor);
  dialog_.command(form_, kCtbGrayscale);
  EXPECT_TRUE(entry(1).grayscale);
  dialog_.command(form_, kCtbDither);
  EXPECT_FALSE(entry(1).dithering);
  dialog_.command(form_, kCtbFirstTab + 2);
  EXPECT_EQ(dialog_.state().page, 2);
  EXPECT_TRUE(form_.visible(kCtbScreeningField));
  EXPECT_FALSE(form_.visible(kCtbRgbField));
}

TEST_F(CtbEditorDialogTest, CanvasPressesRunButtonsOnReleaseAndKeysMoveTheList) {
  // A press on the LINE tab released elsewhere does nothing.
  form_.leftClick(kCtbCanvas, 1030, 170);
  // A press only records the button. The command runs on release, and only if the pointer is still
  // on that button.
  EXPECT_EQ(dialog_.state().pressedId, kCtbFirstTab + 1);
  form_.pointer(platform::ui::kWmLButtonUp, kCtbCanvas, 600, 600);
  EXPECT_EQ(dialog_.state().page, 0);
  form_.leftPressRelease(kCtbCanvas, 1030, 170);
  EXPECT_EQ(dialog_.state().page, 1);
  EXPECT_EQ(dialog_.state().pressedId, 0);

  // The third row of the list.
  form_.leftClick(kCtbCanvas, 60, 115 + 2 * 28 + 10);
  EXPECT_EQ(dialog_.state().selectedAci, 3);
  form_.pressKey(kCtbCanvas, platform::ui::kVkEnd);
  EXPECT_EQ(dialog_.state().selectedAci, 255);
  // The list is 335 high, which holds eleven whole rows of 28. The top row counts from 0, so 244
  // shows ACI 245 to 255, and Page Up moves the selection by the same eleven.
  EXPECT_EQ(dialog_.state().listTop, 255 - 11);
  form_.pressKey(kCtbCanvas, platform::ui::kVkPrior);
  EXPECT_EQ(dialog_.state().selectedAci, 244);
  form_.pressKey(kCtbCanvas, platform::ui::kVkHome);
  EXPECT_EQ(dialog_.state().selectedAci, 1);
  // Up on the first entry stays there and does not wrap to 255.
  form_.pressKey(kCtbCanvas, platform::ui::kVkUp);
  EXPECT_EQ(dialog_.state().selectedAci, 1);
  form_.pressKey(kCtbCanvas, platform::ui::kVkDown);
  EXPECT_EQ(dialog_.state().selectedAci, 2);
  // A negative notch scrolls down by three rows, here from the top of the list.
  form_.turnWheel(kCtbCanvas, -platform::ui::kWheelNotch);
  EXPECT_EQ(dialog_.state().listTop, 3);

  form_.pressKey(kCtbCanvas, platform::ui::kVkEscape);
  EXPECT_TRUE(form_.closed);
  EXPECT_FALSE(dialog_.saved());
}

TEST_F(CtbEditorDialogTest, PaintsTheHeaderListPreviewAndStatusInThePalette) {
  // The refused colour leaves a message in the status line, which the pixel count at the end
  // needs.
  form_.type(kCtbRgbField, "FF00A");
  dialog_.selectListRow(form_, 1);
  const auto canvas = form_.paint(kCtbCanvas, 1192, 700);
  EXPECT_EQ(rgbAt(*canvas, 5, 5), 0xFBF9F4u);
  EXPECT_EQ(rgbAt(*canvas, 5, 63), 0xD8D4CAu);
  EXPECT_EQ(rgbAt(*canvas, 5, 100), 0xF6F3EBu);
  EXPECT_EQ(rgbAt(*canvas, 22, 117), 0xD9E9E2u);  // the selected first row
  // One row height further down lies the second row, which is not selected and so has another
  // background.
  EXPECT_EQ(rgbAt(*canvas, 22, 117 + 28), 0xF7F5EFu);
  EXPECT_EQ(rgbAt(*canvas, 60, 700 - 150), 0x232323u);
  EXPECT_EQ(rgbAt(*canvas, 5, 700 - 42), 0xD8D4CAu);
  // Counting pixels of the exact text colour shows that the message was drawn without depending on
  // the shape of its letters.
  int statusPixels = 0;
  for (int y = 700 - 27; y < 700 - 6; ++y)
    for (int x = 25; x < 400; ++x)
      statusPixels += rgbAt(*canvas, x, y) == 0xC8A35Bu;
  EXPECT_GT(statusPixels, 20);
}

TEST(CtbEditorRun, CancelLeavesTheCallerUntouchedAndSaveHandsTheEditsBack) {
  test::RecordingWindowHost host;
  PlotStyleTable table = fixtureTable();
  const PlotStyleTable before = table;
  // The script plays the user while the dialog is open. It edits a field and replaces the whole
  // table before cancelling, so a dialog working directly on the caller's table would fail the
  // comparison below.
  host.formScript = [](test::RecordingFormWindow& form) {
    form.type(kCtbRgbField, "abcdef");
    form.yesNoAnswers = {MessageBoxAnswer::kYes};
    form.choose(kCtbPresetList, 2);
    form.click(kCtbCancel);
  };
  EXPECT_FALSE(showCtbEditorDialog(host, table, 1));
  EXPECT_EQ(table, before);
  EXPECT_EQ(host.formTitles.back(), kCtbEditorTitle);

  host.formScript = [](test::RecordingFormWindow& form) {
    form.type(kCtbLineweightField, "2.5");
    // The cast holds only because the handler of this form is the editor dialog that the call
    // below opens.
    auto& dialog = static_cast<CtbEditorDialog&>(form.handler);
    dialog.command(form, kCtbOk);
  };
  EXPECT_TRUE(showCtbEditorDialog(host, table, 1));
  EXPECT_DOUBLE_EQ(table.entries[1].lineweightMm, 2.5);
  EXPECT_EQ(table.name, before.name);

  // A host that cannot open a form gives the same result as a cancel.
  host.formsAvailable = false;
  EXPECT_FALSE(showCtbEditorDialog(host, table, 1));
}

TEST(CtbEditorRun, ThemeIndexChoosesThePalette) {
  // Indexes 4 and 255 get the same background as theme 0, so an index without a palette of its own
  // must not read past the palettes.
  for (const std::uint8_t theme : {0, 4, 255})
    EXPECT_EQ(makeCtbEditorState(PlotStyleTable{}, theme).palette[0], 0xF6F3EBu) << int{theme};
  EXPECT_EQ(makeCtbEditorState(PlotStyleTable{}, 1).palette[0], 0x454545u);
}

}  // namespace
}  // namespace kv
