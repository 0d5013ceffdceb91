// PLOT, PRINT and EXPORTPDF in the window on the recording host: the wizard's results scripted,
// the print jobs sent to a scheduler of the test's own, the PDF files read back with pdfinfo.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/print_wizard/print_flap_panel.h"
#include "app/shell/window_status_text.h"
#include "plot/print/printer_fonts.h"
#include "tests/app/created_window.h"
#include "tests/app/print_wizard/wall_drawing.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/plot/print/private_cupsd.h"
#include "tests/support/missing_peer.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/temp_dir.h"

namespace kv::ui {
namespace {

namespace fs = std::filesystem;
namespace msg = platform::ui;

// Also the name that the status texts below spell out, so the two have to change together.
constexpr const char* kQueue = "KalvenorPDF";
constexpr int kCanvas = kPrintFlapCanvasId;

// One scheduler with the KalvenorPDF queue for the whole program.
class PlotSchedulerEnvironment : public ::testing::Environment {
 public:
  // The order matters: the scheduler has to run before a queue can be added, and the queue has to
  // exist before it can be made the default. The fatal assertions stop at the first step that
  // fails and print its reason.
  void SetUp() override {
    ASSERT_TRUE(loadPrinterFonts(KV_TEST_PROGRAM_FOLDER));
    // Asked before the scheduler is started, so a machine that cannot run the print filters
    // reports why through the missing-peer macro.
    if (const std::string why = cupsd.whyFiltersCannotRun(); !why.empty())
      KV_SKIP_WITHOUT_PEER() << why;
    std::string reason;
    ASSERT_TRUE(cupsd.start(&reason)) << reason;
    ASSERT_TRUE(cupsd.addQueue(kQueue, KV_TEST_PRINT_FIXTURES "/KalvenorPDF.ppd", &reason))
        << reason << "\n"
        << cupsd.errorLog();
    // Makes the queue the default destination. The printing test names no printer and expects this
    // one to be selected.
    ASSERT_TRUE(cupsd.runClient({"/usr/sbin/lpadmin", "-d", kQueue}, &reason)) << reason;
  }
  // GoogleTest calls this after the last test, so the scheduler outlives every fixture that prints
  // to it.
  void TearDown() override { cupsd.stop(); }

  // Public because a test adds a queue of its own and removes it while the wizard is open.
  test::PrivateCupsd cupsd;
};

// The initializer registers the environment before the tests are run. GoogleTest owns the object
// and deletes it, so this pointer must not be deleted; it is kept for tests that need the
// scheduler itself.
PlotSchedulerEnvironment* const scheduler = static_cast<PlotSchedulerEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new PlotSchedulerEnvironment));

// The button of the wizard's last paint.
void clickOn(test::RecordingFormWindow& form, const platform::CanvasRect& rect) {
  // Presses the middle of the rectangle, cut to whole pixels. The script has to paint the form
  // first, since the rectangles are taken from the panel's hits.
  form.leftClick(kCanvas, static_cast<int>((rect.left + rect.right) / 2),
                 static_cast<int>((rect.top + rect.bottom) / 2));
}
PrintFlapPanel& panelOf(test::RecordingFormWindow& form) {
  // The cast to a reference throws std::bad_cast if the open form is not the print panel, so a
  // wrong form fails the test at once.
  return dynamic_cast<PrintFlapPanel&>(form.handler);
}

// "Page size: 1190.55 x 841.89 pts (A3)" as whole points.
std::string pageSizeOf(const fs::path& pdf) {
  const test::ToolResult info = test::runTool({"pdfinfo", pdf.string()});
  const std::size_t at = info.output.find("Page size:");
  // Returning the tool's whole output makes the failed comparison in the test show what pdfinfo
  // said.
  if (at == std::string::npos) return info.output;
  double width = 0.0;
  double height = 0.0;
  // Both numbers start at zero, so a line that does not parse gives a size of 0 x 0 and not a
  // random one.
  std::sscanf(info.output.c_str() + at, "Page size: %lf x %lf", &width, &height);
  // The page count is found by the exact spacing of pdfinfo's column, so other spacing reads as
  // "pages?" even for a single page.
  return std::to_string(std::lround(width)) + " x " + std::to_string(std::lround(height)) +
         (info.output.find("Pages:           1\n") != std::string::npos ? " 1 page" : " pages?");
}

class PlotFlowTest : public ::testing::Test {
 protected:
  // The data folder is redirected to the temporary directory before the window is created, so the
  // window never starts with the user's own XDG_DATA_HOME.
  PlotFlowTest() : dataHome_("XDG_DATA_HOME", dir_.path().c_str()) {
    test::addThinWalls(w_.window.document);
  }

  // The print window picked as the canvas would leave it.
  void pickWindow(const Aabb2& window = test::kWallDrawingWindow) {
    // Starts from a fresh pick, so what an earlier run left behind cannot make the first corner
    // fail. The assertions leave this helper only, not the test that called it.
    w_.window.printState.printWindowPick = PrintWindowPick{};
    ASSERT_TRUE(w_.window.printState.printWindowPick.beginCornerPick({window.minX, window.minY}));
    ASSERT_TRUE(
        w_.window.printState.printWindowPick.completeCornerPick({window.maxX, window.maxY}));
  }
  // The wizard's second step ends with the key or the button.
  void answerWith(std::uint32_t key) {
    // The key is captured by value because the script runs later, inside runPlot, after this
    // function has returned. The script stays on the host until another replaces it, so a second
    // runPlot can use it again.
    w_.host.formScript = [key](test::RecordingFormWindow& form) {
      form.paint(kCanvas, 850, 650);
      form.pressKey(kCanvas, key);
    };
  }
  void answerSavePdf() {
    w_.host.formScript = [](test::RecordingFormWindow& form) {
      form.paint(kCanvas, 850, 650);
      // The answer has to be waiting before the click, because the question comes up while the
      // click is being handled.
      form.yesNoAnswers = {msg::MessageBoxAnswer::kYes};
      clickOn(form, panelOf(form).hits.savePdf);
    };
  }

  // Members are built in this order and destroyed in reverse: the folder first, then the variable
  // that points to it, then the window that runs under both. Moving the window up would create it
  // with the outer environment.
  test::TempDir dir_;
  test::ScopedVariable dataHome_;
  CreatedWindow w_;
};

TEST_F(PlotFlowTest, FirstStepCancelledOrPlaced) {
  // A reference to the live setup, while the copy below keeps its first state for comparison.
  PlotSetup& setup = w_.window.printState.plotSetup;
  const PlotSetup before = setup;
  answerWith(msg::kVkEscape);
  // No window is picked yet, so runPlot shows the placement step; with a pick set, the tests below
  // reach the second step instead.
  w_.window.runPlot(true);
  EXPECT_EQ(w_.window.statusText, "Print placement cancelled");
  EXPECT_EQ(setup.paper, before.paper);
  EXPECT_FALSE(setup.scaleFixed);
  EXPECT_FALSE(w_.window.printState.printPreviewActive);

  // The preview has to start from this point, which is checked after the step is accepted.
  w_.window.cursorDrawingPoint = {12.0, 34.0};
  w_.host.formScript = [](test::RecordingFormWindow& form) {
    form.pressKey(kCanvas, msg::kVkDown);  // A3 to A4
    form.pressKey(kCanvas, msg::kVkReturn);
  };
  w_.window.runPlot(true);
  EXPECT_EQ(setup.paper, 4);
  EXPECT_TRUE(setup.scaleFixed);
  // The old setup is kept aside while placing, so that Esc on the canvas can bring it back.
  EXPECT_EQ(w_.window.printState.plotSetupBeforePlacement.paper, before.paper);
  EXPECT_TRUE(w_.window.printState.printPreviewActive);
  EXPECT_EQ(w_.window.printState.printPreviewCursor, (Vec2{12.0, 34.0}));
  EXPECT_EQ(w_.window.statusText, printSetupStatusText(setup, true));
  // The placement begins by waiting for the first corner.
  EXPECT_FALSE(w_.window.printState.printWindowPick.awaitingSecondCorner);
}

TEST_F(PlotFlowTest, SecondStepCancelledClearsThePick) {
  pickWindow();
  answerWith(msg::kVkEscape);
  w_.window.runPlot(true);
  EXPECT_EQ(w_.window.statusText, "Plot cancelled");
  // The pick is dropped on cancel as well, so an old window does not carry over into the next
  // plot.
  EXPECT_FALSE(w_.window.printState.printWindowPick.hasWindowSet);
  EXPECT_FALSE(w_.window.printState.printWindowPick.awaitingSecondCorner);
}

TEST_F(PlotFlowTest, PrintsToTheSelectedQueueAndSaysWhenItClips) {
  pickWindow();
  answerWith(msg::kVkReturn);
  w_.window.runPlot(true);
  EXPECT_EQ(w_.window.statusText, "Printed to KalvenorPDF");
  EXPECT_EQ(w_.window.printState.selectedPrinterName, kQueue);
  // The finished job used up the pick, which is why the window is picked again before the second
  // print.
  EXPECT_FALSE(w_.window.printState.printWindowPick.hasWindowSet);

  pickWindow();
  // At 1:50 the walls come out twice as large on paper as at 1:100, and the same window no longer
  // fits. The job is still printed, and the status adds the warning.
  w_.window.printState.plotSetup.setScaleDenominator(50.0);
  w_.window.runPlot(true);
  EXPECT_EQ(w_.window.statusText,
            "Printed to KalvenorPDF · fixed scale clips outside printable area");
}

TEST_F(PlotFlowTest, APrintThatLeavesThePaperBlankSaysSo) {
  // The walls painted white on purpose: the job still prints, but nothing shows on the sheet.
  Document& document = w_.window.document;
  for (const std::uint64_t id : document.store.entityIds()) {
    EntityStyle style = document.store.entityStyleOrDefault(id);
    style.color = 0xFFFFFF;
    // Without clearing this flag the layer's colour would be used instead of the white set above.
    // The operator ~ widens to int, so the mask is cast back to the 16 bits of the flags.
    style.flags &= static_cast<std::uint16_t>(~kStyleColorByLayer);
    ASSERT_TRUE(document.store.setEntityStyle(id, style));
  }
  pickWindow();
  answerWith(msg::kVkReturn);
  w_.window.runPlot(true);
  EXPECT_EQ(w_.window.statusText, "Printed to KalvenorPDF: nothing visible on the page");
}

TEST_F(PlotFlowTest, APrinterGoneWhileTheWizardWasOpenKeepsTheEditedSetup) {
  std::string reason;
  ASSERT_TRUE(
      scheduler->cupsd.addQueue("Vanishing", KV_TEST_PRINT_FIXTURES "/KalvenorPDF.ppd", &reason))
      << reason;
  w_.window.printState.selectedPrinterName = "Vanishing";
  pickWindow();
  w_.host.formScript = [](test::RecordingFormWindow& form) {
    // Makes sure that the wizard opened on the queue about to be removed. Otherwise Return would
    // print to another printer and the test would prove nothing.
    EXPECT_EQ(panelOf(form).printers.at(panelOf(form).selectedPrinter), "Vanishing");
    form.pressKey(kCanvas, 'O');
    std::string removed;
    // The queue goes away after the panel has listed it and before Return is pressed, so the
    // failure comes when the printer is opened. A failed assertion here leaves the script, not the
    // test.
    ASSERT_TRUE(scheduler->cupsd.runClient({"/usr/sbin/lpadmin", "-x", "Vanishing"}, &removed))
        << removed;
    form.pressKey(kCanvas, msg::kVkReturn);
  };
  w_.window.runPlot(true);
  EXPECT_EQ(w_.window.statusText, "Printer error: Could not open selected printer");
  // The O key changed the orientation from 1 to 0, and the failed print must not undo that edit.
  EXPECT_EQ(w_.window.printState.plotSetup.orientation, 0);
}

TEST_F(PlotFlowTest, CancelledSaveDialogLeavesTheStatusAndClearsThePick) {
  pickWindow();
  // Set by hand so that any status written by the cancelled save would show.
  w_.window.statusText = "Print bounds selected from opposite corners";
  answerSavePdf();
  // No file answer is queued on the host, so the save dialog returns no choice, which counts as
  // cancelled.
  w_.window.runPlot(true);
  EXPECT_EQ(w_.window.statusText, "Print bounds selected from opposite corners");
  EXPECT_FALSE(w_.window.printState.printWindowPick.hasWindowSet);
  ASSERT_EQ(w_.host.fileDialogs.size(), 1u);
  const msg::FileDialogRequest& request = w_.host.fileDialogs[0];
  EXPECT_EQ(request.initialName, "drawing.pdf");
  EXPECT_EQ(request.defaultExtension, "pdf");
  ASSERT_EQ(request.filters.size(), 2u);
  EXPECT_EQ(request.filters[0].name, "PDF Plot (*.pdf)");
  EXPECT_EQ(request.filters[1].name, "All Files");
}

TEST_F(PlotFlowTest, PlotPdfNamesTheScaleItUsed) {
  const struct {
    const char* name;
    bool fixed;
    Aabb2 window;
    const char* status;
  } cases[] = {
      {"fixed", true, test::kWallDrawingWindow, "Plot PDF created · FIXED SCALE · effective 1:100"},
      {"auto fit",
       false,
       {0.0, -1000.0, 41234.0, 26700.0},
       "Plot PDF created · AUTO FIT · effective 1:103"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path pdf = dir_.path() / (std::string(c.name) + ".pdf");
    PlotSetup& setup = w_.window.printState.plotSetup;
    // The cases share one window, so the setup is reset first; otherwise the fixed scale of the
    // first case would carry over into the auto fit one.
    setup = PlotSetup{};
    if (c.fixed) setup.setScaleDenominator(100.0);
    pickWindow(c.window);
    // Queued again in each round, with a file named after the case, so the size is read from this
    // round's PDF.
    w_.host.fileAnswers = {msg::FileChoice{pdf.string(), 1}};
    answerSavePdf();
    w_.window.runPlot(true);
    EXPECT_EQ(w_.window.statusText, c.status);
    // A3 on its side: 420 x 297 mm is 1190.55 x 841.89 points, rounded to whole points.
    EXPECT_EQ(pageSizeOf(pdf), "1191 x 842 1 page");
    EXPECT_FALSE(w_.window.printState.printWindowPick.hasWindowSet);
  }
}

TEST_F(PlotFlowTest, ExportPdfIgnoresThePlotSetup) {
  // Paper and orientation are set to values that would change the page if the export read them.
  // The result is A4 on its side all the same, 297 x 210 mm or 842 x 595 points.
  w_.window.printState.plotSetup.paper = 0;
  w_.window.printState.plotSetup.orientation = 0;
  const fs::path pdf = dir_.path() / "export.pdf";
  w_.host.fileAnswers = {msg::FileChoice{pdf.string(), 1}};
  w_.window.applyCommandReply(w_.window.runtime.execute("EXPORTPDF"));
  EXPECT_EQ(w_.window.statusText, "PDF exported with Ostrelin Native PDF");
  EXPECT_EQ(pageSizeOf(pdf), "842 x 595 1 page");

  // The folder "missing" does not exist, so the file cannot be created and the export has to
  // report an error.
  w_.host.fileAnswers = {msg::FileChoice{(dir_.path() / "missing" / "x.pdf").string(), 1}};
  w_.window.applyCommandReply(w_.window.runtime.execute("EXPORTPDF"));
  EXPECT_TRUE(w_.window.statusText.starts_with("PDF error: "));
  // The status has to carry a reason after the prefix, whatever its wording.
  EXPECT_GT(w_.window.statusText.size(), std::string("PDF error: ").size());
}

TEST_F(PlotFlowTest, ShiftPStepsThePaperWhilePlacing) {
  PlotSetup& setup = w_.window.printState.plotSetup;
  setup.paper = 4;
  w_.window.cyclePrintSetup(+1);
  // The number is not simply increased: a step forward goes from 4 to 3, and from 0 to 4.
  EXPECT_EQ(setup.paper, 3);
  EXPECT_EQ(w_.window.statusText, printSetupStatusText(setup, true) + " · preview updated");
  w_.window.cyclePrintSetup(-1);
  EXPECT_EQ(setup.paper, 4);
  setup.paper = 0;
  w_.window.cyclePrintSetup(+1);
  EXPECT_EQ(setup.paper, 4);
  const int invalidations = w_.host.invalidations;
  w_.window.statusText = "unchanged";
  // A step of zero changes nothing, so it must neither repaint nor touch the status text.
  w_.window.cyclePrintSetup(0);
  EXPECT_EQ(w_.host.invalidations, invalidations);
  EXPECT_EQ(w_.window.statusText, "unchanged");

  // The keys reach it only while the print window is placed.
  w_.window.handleKeyDown('P', msg::kModifierShift);
  EXPECT_EQ(setup.paper, 4);
  w_.window.printState.printPreviewActive = true;
  EXPECT_TRUE(w_.window.handleKeyDown('P', msg::kModifierShift));
  EXPECT_EQ(setup.paper, 3);
  // Control held together with Shift steps the other way, from 3 back to 4.
  EXPECT_TRUE(w_.window.handleKeyDown('P', msg::kModifierShift | msg::kModifierControl));
  EXPECT_EQ(setup.paper, 4);
}

// PLOT typed, the box placed with two clicks on the canvas, SAVE PDF: the whole flow.
TEST_F(PlotFlowTest, PlotCommandThroughTheCanvasPickToAPdf) {
  // Counts how often the wizard opens: once for the placement and once more after the box is
  // complete. The script holds it by reference, so it has to outlive both runs.
  int runs = 0;
  w_.host.formScript = [&runs](test::RecordingFormWindow& form) {
    ++runs;
    form.paint(kCanvas, 850, 650);
    // One script serves both openings. The panel's mode tells them apart: Return accepts the
    // placement, and the second time the PDF button is clicked.
    if (panelOf(form).placementMode) {
      form.pressKey(kCanvas, msg::kVkReturn);
      return;
    }
    form.yesNoAnswers = {msg::MessageBoxAnswer::kYes};
    clickOn(form, panelOf(form).hits.savePdf);
  };
  w_.window.applyCommandReply(w_.window.runtime.execute("PRINT"));
  ASSERT_TRUE(w_.window.printState.printPreviewActive);
  EXPECT_EQ(runs, 1);

  const platform::CanvasRect canvas = w_.window.layout.canvas;
  // 40 pixels inside the canvas, so that the clicks reach the drawing and not the panels around
  // it.
  const int x0 = static_cast<int>(canvas.left + 40);
  const int y0 = static_cast<int>(canvas.top + 40);
  w_.host.mouse(msg::kWmMouseMove, x0 + 10, y0 + 10);
  // The frame is already drawn while the cursor moves, before a corner has been clicked.
  EXPECT_TRUE(w_.window.buildInteractionOverlay().printFrame);
  w_.host.mouse(msg::kWmLButtonDown, x0, y0);
  w_.host.mouse(msg::kWmLButtonUp, x0, y0);
  EXPECT_EQ(w_.window.statusText,
            "PRINT: move the cursor to the diagonal opposite corner, then click");
  // The same point again makes no box.
  w_.host.mouse(msg::kWmLButtonDown, x0, y0);
  w_.host.mouse(msg::kWmLButtonUp, x0, y0);
  // The refused corner does not end the pick: the first corner stays, and the click further down
  // completes the box from it.
  EXPECT_EQ(w_.window.statusText,
            "Print box needs nonzero width and height; choose another corner");

  const fs::path pdf = dir_.path() / "picked.pdf";
  // The answer has to be queued before the press, since the button going down completes the box
  // and runs the second step at once, without waiting for the button to come up.
  w_.host.fileAnswers = {msg::FileChoice{pdf.string(), 1}};
  w_.host.mouse(msg::kWmLButtonDown, x0 + 200, y0 + 150);
  EXPECT_EQ(runs, 2);
  EXPECT_FALSE(w_.window.printState.printPreviewActive);
  EXPECT_EQ(w_.window.statusText, "Plot PDF created · FIXED SCALE · effective 1:100");
  EXPECT_TRUE(fs::is_regular_file(pdf));
}

TEST_F(PlotFlowTest, EscDuringThePickRestoresTheSetup) {
  w_.host.formScript = [](test::RecordingFormWindow& form) {
    // Changes the orientation before accepting, so that there is an edit for Esc to take back.
    form.pressKey(kCanvas, 'O');
    form.pressKey(kCanvas, msg::kVkReturn);
  };
  // Control+P enters the same placement as the typed command.
  w_.window.handleKeyDown('P', msg::kModifierControl);
  ASSERT_TRUE(w_.window.printState.printPreviewActive);
  EXPECT_EQ(w_.window.printState.plotSetup.orientation, 0);
  EXPECT_TRUE(w_.window.handleKeyDown(msg::kVkEscape, 0));
  EXPECT_FALSE(w_.window.printState.printPreviewActive);
  // Both changes of the first step are undone: the orientation set with O, and the scale that
  // became fixed when the step was accepted.
  EXPECT_EQ(w_.window.printState.plotSetup.orientation, 1);
  EXPECT_FALSE(w_.window.printState.plotSetup.scaleFixed);
  EXPECT_EQ(w_.window.statusText, "Print placement cancelled; settings restored");
}

}  // namespace
}  // namespace kv::ui
