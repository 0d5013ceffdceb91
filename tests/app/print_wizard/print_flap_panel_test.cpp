// The print wizard without a display: keyboard and click steps, the typed scale, the output
// actions with the preflight question, the results written back, and what a paint shows.
#include "app/print_wizard/print_flap_panel.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "app/print_wizard/print_flap_wizard.h"
#include "document/document.h"
#include "platform/ui/virtual_keys.h"
#include "tests/app/print_wizard/wall_drawing.h"
#include "tests/support/recording_form_window.h"
#include "tests/support/recording_window_host.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

using platform::CanvasRect;
using platform::ui::MessageBoxAnswer;
namespace keys = platform::ui;

constexpr int kCanvas = kPrintFlapCanvasId;

// Drops the top byte of the pixel, so a result compares directly with an 0xRRGGBB literal: red in
// bits 16 to 23, blue in the lowest eight.
std::uint32_t rgbAt(const platform::ImageCanvas& canvas, int x, int y) {
  return canvas.pixel(x, y) & 0xFFFFFF;
}

// The centre of a layout rectangle in pixels at layout scale 1.
struct Centre {
  int x;
  int y;
};
// The casts cut off the half pixel: a button from 337 to 370 and 137 to 180 gives 353, 158. The
// result is a valid click position only while the panel is painted at scale 1, because the hit
// rectangles stay in layout units at every window size.
Centre centreOf(const CanvasRect& rect) {
  return {static_cast<int>((rect.left + rect.right) / 2),
          static_cast<int>((rect.top + rect.bottom) / 2)};
}

// One wizard over a recording window, painted once at its design size so clicks land.
class PrintFlapPanelTest : public ::testing::Test {
 protected:
  // dataHome_ takes its path from dir_, so dir_ has to stay declared before it. form_ is built in
  // the body, after the title is set, and is declared last so that it is destroyed before the
  // panel it was given.
  PrintFlapPanelTest() : dataHome_("XDG_DATA_HOME", dir_.path().c_str()) {
    spec_.title = kPrintFlapTitle;
    form_ = std::make_unique<test::RecordingFormWindow>(spec_, panel_);
  }

  // Output mode over the wall drawing's print window.
  void openOutput(bool walls) {
    // The 40000 by 27700 units of the window at 1:100 are 400 by 277 mm, exactly what A3 landscape
    // (420 by 297 mm) leaves inside 10 mm margins. The default setup therefore fits at 1:100, and
    // the pixel positions below rest on that.
    if (walls) test::addThinWalls(document_);
    panel_.document = &document_;
    panel_.printWindow = test::kWallDrawingWindow;
    panel_.hasPrintWindow = true;
    panel_.refreshWindowSize();
    panel_.printers = {"KalvenorPDF"};
  }

  // Painting also fills panel_.hits, so a test has to paint before it clicks. Keys need no paint.
  // The default size is the one that gives scale 1.
  std::unique_ptr<platform::ImageCanvas> paint(int width = 850, int height = 650) {
    return form_->paint(kCanvas, width, height);
  }
  void click(const CanvasRect& rect) {
    const Centre c = centreOf(rect);
    form_->leftClick(kCanvas, c.x, c.y);
  }
  void press(std::uint32_t key) { form_->pressKey(kCanvas, key); }

  test::TempDir dir_;
  test::ScopedVariable dataHome_;
  platform::ui::FormWindowSpec spec_;
  PrintFlapPanel panel_;
  Document document_;
  std::unique_ptr<test::RecordingFormWindow> form_;
};

TEST_F(PrintFlapPanelTest, KeyboardStepsMoveRowsAndSettings) {
  // The paper index is the A number: 3 is A3 and 4 is A4, so a step up lowers it.
  panel_.setup.paper = 3;
  press(keys::kVkUp);  // paper one step towards A0
  EXPECT_EQ(panel_.setup.paper, 2);
  press(keys::kVkRight);
  EXPECT_EQ(panel_.activeRow, 1);
  press(keys::kVkDown);  // scale 1:100 up a step
  EXPECT_TRUE(panel_.setup.scaleFixed);
  EXPECT_EQ(panel_.setup.scaleDenominator(), 200.0);
  // Right stops at the last row instead of wrapping: two presses from row 1 end on row 2. Tab then
  // leads from row 2 to row 1, not round to row 0.
  press(keys::kVkRight);
  press(keys::kVkRight);
  EXPECT_EQ(panel_.activeRow, 2);
  press(keys::kVkTab);
  EXPECT_EQ(panel_.activeRow, 1);
  press(keys::kVkLeft);
  EXPECT_EQ(panel_.activeRow, 0);
  // The letter keys also move the active row to the setting they change: O to row 2, F to row 1.
  // The wheel turns further down depend on F having left the scale row active.
  press('O');
  EXPECT_EQ(panel_.setup.orientation, 0);
  EXPECT_EQ(panel_.activeRow, 2);
  press('F');
  EXPECT_FALSE(panel_.setup.scaleFixed);
  EXPECT_EQ(panel_.activeRow, 1);
  // The wheel turned away from the user steps the active row down, towards the user up.
  form_->turnWheel(kCanvas, keys::kWheelNotch);
  EXPECT_EQ(panel_.setup.scaleDenominator(), 100.0);
  form_->turnWheel(kCanvas, -keys::kWheelNotch);
  EXPECT_EQ(panel_.setup.scaleDenominator(), 200.0);
  EXPECT_FALSE(form_->closed);
}

TEST_F(PrintFlapPanelTest, TypedScaleIsCommittedOrRefusedWithTheEntryKeptOpen) {
  openOutput(false);
  paint();
  for (const char* typed : {"1:250", "250"}) {
    SCOPED_TRACE(typed);
    // Back to auto fit, so that each round shows the commit itself fixing the scale, not a flag
    // left over from the round before.
    panel_.setup.scaleFixed = false;
    click(panel_.hits.rows[1]);
    ASSERT_TRUE(panel_.scaleEditing);
    form_->typeText(kCanvas, typed);
    press(keys::kVkReturn);
    EXPECT_FALSE(panel_.scaleEditing);
    EXPECT_TRUE(panel_.setup.scaleFixed);
    EXPECT_EQ(panel_.setup.scaleDenominator(), 250.0);
  }
  // Refused entries: nothing typed, a zero denominator, and a colon with no number after it. The
  // scale stays at the 250 committed by the loop above.
  for (const char* typed : {"", "1:0", "1:", "5:"}) {
    SCOPED_TRACE(typed);
    // Leaves only this round's refusal to be counted.
    form_->messageBoxes.clear();
    click(panel_.hits.rows[1]);
    form_->typeText(kCanvas, typed);
    click(panel_.hits.savePdf);  // commits first; a refusal drops the click's action
    ASSERT_EQ(form_->messageBoxes.size(), 1u);
    EXPECT_EQ(form_->messageBoxes[0].text, "Enter a positive 1:N denominator, e.g. 100 or 1:100.");
    EXPECT_EQ(form_->messageBoxes[0].caption, "Kalvenor  |  Print Scale");
    EXPECT_TRUE(panel_.scaleEditing);
    // The entry opens empty, so the text kept after a refusal is exactly what was typed, with
    // nothing of the current 250 in front of it.
    EXPECT_EQ(panel_.scaleText, typed);
    EXPECT_FALSE(form_->closed);
    EXPECT_EQ(panel_.setup.scaleDenominator(), 250.0);
    press(keys::kVkEscape);  // ends the entry, not the wizard
    EXPECT_FALSE(panel_.scaleEditing);
    EXPECT_FALSE(form_->closed);
  }
}

TEST_F(PrintFlapPanelTest, ScaleEntryTakesOnlyDigitsColonsAndPointsUpTo24) {
  paint();
  click(panel_.hits.rows[1]);
  // The letters, the space and the tab are dropped one by one while the rest of the input still
  // arrives: of these nine characters, four remain.
  form_->typeText(kCanvas, "a 1\tb:x.5");
  EXPECT_EQ(panel_.scaleText, "1:.5");
  press(keys::kVkBack);
  EXPECT_EQ(panel_.scaleText, "1:.");
  // Three characters are already there, so 21 of the 30 sevens fit and the other nine are dropped.
  form_->typeText(kCanvas, std::string(30, '7'));
  EXPECT_EQ(panel_.scaleText.size(), 24u);
  EXPECT_EQ(panel_.scaleValueText(), panel_.scaleText + "_");
  // Keys other than Esc, Enter and Backspace do nothing inside the entry.
  press(keys::kVkUp);
  EXPECT_EQ(panel_.setup.paper, 3);
}

TEST_F(PrintFlapPanelTest, MarginButtonsStopAtZeroAndFiftyAndUnitCycles) {
  paint();
  // Starts 2 mm short of the limit; five clicks at half a millimetre or more each would pass 50 if
  // the value were not clamped. The run down to zero works the same way. The button rectangles of
  // the single paint serve all the clicks.
  panel_.setup.marginMm = 48.0;
  for (int i = 0; i < 5; ++i)
    click(panel_.hits.marginPlus);
  EXPECT_EQ(panel_.setup.marginMm, 50.0);
  panel_.setup.marginMm = 2.0;
  for (int i = 0; i < 5; ++i)
    click(panel_.hits.marginMinus);
  EXPECT_EQ(panel_.setup.marginMm, 0.0);

  // The unspecified unit is only a starting point: the first click leaves it for millimetres, and
  // after feet the cycle returns to millimetres, not to unspecified.
  panel_.setup.drawingUnit = kDrawingUnitUnspecified;
  const std::uint8_t cycle[] = {kDrawingUnitMillimetres, kDrawingUnitMetres, kDrawingUnitInches,
                                kDrawingUnitFeet, kDrawingUnitMillimetres};
  for (const std::uint8_t unit : cycle) {
    click(panel_.hits.drawingUnit);
    EXPECT_EQ(panel_.setup.drawingUnit, unit);
  }
}

TEST_F(PrintFlapPanelTest, WithoutPrinterOnlySavePdfActs) {
  openOutput(false);
  // Removes the queue that openOutput put in. Enter and the primary button then do nothing, while
  // saving a PDF needs no printer. There are no walls in the drawing, so no preflight question
  // comes up either.
  panel_.printers.clear();
  paint();
  press(keys::kVkReturn);
  click(panel_.hits.primary);
  EXPECT_FALSE(form_->closed);
  click(panel_.hits.savePdf);
  EXPECT_TRUE(form_->closed);
  EXPECT_EQ(panel_.result, kPrintFlapSavePdf);
  EXPECT_TRUE(form_->questions.empty());
}

TEST_F(PrintFlapPanelTest, FindingsAskBeforeOutputAndNoKeepsTheWizard) {
  openOutput(true);
  paint();
  ASSERT_EQ(panel_.review.findings.size(), 3u);
  // No answer is queued in yesNoAnswers, and the question then does not count as agreed to: the
  // wizard stays open without a result.
  click(panel_.hits.primary);
  ASSERT_EQ(form_->questions.size(), 1u);
  EXPECT_EQ(form_->questions[0].text,
            "Preflight detected 3 potential line hierarchy issues.\n\nMagenta markup is "
            "preview-only; the print/PDF output will not contain it. Continue?");
  EXPECT_EQ(form_->questions[0].caption, "Kalvenor  |  Plot Preflight");
  EXPECT_FALSE(form_->closed);
  // Enter takes the primary action without asking.
  press(keys::kVkReturn);
  EXPECT_TRUE(form_->closed);
  EXPECT_EQ(panel_.result, kPrintFlapPrint);
  EXPECT_EQ(form_->questions.size(), 1u);
}

TEST_F(PrintFlapPanelTest, AnIncompleteReviewSaysSoAndYesGoesOn) {
  openOutput(true);
  document_.plotStyleDisplay = 0;  // widths unknown: the review is incomplete
  paint();
  ASSERT_TRUE(panel_.review.incomplete);
  EXPECT_EQ(panel_.statusLineText(), "PREFLIGHT INCOMPLETE  |  review limits");
  // The answer must be queued before the click, because the question is asked and answered while
  // the click is being handled.
  form_->yesNoAnswers = {MessageBoxAnswer::kYes};
  click(panel_.hits.savePdf);
  ASSERT_EQ(form_->questions.size(), 1u);
  // Only the part after the number is compared: the note on the incomplete scan goes between the
  // count and the markup sentence.
  EXPECT_NE(form_->questions[0].text.find("issues. Scan incomplete.\n\nMagenta"),
            std::string::npos);
  EXPECT_EQ(panel_.result, kPrintFlapSavePdf);
}

TEST_F(PrintFlapPanelTest, PrintersStepAndWrapAround) {
  panel_.printers = {"One", "Two", "Three"};
  paint();
  // The selection starts at 0, so one step back wraps to the last of the three, and a step forward
  // returns to 0. J steps forward like the next button.
  click(panel_.hits.printerPrevious);
  EXPECT_EQ(panel_.selectedPrinter, 2u);
  click(panel_.hits.printerNext);
  EXPECT_EQ(panel_.selectedPrinter, 0u);
  press('J');
  EXPECT_EQ(panel_.selectedPrinter, 1u);
}

TEST_F(PrintFlapPanelTest, LayoutShrinksToASmallerWindowAndHitsFollow) {
  panel_.placementMode = true;
  const auto full = paint(850, 650);
  EXPECT_EQ(panel_.uiScale, 1.0f);
  EXPECT_EQ(rgbAt(*full, 10, 10), 0xF6F3EBu);
  // A copy, since the paint at half size below fills panel_.hits again.
  const CanvasRect plus = panel_.hits.rowPlus[0];
  EXPECT_EQ(plus.left, 337.0f);
  EXPECT_EQ(plus.top, 137.0f);
  EXPECT_EQ(plus.right, 370.0f);
  EXPECT_EQ(plus.bottom, 180.0f);
  EXPECT_EQ(panel_.hits.rows[0].left, 30.0f);
  EXPECT_EQ(panel_.hits.rows[0].bottom, 187.0f);
  // Placement mode has no FIT TO SHEET, SAVE PDF or preflight line to hit.
  EXPECT_FALSE(panel_.hits.fitToSheet.right > panel_.hits.fitToSheet.left);
  EXPECT_FALSE(panel_.hits.savePdf.right > panel_.hits.savePdf.left);

  const auto half = paint(425, 325);
  EXPECT_EQ(panel_.uiScale, 0.5f);
  EXPECT_EQ(panel_.hits.rowPlus[0].left, 337.0f);  // layout units stay
  // The centre of the plus button, halved for the window at half size. Pixel 176, 79 is layout
  // point 352, 158, inside 337 to 370 by 137 to 180, so the paper goes from A3 to A4.
  form_->leftClick(kCanvas, 353 / 2, 158 / 2);
  EXPECT_EQ(panel_.setup.paper, 4);

  panel_.theme = 1;
  EXPECT_EQ(rgbAt(*paint(), 10, 10), 0x454545u);
}

TEST_F(PrintFlapPanelTest, SheetCaptionsAndTheMarginDrawnAsAFifth) {
  panel_.setup.paper = 4;
  panel_.setup.orientation = 0;
  panel_.setup.setScaleDenominator(100.0);
  EXPECT_EQ(panel_.paperCaptionText(), "210 \u00D7 297 mm   \u00B7   margin 10 mm");
  // At 1:100 the span is the sheet less both margins: (210 - 20) x 100 = 19000 by (297 - 20) x 100
  // = 27700.
  EXPECT_EQ(panel_.printableSpanText(), "PRINTABLE SPAN: 19000 \u00D7 27700 drawing units");
  // Set directly, beyond the 50 mm the buttons allow. It leaves 10 by 97 mm to print on, and as
  // nearly half the sheet's width it makes the limit of the drawn margin visible.
  panel_.setup.marginMm = 100.0;
  EXPECT_EQ(panel_.printableSpanText(), "PRINTABLE SPAN: 1000 \u00D7 9700 drawing units");
  EXPECT_EQ(panel_.scaleValueText(), "1:100");
  panel_.setup.scaleFixed = false;
  EXPECT_EQ(panel_.scaleValueText(), "AUTO FIT");

  // Portrait A4 in the preview of 422 by 404 units: the sheet is height-limited.
  const auto canvas = paint();
  // The sheet is 272 pixels high and so 192 wide, centred in the 366 pixels from 426: its left
  // edge is at 512. The outline is then expected near 550, where a margin drawn to scale would put
  // it near 603.
  const int sheetLeft = static_cast<int>(426 + (366 - 272 * 210.0 / 297) / 2);
  const int sheetWidth = static_cast<int>(272 * 210.0 / 297);
  // The printable outline sits a fifth of the sheet in, not at 100/210 of it.
  const int outlineX = sheetLeft + sheetWidth / 5;
  bool outlineFound = false;
  for (int x = outlineX - 2; x <= outlineX + 2; ++x)
    outlineFound = outlineFound || rgbAt(*canvas, x, 300) != 0xFCFBF7u;
  EXPECT_TRUE(outlineFound);
  // A tenth of the way in is still plain paper, so the line found above is the outline and not the
  // edge of the sheet.
  EXPECT_EQ(rgbAt(*canvas, sheetLeft + sheetWidth / 10, 300), 0xFCFBF7u);
}

TEST_F(PrintFlapPanelTest, AFixedScaleThatOverflowsIsDrawnAsAWarning) {
  openOutput(false);
  // Counts the dark or strongly coloured pixels in the strip below the preview by their green
  // value alone. The fitted paint must give zero, which shows that nothing else in the strip
  // passes the threshold.
  const auto countWarningText = [](const platform::ImageCanvas& canvas) {
    int count = 0;
    for (int y = 448; y < 468; ++y)
      for (int x = 416; x < 802; ++x)
        if (((canvas.pixel(x, y) >> 8) & 0xFF) < 0x90) ++count;
    return count;
  };
  const auto fitted = paint();
  EXPECT_EQ(rgbAt(*fitted, 410, 140), 0xFBF9F4u);  // the panel, no box beyond the sheet
  EXPECT_EQ(countWarningText(*fitted), 0);

  // At 1:50 the window needs 800 by 554 mm, twice the printable 400 by 277 in both directions, so
  // its box reaches over the sheet's edge to the pixel tested.
  panel_.setup.setScaleDenominator(50.0);
  const auto overflowing = paint();
  const std::uint32_t beyond = rgbAt(*overflowing, 410, 140);
  EXPECT_NE(beyond, 0xFBF9F4u);
  // The bare panel colour FBF9F4 has only 7 more red than blue, so a difference above 20 has to
  // come from the warning tint. The exact blend is left open.
  EXPECT_GT(static_cast<int>(beyond >> 16) - static_cast<int>(beyond & 0xFF), 20);  // reddish
  EXPECT_GT(countWarningText(*overflowing), 10);
}

TEST_F(PrintFlapPanelTest, MarkupShowsTheFindingsUntilSwitchedOff) {
  openOutput(true);
  const auto isMagenta = [](std::uint32_t rgb) {
    return (rgb >> 16) >= 0xF0 && ((rgb >> 8) & 0xFF) <= 0x20 && (rgb & 0xFF) >= 0xF0;
  };
  const auto on = paint();
  // The lowest wall at y 0: 267 of 277 mm down the printable area.
  const int wallY = static_cast<int>(181.3 + 267 * 258.8 / 297);
  EXPECT_TRUE(isMagenta(rgbAt(*on, 600, wallY)));
  EXPECT_EQ(panel_.statusLineText(), "PREFLIGHT: 3 issues  |  magenta ON");
  const Centre status = centreOf(panel_.hits.preflightLine);
  // The line's glyphs in D824C6, give or take their antialiased edges.
  int findingsColoured = 0;
  for (int y = status.y - 6; y <= status.y + 6; ++y) {
    for (int x = 28; x < 331; ++x) {
      const std::uint32_t rgb = rgbAt(*on, x, y);
      findingsColoured += (rgb >> 16) > 0xC0 && ((rgb >> 8) & 0xFF) < 0x90 && (rgb & 0xFF) > 0xA0;
    }
  }
  EXPECT_GT(findingsColoured, 0);

  // The click switches only the markup. The findings stay and are still counted in the status
  // line, and the magenta goes with the next paint.
  click(panel_.hits.preflightLine);
  const auto off = paint();
  EXPECT_FALSE(isMagenta(rgbAt(*off, 600, wallY)));
  EXPECT_EQ(panel_.statusLineText(), "PREFLIGHT: 3 issues  |  magenta OFF");
}

// At 1:1 in metres the box and the walls land tens of millions of pixels away: cut in double
// first, they draw no stray lines (Cairo's fixed point would wrap them back into the window).
TEST_F(PrintFlapPanelTest, FarOffBoxAndMarkupAreCutBeforeDrawing) {
  openOutput(true);
  // One unit is now 1000 mm on paper, so the window is 40 million mm wide, about 35 million pixels
  // in the preview. Cairo's 24.8 fixed point ends near 8.4 million.
  panel_.setup.drawingUnit = kDrawingUnitMetres;
  panel_.setup.setScaleDenominator(1.0);
  const auto canvas = paint();
  // The findings must still be there, otherwise a count of zero magenta pixels would say nothing
  // about the cutting.
  ASSERT_EQ(panel_.review.findings.size(), 3u);
  int magenta = 0;
  for (int y = 0; y < canvas->height(); ++y)
    for (int x = 0; x < canvas->width(); ++x)
      magenta +=
          (rgbAt(*canvas, x, y) >> 16) >= 0xF0 && ((rgbAt(*canvas, x, y) >> 8) & 0xFF) <= 0x20;
  EXPECT_EQ(magenta, 0);
  // The box covers the whole panel, and nothing of it leaks out.
  EXPECT_EQ(rgbAt(*canvas, 390, 300), 0xF6F3EBu);
  EXPECT_EQ(rgbAt(*canvas, 830, 300), 0xF6F3EBu);
  EXPECT_NE(rgbAt(*canvas, 410, 300), 0xFBF9F4u);
}

TEST_F(PrintFlapPanelTest, RepaintsReuseTheReviewUntilTheScaleChanges) {
  openOutput(true);
  paint();
  paint();
  EXPECT_EQ(panel_.reviewsMade, 1u);
  press(keys::kVkRight);  // to the scale row
  // Takes the denominator from 100 to 200, which makes the stored review stale. The first paint
  // after it reviews again and the second reuses that result.
  press(keys::kVkDown);
  paint();
  paint();
  EXPECT_EQ(panel_.reviewsMade, 2u);
  EXPECT_EQ(panel_.preflightDenominator, 200.0);
}

TEST_F(PrintFlapPanelTest, PlacementModeStatus) {
  panel_.placementMode = true;
  paint();
  EXPECT_EQ(panel_.statusLineText(), "NEXT: choose two opposite corners on canvas");
  // Placement comes before there is a window to check, so painting makes no review at all.
  EXPECT_EQ(panel_.reviewsMade, 0u);
}

// The wizard as the window runs it: what comes back to the caller.
class PrintFlapWizardTest : public ::testing::Test {
 protected:
  // Both variables take their paths from dir_, so it has to be declared before them.
  PrintFlapWizardTest()
      : dataHome_("XDG_DATA_HOME", dir_.path().c_str()),
        // No scheduler answers: no printers.
        cups_("CUPS_SERVER", (dir_.path() / "no-cupsd.sock").c_str()) {}

  // Output mode passes the size of the print window and marks the window as present; placement
  // passes an empty size and sets the opposite flags. The setup and the printer go in as the
  // caller's own, so the tests can see what is written back.
  std::uint8_t run(bool placement) {
    return runPrintFlapWizard(host_, setup_, placement ? Vec2{} : Vec2{40000.0, 27700.0}, 0,
                              printer_, &document_, test::kWallDrawingWindow, !placement,
                              placement);
  }

  test::TempDir dir_;
  test::ScopedVariable dataHome_;
  test::ScopedVariable cups_;
  test::RecordingWindowHost host_;
  Document document_;
  ui::PlotSetup setup_;
  std::string printer_ = "Office";
};

TEST_F(PrintFlapWizardTest, EscCancelAndTheCloseBoxLeaveTheCallerUntouched) {
  const ui::PlotSetup before = setup_;
  // Way 0 is Esc, 1 the Cancel button, and 2 returns from the script with the form still open, as
  // the close box does.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    host_.formScript = [way](test::RecordingFormWindow& form) {
      auto& panel = dynamic_cast<PrintFlapPanel&>(form.handler);
      form.paint(kCanvas, 850, 650);
      form.pressKey(kCanvas, keys::kVkUp);
      form.pressKey(kCanvas, 'O');
      // Makes sure there is an edit to discard. A failed ASSERT here leaves only the script, not
      // the test, so the checks after run() still execute.
      ASSERT_NE(panel.setup.paper, 3);
      if (way == 0) form.pressKey(kCanvas, keys::kVkEscape);
      if (way == 1) {
        const Centre c = centreOf(panel.hits.cancel);
        form.leftClick(kCanvas, c.x, c.y);
      }
      EXPECT_EQ(form.closed, way != 2);  // the close box ends the run without a message
    };
    EXPECT_EQ(run(false), kPrintFlapCancelled);
    EXPECT_EQ(setup_.paper, before.paper);
    EXPECT_EQ(setup_.orientation, before.orientation);
    EXPECT_EQ(printer_, "Office");
  }
  ASSERT_FALSE(host_.formTitles.empty());
  EXPECT_EQ(host_.formTitles.back(), "Kalvenor Print");
}

TEST_F(PrintFlapWizardTest, PlacementFixesTheScaleInUseAndEnterPlaces) {
  // The caller hands in auto fit. The wizard opens with that scale already fixed at 1:100, and
  // Enter writes the fixed scale back.
  ASSERT_FALSE(setup_.scaleFixed);
  host_.formScript = [](test::RecordingFormWindow& form) {
    auto& panel = dynamic_cast<PrintFlapPanel&>(form.handler);
    EXPECT_TRUE(panel.setup.scaleFixed);
    EXPECT_EQ(panel.scaleValueText(), "1:100");
    EXPECT_EQ(form.spec.width, 850);
    EXPECT_EQ(form.spec.height, 650);
    EXPECT_EQ(form.spec.windowClass, "KalvenorNativePrintFlapWindow");
    form.pressKey(kCanvas, keys::kVkReturn);
  };
  EXPECT_EQ(run(true), kPrintFlapPlaced);
  EXPECT_TRUE(setup_.scaleFixed);
  EXPECT_EQ(setup_.scaleDenominator(), 100.0);
  EXPECT_EQ(printer_, "Office");  // no queue to take its name from
}

TEST_F(PrintFlapWizardTest, SavePdfWritesTheEditedSetupBack) {
  host_.formScript = [](test::RecordingFormWindow& form) {
    auto& panel = dynamic_cast<PrintFlapPanel&>(form.handler);
    // Gives hits.savePdf its rectangle; the centre taken below would be meaningless before a
    // paint.
    form.paint(kCanvas, 850, 650);
    form.pressKey(kCanvas, 'O');
    form.yesNoAnswers = {MessageBoxAnswer::kYes};
    const Centre c = centreOf(panel.hits.savePdf);
    form.leftClick(kCanvas, c.x, c.y);
  };
  EXPECT_EQ(run(false), kPrintFlapSavePdf);
  EXPECT_EQ(setup_.orientation, 0);
}

TEST_F(PrintFlapWizardTest, AWindowThatCannotBeShownIsACancel) {
  host_.formsAvailable = false;
  EXPECT_EQ(run(true), kPrintFlapCancelled);
  // Placement fixes the scale in the wizard's own setup. Without an accepted result, that change
  // must not reach the caller.
  EXPECT_FALSE(setup_.scaleFixed);
}

}  // namespace
}  // namespace kv
