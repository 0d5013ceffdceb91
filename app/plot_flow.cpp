// PLOT, PRINT and EXPORTPDF in the window: the print wizard's two steps around the print window
// picked on the canvas, the print job or PDF file that ends them, the paper stepped while the
// window is placed, and the keys and clicks of that placement.
#include <exception>
#include <filesystem>
#include <string>

#include "app/app_window.h"
#include "app/print_wizard/print_flap_panel.h"
#include "app/print_wizard/print_flap_wizard.h"
#include "app/shell/window_status_text.h"
#include "commands/runtime/number_text.h"
#include "platform/ui/virtual_keys.h"
#include "plot/pdf_export/pdf_export.h"
#include "plot/print/print_job.h"

namespace kv::ui {
namespace {

namespace msg = platform::ui;

// The paper codes Shift+P steps through: A3, A2, A1, A0, A4, then A3 again.
constexpr std::uint8_t kPaperCycle[] = {3, 2, 1, 0, 4};
constexpr std::size_t kPaperCycleLength = std::size(kPaperCycle);
// The longest file name the save dialog hands on.
constexpr std::size_t kMaxPdfPathLength = 32768;
// The longest plot status line.
constexpr std::size_t kMaxPlotStatusLength = 260;

// An inverted box gives 0 on that axis instead of a negative size: minX 10 with maxX 4 has width
// 0.
Vec2 windowSizeOf(const Aabb2& window) {
  return {std::max(0.0, window.maxX - window.minX), std::max(0.0, window.maxY - window.minY)};
}

}  // namespace

// With plot set, this runs twice for one job. The first call finds no window, shows the wizard and
// starts the placement; pickPrintCorner calls again once both corners are set, and the second
// wizard step leads to the printer or a PDF. Without plot, the drawing is exported directly and
// the wizard is skipped.
void AppWindow::runPlot(bool plot) {
  if (!plot) {
    exportPlotPdf(false, 0.0);
    return;
  }
  if (!printState.printWindowPick.hasWindow()) {
    // Kept for Escape during the placement, so it must be taken before the wizard's edits are
    // stored.
    printState.plotSetupBeforePlacement = printState.plotSetup;
    // The wizard works on a copy; cancelling leaves the stored setup as it was.
    PlotSetup edited = printState.plotSetup;
    const std::uint8_t result =
        runPrintFlapWizard(host, edited, {0.0, 0.0}, static_cast<std::uint8_t>(theme),
                           printState.selectedPrinterName, &document, Aabb2{}, false, true);
    if (result != kPrintFlapPlaced) {
      statusText = "Print placement cancelled";
      invalidate();
      return;
    }
    printState.plotSetup = edited;
    printState.printWindowPick = PrintWindowPick{};
    printState.printPreviewActive = true;
    // Gives the preview frame a place to stand before the mouse moves again.
    printState.printPreviewCursor = cursorDrawingPoint;
    statusText = printSetupStatusText(printState.plotSetup, true);
    invalidate();
    return;
  }

  const Aabb2 window = printState.printWindowPick.window;
  PlotSetup edited = printState.plotSetup;
  const std::uint8_t result =
      runPrintFlapWizard(host, edited, windowSizeOf(window), static_cast<std::uint8_t>(theme),
                         printState.selectedPrinterName, &document, window, true, false);
  // The window is given up as well, so the next PLOT begins with the first step.
  if (result == kPrintFlapCancelled) {
    dropPrintWindow();
    statusText = "Plot cancelled";
    invalidate();
    return;
  }
  printState.plotSetup = edited;
  // The pick is tested again after the wizard, since the window copied above no longer shows
  // whether the pick still holds.
  if (!printState.printWindowPick.hasWindow()) {
    dropPrintWindow();
    statusText = "Invalid print boundary";
    invalidate();
    return;
  }
  saveUiSettings();
  // Computed from the setup just accepted. Its effective denominator is needed only for the PDF
  // message.
  const PrintPlacement placement = computePrintPlacement(window, printState.plotSetup);
  if (result == kPrintFlapSavePdf) {
    exportPlotPdf(true, placement.effectiveDenominator);
    return;
  }
  PlotPageSetup page = makePlotPageSetup(printState.plotSetup, document.plotStyleDisplay != 0);
  page.window = window;
  page.hasWindow = true;
  std::string error;
  const PrinterJobResult job =
      printToWindowsPrinter(nullptr, document, page, printState.selectedPrinterName, &error);
  // Status 0 is success; an empty page or clipping only adds a remark to it.
  if (job.status == 0) {
    statusText = "Printed to " + job.printerName;
    if (job.nothingVisible) statusText += ": nothing visible on the page";
    if (job.clipped) statusText += " · fixed scale clips outside printable area";
  } else {
    statusText = "Printer error: " + error;
  }
  // Dropped after a failed job too, so another try starts with a new placement.
  dropPrintWindow();
  invalidate();
}

// With plot, exports the picked window with the print setup and gives the window up on every way
// out. Without it, a default page is used that carries only the plot style switch, and the
// denominator is ignored.
void AppWindow::exportPlotPdf(bool plot, double effectiveDenominator) {
  const std::optional<msg::FileChoice> choice = host.chooseFileToSave(
      {"Save As", {{"PDF Plot (*.pdf)", "*.pdf"}, {"All Files", "*.*"}}, "drawing.pdf", "pdf"});
  // A cancelled dialog, an empty path and an overlong one all end here without a message.
  if (!choice || choice->path.empty() || choice->path.size() > kMaxPdfPathLength) {
    if (plot) dropPrintWindow();
    invalidate();
    return;
  }
  PlotPageSetup page;
  page.applyPlotStyles = document.plotStyleDisplay != 0;
  if (plot) {
    page = makePlotPageSetup(printState.plotSetup, document.plotStyleDisplay != 0);
    page.window = printState.printWindowPick.window;
    page.hasWindow = true;
  }
  std::string error;
  bool written = false;
  // The export can fail by returning false with a text or by throwing. Both leave written false
  // and end in the same error message.
  try {
    written = exportDocumentPdf(document, page, std::filesystem::path(choice->path), &error);
  } catch (const std::exception& failure) {
    error = failure.what();
  }
  if (!written) {
    statusText = "PDF error: " + error;
  } else if (!plot) {
    statusText = "PDF exported with Ostrelin Native PDF";
  } else {
    statusText = std::string("Plot PDF created · ") +
                 (printState.plotSetup.scaleFixed ? "FIXED SCALE" : "AUTO FIT") +
                 " · effective 1:" + generalNumberText(effectiveDenominator, 3);
    if (statusText.size() > kMaxPlotStatusLength) statusText.resize(kMaxPlotStatusLength);
  }
  if (plot) dropPrintWindow();
  invalidate();
}

void AppWindow::dropPrintWindow() {
  // Only the flags are cleared; the window's coordinates stay behind, so they must be read only
  // while the flags allow it.
  printState.printWindowPick.awaitingSecondCorner = false;
  printState.printWindowPick.hasWindowSet = false;
}

void AppWindow::cyclePrintSetup(int direction) {
  // A paper missing from the cycle counts as position 0, so stepping forward from it gives code 2.
  std::size_t position = 0;
  for (std::size_t i = 0; i < kPaperCycleLength; ++i)
    if (kPaperCycle[i] == printState.plotSetup.paper) position = i;
  if (direction > 0) position = (position + 1) % kPaperCycleLength;
  // The length is added first because the position is unsigned and would wrap below 0: from
  // position 0, (0 + 5 - 1) % 5 gives 4, which is A4.
  if (direction < 0) position = (position + kPaperCycleLength - 1) % kPaperCycleLength;
  if (kPaperCycle[position] == printState.plotSetup.paper) return;
  printState.plotSetup.paper = kPaperCycle[position];
  saveUiSettings();
  statusText = printSetupStatusText(printState.plotSetup, true) + " · preview updated";
  invalidate();
}

// Returns true when the key was used. Ctrl+P works at any time; the other keys only while a window
// is being placed.
bool AppWindow::handlePrintPlacementKey(std::uint32_t key, std::uint32_t modifiers) {
  const bool ctrl = (modifiers & msg::kModifierControl) != 0;
  const bool alt = (modifiers & msg::kModifierAlt) != 0;
  const bool shift = (modifiers & msg::kModifierShift) != 0;
  if (key == 'P' && ctrl && !alt && !shift) {
    // An old window would send runPlot straight to its second step, so the pick is emptied first.
    printState.printWindowPick = PrintWindowPick{};
    printState.printPreviewActive = false;
    runPlot(true);
    return true;
  }
  if (!printState.printPreviewActive) return false;
  if (key == msg::kVkEscape) {
    // Takes back the wizard's edits as well as any paper stepped since.
    printState.plotSetup = printState.plotSetupBeforePlacement;
    printState.printWindowPick = PrintWindowPick{};
    printState.printPreviewActive = false;
    statusText = "Print placement cancelled; settings restored";
    invalidate();
    return true;
  }
  if (key == 'P' && shift && !alt) {
    // Shift+P goes forward and Ctrl+Shift+P back; the Ctrl+P test above excludes Shift, so the
    // latter gets this far.
    cyclePrintSetup(ctrl ? -1 : +1);
    return true;
  }
  return false;
}

// While placing, every press is reported as taken, refused ones included. The first good corner
// waits for the second, and the second starts the print step.
bool AppWindow::pickPrintCorner(DipPoint p) {
  if (!printState.printPreviewActive) return false;
  if (!containsInclusive(layout.canvas, p.x, p.y)) {
    statusText = "Select the print corners inside the CAD canvas";
    invalidate();
    return true;
  }
  const Vec2 corner = screenToWorld(p.x, p.y);
  printState.printPreviewCursor = corner;
  if (!printState.printWindowPick.awaitingSecondCorner) {
    statusText = printState.printWindowPick.beginCornerPick(corner)
                     ? "PRINT: move the cursor to the diagonal opposite corner, then click"
                     : "Invalid first print corner";
    invalidate();
    return true;
  }
  // A refused corner leaves the placement running, so another can be clicked.
  if (!printState.printWindowPick.completeCornerPick(corner)) {
    statusText = "Print box needs nonzero width and height; choose another corner";
    invalidate();
    return true;
  }
  // Ended before runPlot, so the wizard opens with no preview frame following the cursor.
  printState.printPreviewActive = false;
  saveUiSettings();
  statusText = "Print bounds selected from opposite corners";
  invalidate();
  runPlot(true);
  return true;
}

void AppWindow::followPrintPreview(DipPoint p) {
  // Outside the canvas the frame stays at the last point inside it.
  if (!printState.printPreviewActive || !containsInclusive(layout.canvas, p.x, p.y)) return;
  printState.printPreviewCursor = screenToWorld(p.x, p.y);
  invalidate();
}

void AppWindow::addPrintPreviewFrame(InteractionOverlay& overlay) const {
  if (!printState.printPreviewActive) return;
  // Before the first corner the printable area at the set scale follows the cursor; after it
  // the box runs from that corner to the cursor.
  Aabb2 frame = printState.printWindowPick.cornerPreview(printState.printPreviewCursor);
  if (!printState.printWindowPick.awaitingSecondCorner) {
    // Centred on the cursor: an extent of 400 by 200 reaches 200 to each side and 100 up and down.
    const Vec2 half{printState.plotSetup.printableExtent().x / 2.0,
                    printState.plotSetup.printableExtent().y / 2.0};
    frame = {printState.printPreviewCursor.x - half.x, printState.printPreviewCursor.y - half.y,
             printState.printPreviewCursor.x + half.x, printState.printPreviewCursor.y + half.y};
  }
  if (!frame.isValid()) return;
  // Drawing y runs up and screen y down, so the box's maxY belongs to the top left corner on
  // screen.
  const DipPoint low = worldToScreen({frame.minX, frame.maxY});
  const DipPoint high = worldToScreen({frame.maxX, frame.minY});
  overlay.printFrame = true;
  overlay.printPreview = true;
  overlay.printRect = {low.x, low.y, high.x, high.y};
}

}  // namespace kv::ui
