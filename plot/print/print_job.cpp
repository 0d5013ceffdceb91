/*
 * Prints one page of a document through a print queue. printToWindowsPrinter settles the printer,
 * media and bounds, places the drawing on the page, and renders it twice with the same placement
 * and frame: a rehearsal without a device, then the real pass into a PDF stream that feeds the
 * queue. Until the job is created a failure just returns its message; from then on a failure
 * before the document is finished also cancels the job.
 */
#include "plot/print/print_job.h"

#include <algorithm>
#include <charconv>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

#include "document/document.h"
#include "platform/gfx/pdf_stream_canvas.h"
#include "platform/print/cairo_printer_device.h"
#include "platform/print/print_queue.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/print/gdi_printer_backend.h"
#include "plot/print/printer_fonts.h"
#include "plot/print/printer_page.h"
#include "render/core/core_scene_renderer.h"
#include "render/view/visible_bounds.h"

namespace kv {
namespace {

constexpr double kJobMillimetresPerInch = 25.4;
constexpr double kJobPointsPerInch = 72.0;

constexpr const char* kPaperRejected = "Printer driver rejected paper/orientation";
constexpr const char* kPaperNotAccepted =
    "printer driver did not accept the selected Kalvenor paper size/orientation";

// Sixteen characters hold any 32-bit code, which has at most ten digits, so the conversion cannot
// run out of room.
std::string withSpoolerCode(const char* what, std::uint32_t code) {
  char digits[16];
  const auto end = std::to_chars(digits, digits + sizeof digits, code).ptr;
  return std::string(what) + " failed (Win32=" + std::string(digits, end) + ")";
}

double toPixels(double millimetres) {
  return millimetres / kJobMillimetresPerInch * kPrinterDpi;
}

// The sheet of the media at the page resolution; landscape turns it a quarter counter-clockwise,
// so the portrait top border becomes the left one.
PrinterPageMetrics metricsOfMedia(const platform::PrintMedia& media, bool landscape) {
  double width = media.widthMm, height = media.heightMm;
  double left = media.leftMm, right = media.rightMm, top = media.topMm, bottom = media.bottomMm;
  // Portrait borders of left 3, right 5, top 4 and bottom 12 become left 4, top 5, right 12 and
  // bottom 3. The left border is saved first because the next assignment overwrites it.
  if (landscape) {
    std::swap(width, height);
    const double portraitLeft = left;
    left = top;
    top = right;
    right = bottom;
    bottom = portraitLeft;
  }
  PrinterPageMetrics metrics;
  metrics.physicalWidth = toPixels(width);
  metrics.physicalHeight = toPixels(height);
  metrics.physicalOffsetX = toPixels(left);
  metrics.physicalOffsetY = toPixels(top);
  // The printable limits are measured from the sheet's left and top edges, not from the printable
  // corner: 297 mm wide with a right border of 12 ends at 285 mm.
  metrics.printableRight = toPixels(width - right);
  metrics.printableBottom = toPixels(height - bottom);
  metrics.dpiX = kPrinterDpi;
  metrics.dpiY = kPrinterDpi;
  return metrics;
}

}  // namespace

std::vector<std::string> listPrinters() {
  return platform::listPrintQueues();
}

PrinterJobOptions printerJobOptions(const PlotPageSetup& setup) {
  static constexpr const char* kIsoMedia[] = {"iso_a0_841x1189mm", "iso_a1_594x841mm",
                                              "iso_a2_420x594mm", "iso_a3_297x420mm",
                                              "iso_a4_210x297mm"};
  // Codes 0 to 3 select A0 to A3 by index; anything else, negative codes included, falls back to
  // A4.
  const int code = setup.paperCode >= 0 && setup.paperCode <= 3 ? setup.paperCode : 4;
  // In the standard orientation-requested attribute 3 is portrait and 4 is landscape.
  return {kIsoMedia[code], setup.landscape ? "4" : "3"};
}

render::SceneRenderOptions printRenderOptions(const PlotPageSetup& setup, bool rehearsal) {
  render::SceneRenderOptions options;
  options.progress = nullptr;
  options.passWeight = 0.0;
  options.drawHatchPatterns = 1;
  options.drawTexts = 1;
  // The rehearsal works with a quarter of the hatch segments.
  options.hatchSegmentCap = rehearsal ? 8192 : 32768;
  options.legacyLinkDepthLimit = 32;
  options.xrefDepthLimit = 32;
  options.hidePaperLayer = 0;
  options.plotMode = 1;
  options.plotStylesEnabled = setup.applyPlotStyles ? 1 : 0;
  options.overridePlotStyles = 1;
  options.drawNativeEntities = 1;
  options.instancesOnly = 0;
  options.drawReferences = 1;
  options.drawSemanticLeaves = 1;
  // The real pass paints wipeouts in the paper's white, which the back end does not count as a
  // mark on the sheet.
  options.wipeoutColour = rehearsal ? 0 : 0xFFFFFF;
  options.overrideWipeoutColour = rehearsal ? 0 : 1;
  return options;
}

// Gives the page size in dips: 6000 pixels at 600 dpi are 960, with a pixel ratio of 6.25. The
// frame must come from the same placement as the back end, which maps points by the placement and
// ignores the frame it is given.
render::FrameInfo printFrame(const PrinterPagePlacement& placement,
                             const PrinterPageMetrics& metrics) {
  render::FrameInfo frame;
  frame.viewRect = placement.window;
  frame.viewportWidth =
      std::max(0.0, placement.pageRight - placement.pageLeft) * 96.0 / metrics.dpiX;
  frame.viewportHeight =
      std::max(0.0, placement.pageBottom - placement.pageTop) * 96.0 / metrics.dpiY;
  frame.unitsPerPixel = placement.unitsPerDip;
  frame.pixelRatio = std::max(metrics.dpiX, metrics.dpiY) / 96.0;
  return frame;
}

PrinterJobResult printToWindowsPrinter(void* /*ownerWindow*/, const Document& document,
                                       const PlotPageSetup& setup, const std::string& printerName,
                                       std::string* error) {
  PrinterJobResult result;
  // Returns the result as filled so far; status is set to 0 on the last path alone. The caller may
  // pass no error string.
  const auto fail = [&](std::string message) {
    if (error) *error = std::move(message);
    return result;
  };

  // Imported DWG content prints as native geometry, made on a copy.
  std::unique_ptr<Document> promoted;
  // Points either at the caller's document or at the copy. The copy is owned outside the block
  // below because both render passes read it.
  const Document* drawing = &document;
  if (document.semanticStore) {
    promoted = std::make_unique<Document>();
    *promoted = document;
    std::string promotionError;
    if (!promoted->promoteDwgSemanticGraph(&promotionError, {})) return fail(promotionError);
    drawing = promoted.get();
  }

  if (printerName.empty()) return fail("Select a printer in Kalvenor");
  std::unique_ptr<platform::PrintQueue> queue = platform::PrintQueue::open(printerName);
  if (!queue) return fail("Could not open selected printer");
  if (!queue->readProperties()) return fail("Could not read printer properties");
  const PrinterJobOptions options = printerJobOptions(setup);
  // Asked before any option is set, so a refused orientation ends here without a job.
  if (!queue->supports("orientation-requested", options.orientation)) return fail(kPaperRejected);
  queue->setJobOption("media", options.media);
  queue->setJobOption("orientation-requested", options.orientation);
  result.printerName = printerName;

  // A window from the page setup takes precedence over the extents of the visible drawing.
  std::optional<Aabb2> bounds = setup.hasWindow ? std::optional<Aabb2>(setup.window)
                                                : visibleBoundsWithXrefs(*drawing, true, true);
  // The negated comparisons refuse NaN as well as reversed bounds. Equal limits pass, so a single
  // horizontal or vertical line can be printed.
  if (!bounds || !(bounds->minX <= bounds->maxX) || !(bounds->minY <= bounds->maxY))
    return fail("drawing has no visible geometry to print");

  const std::optional<platform::PrintMedia> media = queue->media(options.media);
  if (!media) return fail(kPaperNotAccepted);
  const PrinterPageMetrics metrics = metricsOfMedia(*media, setup.landscape);
  if (!printerMetricsUsable(metrics))
    return fail("printer driver returned invalid physical/printable metrics");
  if (!printerAcceptedPaper(metrics, setup)) return fail(kPaperNotAccepted);

  const PrinterPagePlacement placement = placeOnPrinterPage(*bounds, setup, metrics);
  if (!placement.ok)
    return fail("printer has no usable printable area for the selected paper/margins");
  const render::FrameInfo frame = printFrame(placement, metrics);

  // Rendering errors surface before the spooler holds a document.
  try {
    // Needs neither device nor queue, so a failure here leaves no job to cancel.
    render::CoreSceneRenderer rehearsal;
    ui::GdiPrinterBackend dryRun(true, nullptr, placement, metrics);
    rehearsal.render(*drawing, frame, dryRun, printRenderOptions(setup, true));
  } catch (const std::exception& e) {
    return fail(e.what());
  }

  // If this fails there is no job yet, so nothing is cancelled, unlike in the failures below.
  if (!queue->createJob(kPrintDocumentName))
    return fail(withSpoolerCode("StartDoc", platform::lastPrintError()));
  // Stays null when either the document or the canvas cannot be started; both are reported as
  // StartPage. The write callback refers to queue, which is declared earlier and therefore
  // outlives the page.
  std::unique_ptr<platform::PdfStreamCanvas> page;
  if (queue->startDocument(kPrintDocumentName)) {
    // The canvas is measured in points, 72 to the inch: 4960 pixels at 600 dpi give 595.2.
    page = platform::PdfStreamCanvas::create(
        metrics.physicalWidth * kJobPointsPerInch / metrics.dpiX,
        metrics.physicalHeight * kJobPointsPerInch / metrics.dpiY,
        [&queue](std::span<const std::byte> data) { return queue->writeDocument(data); });
  }
  if (!page) {
    // The code is read before cancelling, so that the cancel cannot replace it with its own.
    const std::uint32_t code = platform::lastPrintError();
    queue->cancelJob();
    return fail(withSpoolerCode("StartPage", code));
  }

  bool markedSheet = false;
  try {
    // The device draws on the page and lives in this block, so it is gone before the page is
    // finished or, after an exception, released.
    platform::CairoPrinterDevice device(
        *page, printerFonts(),
        {metrics.dpiX, metrics.dpiY, metrics.physicalOffsetX, metrics.physicalOffsetY});
    ui::GdiPrinterBackend printed(false, &device, placement, metrics);
    // Without a window the page itself is the only limit, so the computed bounds do not cut
    // anything off.
    if (setup.hasWindow) printed.clipToWindow(setup.window);
    render::CoreSceneRenderer renderer;
    renderer.render(*drawing, frame, printed, printRenderOptions(setup, false));
    // Copied out because the back end ends with this block.
    markedSheet = printed.markedSheet();
  } catch (const std::exception& e) {
    // The canvas goes first, as it writes through the queue whose job is then cancelled.
    page.reset();
    queue->cancelJob();
    return fail(std::string("printer render failed: ") + e.what());
  } catch (...) {
    page.reset();
    queue->cancelJob();
    return fail("printer render failed with unknown exception");
  }

  if (!page->finish()) {
    const std::uint32_t code = platform::lastPrintError();
    page.reset();
    queue->cancelJob();
    return fail(withSpoolerCode("EndPage", code));
  }
  // The canvas is released before the document is closed, so nothing can write to the queue after
  // its end.
  page.reset();
  if (!queue->finishDocument()) return fail(withSpoolerCode("EndDoc", platform::lastPrintError()));
  result.status = 0;
  result.clipped = placement.clipped;
  // A page with nothing but white on it still prints and counts as success; the caller learns of
  // it here.
  result.nothingVisible = !markedSheet;
  return result;
}

}  // namespace kv
