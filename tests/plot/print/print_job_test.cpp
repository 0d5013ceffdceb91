// Print jobs on the private scheduler's queues: the queue list, a fitted and a fixed-scale page
// read back from the file queue, far geometry, the colours printed on white paper beside those of
// the PDF export, and the failures that leave no output.
#include "plot/print/print_job.h"

#include <cups/cups.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "document/document.h"
#include "dwg/dwg_import_options.h"
#include "dwg/import/dwg_import.h"
#include "dwg/writer/dxf_to_dwg.h"
#include "dxf/import/dxf_import.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/pdf_export/pdf_export.h"
#include "plot/print/printer_fonts.h"
#include "tests/plot/colour_style.h"
#include "tests/plot/pdf_tool_runner.h"
#include "tests/plot/print/printed_page.h"
#include "tests/plot/print/private_cupsd.h"
#include "tests/support/dxf_lines.h"
#include "tests/support/file_bytes.h"
#include "tests/support/fresh_process.h"
#include "tests/support/missing_peer.h"
#include "tests/support/output_twin_dxf.h"
#include "tests/support/scoped_variable.h"
#include "tests/support/solid_hatch_drawing.h"
#include "tests/support/temp_dir.h"

namespace kv {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr const char* kKalvenorQueue = "KalvenorPDF";
constexpr const char* kGenericQueue = "GenericPDF";
// How long a job may take to reach its end state.
constexpr auto kJobLimit = 60s;

// One scheduler for the whole program, set up once; a fresh child process uses its parent's.
class SchedulerEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Loaded before the child-process check because a fresh process prints as well and needs fonts
    // of its own.
    ASSERT_TRUE(loadPrinterFonts(KV_TEST_PROGRAM_FOLDER));
    // Returning here leaves cupsd unstarted in the child, whose jobs go to the parent's queues.
    if (std::getenv(test::kFreshProcessVariable)) return;
    if (const std::string why = cupsd.whyFiltersCannotRun(); !why.empty())
      KV_SKIP_WITHOUT_PEER() << why;
    std::string reason;
    ASSERT_TRUE(cupsd.start(&reason)) << reason;
    ASSERT_TRUE(cupsd.addQueue(kKalvenorQueue, KV_TEST_PRINT_FIXTURES "/KalvenorPDF.ppd", &reason))
        << reason << "\n"
        << cupsd.errorLog();
    ASSERT_TRUE(cupsd.addQueue(kGenericQueue,
                               "/usr/share/ppd/cupsfilters/Generic-PDF_Printer-PDF.ppd", &reason))
        << reason << "\n"
        << cupsd.errorLog();
    // Sets the server-wide default, which ListsQueuesWithTheDefaultFirst expects at the head of
    // the list.
    ASSERT_TRUE(cupsd.runClient({"/usr/sbin/lpadmin", "-d", kKalvenorQueue}, &reason)) << reason;
  }
  // GoogleTest calls this even when SetUp returned early or failed, so stop() also runs on a
  // scheduler that was not started.
  void TearDown() override { cupsd.stop(); }

  test::PrivateCupsd cupsd;
};

// Registered during static initialisation, before the tests are run. GoogleTest owns and deletes
// the object; this pointer only gives the tests access to cupsd.
SchedulerEnvironment* const scheduler = static_cast<SchedulerEnvironment*>(
    ::testing::AddGlobalTestEnvironment(new SchedulerEnvironment));

// A copy of the fields the tests need, which stays valid after cupsFreeJobs has released the CUPS
// array.
struct QueuedJob {
  int id = 0;
  std::string title;
  ipp_jstate_t state = IPP_JSTATE_PENDING;
};

// Asks for the jobs of all users (the 0) and in all states, so ended jobs count too. A failed
// query returns -1, the loop does not run, and the result looks like an empty queue.
std::vector<QueuedJob> jobsOf(const char* queue) {
  cups_job_t* jobs = nullptr;
  const int count = cupsGetJobs2(CUPS_HTTP_DEFAULT, &jobs, queue, 0, CUPS_WHICHJOBS_ALL);
  std::vector<QueuedJob> found;
  // A job may come without a title, and building a std::string from a null pointer is undefined,
  // hence the empty fallback.
  for (int i = 0; i < count; ++i)
    found.push_back({jobs[i].id, jobs[i].title ? jobs[i].title : "", jobs[i].state});
  cupsFreeJobs(count, jobs);
  // Ids rise as jobs are created, so sorting by them puts the newest job last. newJobs() and
  // FailuresLeaveNoOutput depend on that order.
  std::sort(found.begin(), found.end(), [](auto& a, auto& b) { return a.id < b.id; });
  return found;
}

// The jobs of the queue once every one of them has ended (completed, cancelled or aborted).
std::vector<QueuedJob> endedJobsOf(const char* queue) {
  // On timeout the jobs are returned as they stand, without a failure, so a caller that cares has
  // to check their state. An empty queue returns at once, because all_of is true for no jobs.
  const auto deadline = std::chrono::steady_clock::now() + kJobLimit;
  for (;;) {
    std::vector<QueuedJob> jobs = jobsOf(queue);
    const bool allEnded = std::all_of(jobs.begin(), jobs.end(), [](const QueuedJob& job) {
      // IPP numbers the job states so that cancelled (7), aborted (8) and completed (9) follow
      // pending, held, processing and stopped (3 to 6); one comparison therefore finds the ended
      // ones.
      return job.state >= IPP_JSTATE_CANCELED;
    });
    if (allEnded || std::chrono::steady_clock::now() > deadline) return jobs;
    std::this_thread::sleep_for(20ms);
  }
}

// With no flags set the colour is not taken from the layer, so the entity is black in its own
// right and prints as ink.
EntityStyle black() {
  EntityStyle style;
  style.color = 0x000000;
  style.flags = 0;
  return style;
}

// The lower-left corner is at the origin, so the width and height are also the drawing's extents,
// from which the tests work out positions on the sheet.
void addRectangle(Document& document, double width, double height) {
  document.store.addPath(std::vector<Vec2>{{0, 0}, {width, 0}, {width, height}, {0, height}}, true,
                         EntityKind::kPolyline, black());
}

void addText(Document& document, Vec2 at, std::string text, double height) {
  document.store.addText(at, std::move(text), height, 0.0, black(), "", 0, 0.0, 1.0);
}

// Fit-to-page and centring stay at their defaults, which are on; the fixed-scale tests switch both
// off themselves.
PlotPageSetup a4(bool landscape) {
  PlotPageSetup setup;
  setup.paperCode = 4;
  setup.landscape = landscape;
  setup.marginMm = 10.0;
  return setup;
}

// The page's ink: the box around every dark pixel, in millimetres from the top-left corner,
// and whether any lies in the band of the given width along the sheet's edges.
struct InkBox {
  // The limits start inverted so that the first ink pixel replaces all four. They mean nothing
  // while any is false. They are held in pixels of 1/72 inch, which callers turn into millimetres
  // with PrintedPage::millimetres.
  double left = 1e9, top = 1e9, right = -1e9, bottom = -1e9;
  bool any = false;
};

InkBox inkBox(const test::PrintedPage& page) {
  InkBox box;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      if (!page.ink(x, y)) continue;
      box.any = true;
      // The half moves from the pixel's corner to its centre, so a line's measured place is not
      // shifted to one side.
      box.left = std::min(box.left, x + 0.5);
      box.right = std::max(box.right, x + 0.5);
      box.top = std::min(box.top, y + 0.5);
      box.bottom = std::max(box.bottom, y + 0.5);
    }
  return box;
}

// True when no ink lies closer than marginMm (less 1.5 pixels) to an edge of the sheet.
bool marginBandClean(const test::PrintedPage& page, double marginMm) {
  // For 10 mm the band is 28.35 - 1.5 = 26.85 pixels: ink in column 26, centre 26.5, fails and ink
  // in column 27 passes. The slack allows for line width and smoothing at the margin's edge.
  const double band = marginMm * 72.0 / 25.4 - 1.5;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      if (!page.ink(x, y)) continue;
      if (x + 0.5 < band || y + 0.5 < band || page.width - (x + 0.5) < band ||
          page.height - (y + 0.5) < band)
        return false;
    }
  return true;
}

class PrintJob : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both queues write to a fixed path, so a page left by an earlier test could otherwise be read
    // as this test's result.
    fs::remove(scheduler->cupsd.outputOf(kKalvenorQueue));
    fs::remove(scheduler->cupsd.outputOf(kGenericQueue));
    // The scheduler keeps ended jobs, so the count taken here separates earlier tests' jobs from
    // those of this one.
    before_ = jobsOf(kKalvenorQueue).size();
  }
  // The jobs added to KalvenorPDF by this test, once ended.
  std::vector<QueuedJob> newJobs() {
    std::vector<QueuedJob> jobs = endedJobsOf(kKalvenorQueue);
    // Skips the jobs that were there at SetUp. The min keeps the start inside the list if a query
    // returns fewer jobs than before.
    return {jobs.begin() + static_cast<std::ptrdiff_t>(std::min(before_, jobs.size())), jobs.end()};
  }
  fs::path output() const { return scheduler->cupsd.outputOf(kKalvenorQueue); }

  std::size_t before_ = 0;
};

TEST_F(PrintJob, ListsQueuesWithTheDefaultFirst) {
  EXPECT_EQ(listPrinters(), (std::vector<std::string>{kKalvenorQueue, kGenericQueue}));
  std::string reason;
  // lpoptions sets the user's default, which takes precedence over the server default made with
  // lpadmin in the environment's SetUp.
  ASSERT_TRUE(scheduler->cupsd.runClient({"/usr/bin/lpoptions", "-d", kGenericQueue}, &reason))
      << reason;
  EXPECT_EQ(listPrinters(), (std::vector<std::string>{kGenericQueue, kKalvenorQueue}));
  // Puts the default back, so later tests find the queues as the environment set them up.
  ASSERT_TRUE(scheduler->cupsd.runClient({"/usr/bin/lpoptions", "-d", kKalvenorQueue}, &reason))
      << reason;
  EXPECT_EQ(listPrinters().front(), kKalvenorQueue);
}

TEST_F(PrintJob, FitsTheDrawingCentredOnALandscapeSheet) {
  Document document;
  addRectangle(document, 1000.0, 500.0);
  // The literal is split because a hex escape takes in as many hex digits as follow: joined, \x80
  // would swallow the 25.
  addText(document, {100.0, 100.0},
          "Kalvenor \xE2\x8C\x80"
          "25",
          60.0);
  std::string error;
  const PrinterJobResult result =
      printToWindowsPrinter(nullptr, document, a4(true), kKalvenorQueue, &error);
  ASSERT_EQ(result.status, 0) << error;
  EXPECT_EQ(result.printerName, kKalvenorQueue);
  EXPECT_FALSE(result.clipped);
  // newJobs() waits for the job to end, so the output file is complete before the PDF tools read
  // it.
  const std::vector<QueuedJob> jobs = newJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].title, kPrintDocumentName);
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED) << scheduler->cupsd.errorLog();

  EXPECT_EQ(test::pdfInfoField(output(), "Pages"), "1");
  EXPECT_NE(test::pdfInfoField(output(), "Page size").find("(A4)"), std::string::npos);
  const test::ToolResult fonts = test::runTool({"pdffonts", output().string()});
  // A plus sign before the name marks an embedded subset. Both faces must be there: osifont
  // supplies the diameter sign, NanumGothic the rest of the text.
  EXPECT_NE(fonts.output.find("+NanumGothic"), std::string::npos) << fonts.output;
  EXPECT_NE(fonts.output.find("+osifont"), std::string::npos) << fonts.output;
  const test::ToolResult text = test::runTool({"pdftotext", output().string(), "-"});
  EXPECT_NE(text.output.find("Kalvenor \xE2\x8C\x80"
                             "25"),
            std::string::npos)
      << text.output;

  const std::optional<test::PrintedPage> page = test::readPrintedPage(output());
  ASSERT_TRUE(page);
  ASSERT_GT(page->width, page->height) << "landscape, drawing upright";
  const InkBox ink = inkBox(*page);
  ASSERT_TRUE(ink.any);
  const double pixel = test::PrintedPage::millimetres(1.5);
  // A4 landscape less 10 mm margins leaves 277 by 190 mm. The width decides: 277 / 1000 = 0.277 mm
  // a unit, so the height is 138.5 mm, and centring puts the top at (210 - 138.5) / 2 = 35.75 mm
  // and the bottom at 174.25 mm.
  EXPECT_NEAR(test::PrintedPage::millimetres(ink.left), 10.0, pixel);
  EXPECT_NEAR(test::PrintedPage::millimetres(ink.right), 287.0, pixel);
  EXPECT_NEAR(test::PrintedPage::millimetres(ink.top), 35.75, pixel);
  EXPECT_NEAR(test::PrintedPage::millimetres(ink.bottom), 174.25, pixel);
  EXPECT_NEAR(test::PrintedPage::millimetres(ink.right - ink.left) / 1000.0, 0.277, 1e-3);
  EXPECT_TRUE(marginBandClean(*page, 10.0));
  // Upright: the text, the only ink inside the frame, sits in the frame's lower-left quarter.
  int textPixels = 0;
  // Starting 4 pixels inside the ink box leaves out the frame's own lines, so the remaining ink is
  // the text. A mirrored or turned page would move it out of the lower-left quarter.
  for (int y = static_cast<int>(ink.top) + 4; y < ink.bottom - 4; ++y)
    for (int x = static_cast<int>(ink.left) + 4; x < ink.right - 4; ++x) {
      if (!page->ink(x, y)) continue;
      ++textPixels;
      EXPECT_LT(x, (ink.left + ink.right) / 2.0);
      EXPECT_GT(y, (ink.top + ink.bottom) / 2.0);
    }
  // Without this count the two checks in the loop would pass on a page where the text is missing.
  EXPECT_GT(textPixels, 100);
}

TEST_F(PrintJob, FixedScalePrintsTheWindowsLowerLeftPartAndReportsClipping) {
  Document document;
  addRectangle(document, 500.0, 300.0);
  PlotPageSetup setup = a4(false);
  setup.fitToPage = false;
  // One millimetre a unit: 500 by 300 mm does not fit the 190 by 277 mm inside the margins of a
  // portrait A4 sheet, in either direction.
  setup.scale = 1.0;
  setup.centre = false;
  std::string error;
  const PrinterJobResult result =
      printToWindowsPrinter(nullptr, document, setup, kKalvenorQueue, &error);
  ASSERT_EQ(result.status, 0) << error;
  // Clipping is reported beside a status of 0; the job still prints.
  EXPECT_TRUE(result.clipped);
  ASSERT_EQ(newJobs().size(), 1u);
  const std::optional<test::PrintedPage> page = test::readPrintedPage(output());
  ASSERT_TRUE(page);
  ASSERT_LT(page->width, page->height);
  const InkBox ink = inkBox(*page);
  const double pixel = test::PrintedPage::millimetres(1.5);
  // The rectangle's left and bottom sides sit on the page's lower-left corner; its other sides
  // lie beyond the sheet, so the ink reaches the margin's edge on the right and at the top.
  EXPECT_NEAR(test::PrintedPage::millimetres(ink.left), 10.0, pixel);
  EXPECT_NEAR(test::PrintedPage::millimetres(ink.bottom), 287.0, pixel);
  EXPECT_NEAR(test::PrintedPage::millimetres(ink.right), 200.0, pixel);
  EXPECT_NEAR(test::PrintedPage::millimetres(ink.top), 10.0, pixel);
  EXPECT_TRUE(marginBandClean(*page, 10.0));
}

TEST_F(PrintJob, AFarLinePrintsOnlyAlongItself) {
  Document document;
  Vec2 start{0.0, 0.0};
  // At 1 mm a unit the end lies far beyond what a 32-bit page coordinate can hold, so the line has
  // to be cut to the page before such a conversion or it would bend or wrap.
  Vec2 end{1e12, 1e12};
  document.store.addLine(start, end, black());
  PlotPageSetup setup = a4(false);
  setup.fitToPage = false;
  setup.scale = 1.0;
  setup.centre = false;
  std::string error;
  ASSERT_EQ(printToWindowsPrinter(nullptr, document, setup, kKalvenorQueue, &error).status, 0)
      << error;
  ASSERT_EQ(newJobs().size(), 1u);
  const std::optional<test::PrintedPage> page = test::readPrintedPage(output());
  ASSERT_TRUE(page);
  // The line leaves the page's lower-left corner (10 mm, 287 mm from the top) at 45 degrees.
  const double corner = 10.0 * 72.0 / 25.4;
  // 10 mm is 28.3 pixels and 287 mm is 813.5 pixels. On the line, the distance right of that
  // corner equals the distance above it.
  const double bottom = 287.0 * 72.0 / 25.4;
  int inkPixels = 0;
  for (int y = 0; y < page->height; ++y)
    for (int x = 0; x < page->width; ++x) {
      if (!page->ink(x, y)) continue;
      ++inkPixels;
      // A difference of 2.5 between the two distances is about 1.8 pixels measured across the
      // line, enough for its width and smoothing.
      EXPECT_LE(std::abs((x + 0.5 - corner) - (bottom - (y + 0.5))), 2.5) << x << ", " << y;
    }
  // The printable width of 190 mm is about 539 pixels and a line at 45 degrees crosses each
  // column, so fewer than 500 would mean that part of it is missing.
  EXPECT_GT(inkPixels, 500);
  EXPECT_TRUE(marginBandClean(*page, 10.0));
}

// A rectangle by layer on layer 0 (white on the canvas) and a line of ACI 1 below it.
Document byLayerRectangleAndRedLine() {
  Document document;
  document.store.addPath(std::vector<Vec2>{{0, 0}, {100, 0}, {100, 60}, {0, 60}}, true,
                         EntityKind::kPolyline, test::colourStyle(0xFFFFFF, kStyleColorByLayer));
  // Placed 20 units below the rectangle, the line stretches the drawing's height from 60 to 80
  // units, which sets the fitted scale in the colour test.
  Vec2 a{0, -20}, b{100, -20};
  document.store.addLine(a, b, test::colourStyle(0xFF0000, 0, 1));
  return document;
}

// Of the rows from top to bottom (millimetres from the sheet's top-left corner), the share that
// has ink between left and right.
double inkedRowShare(const test::PrintedPage& page, double left, double top, double right,
                     double bottom) {
  // Cuts down to a whole pixel, so 10 mm, 28.35 pixels, becomes row 28.
  const auto pixel = [](double mm) { return static_cast<int>(mm * 72.0 / 25.4); };
  int rows = 0;
  int inked = 0;
  // Rows are counted in the loop header, so those beyond the page's lower edge do not lower the
  // share.
  for (int y = pixel(top); y <= pixel(bottom) && y < page.height; ++y, ++rows) {
    for (int x = pixel(left); x <= pixel(right) && x < page.width; ++x) {
      if (!page.ink(x, y)) continue;
      ++inked;
      // One ink pixel is enough for a row; going on would count the row again for each further
      // pixel.
      break;
    }
  }
  // An area with no rows gives 0 instead of a division by zero.
  return rows == 0 ? 0.0 : static_cast<double>(inked) / rows;
}

TEST_F(PrintJob, WhiteByLayerPrintsBlackAndAnAciColourKeepsItsOwn) {
  Document document = byLayerRectangleAndRedLine();
  std::string error;
  const PrinterJobResult result =
      printToWindowsPrinter(nullptr, document, a4(true), kKalvenorQueue, &error);
  ASSERT_EQ(result.status, 0) << error;
  EXPECT_FALSE(result.nothingVisible);
  ASSERT_EQ(newJobs().size(), 1u);
  // The white by layer turns black and the red of ACI 1 stays. The sets must match exactly, so a
  // stroke left in white would fail as well.
  EXPECT_EQ(test::strokeColoursOf(output()), (std::set<std::uint32_t>{0x000000, 0xFF0000}));

  // Fitted by its height of 80 units into 190 mm: 2.375 mm a unit, centred across 277 mm, so the
  // rectangle's left side runs down x = 29.75 mm from 10 mm to 152.5 mm.
  const std::optional<test::PrintedPage> page = test::readPrintedPage(output());
  ASSERT_TRUE(page);
  // The strip reaches 1 mm to either side of x = 29.75 mm, and its rows stop short of both
  // corners, so nearly every row must cross the left side.
  EXPECT_GT(inkedRowShare(*page, 28.75, 12.0, 30.75, 150.0), 0.95);
  // The rectangle spans x = 29.75 to 267.25 mm, so this area lies well inside it; ink here would
  // mean the outline had been filled.
  EXPECT_EQ(inkedRowShare(*page, 40.0, 20.0, 250.0, 140.0), 0.0) << "nothing inside";
}

TEST_F(PrintJob, ThePdfExportPrintsTheSameColours) {
  test::TempDir dir;
  Document document = byLayerRectangleAndRedLine();
  std::string error;
  ASSERT_EQ(printToWindowsPrinter(nullptr, document, a4(true), kKalvenorQueue, &error).status, 0)
      << error;
  ASSERT_EQ(newJobs().size(), 1u);
  const fs::path exported = dir.path() / "drawing.pdf";
  ASSERT_TRUE(exportDocumentPdf(document, a4(true), exported, &error)) << error;
  // Compares the sets of stroke colours and not the placement, which other tests check.
  EXPECT_EQ(test::strokeColoursOf(exported), test::strokeColoursOf(output()));
}

TEST_F(PrintJob, AnImportedPatternHatchOfAci7PrintsAndExportsInInk) {
  test::TempDir dir;
  Document document;
  std::string error;
  ASSERT_TRUE(importCanonicalDxf(document, KV_TEST_PRINT_FIXTURES "/pattern_hatch.dxf",
                                 DwgImportOptions{}, {}, nullptr, &error))
      << error;
  ASSERT_EQ(printToWindowsPrinter(nullptr, document, a4(true), kKalvenorQueue, &error).status, 0)
      << error;
  ASSERT_EQ(newJobs().size(), 1u);
  const fs::path exported = dir.path() / "hatch.pdf";
  ASSERT_TRUE(exportDocumentPdf(document, a4(true), exported, &error)) << error;

  for (const fs::path& pdf : {output(), exported}) {
    SCOPED_TRACE(pdf.filename().string());
    // The hatch's ACI 7 must come out as black strokes on both paths, with no white left among
    // them.
    EXPECT_EQ(test::strokeColoursOf(pdf), (std::set<std::uint32_t>{0x000000}));
    const std::optional<test::PrintedPage> page = test::readPrintedPage(pdf);
    ASSERT_TRUE(page);
    const InkBox ink = inkBox(*page);
    ASSERT_TRUE(ink.any);
    // Well inside the boundary every row crosses a pattern line, 45 degrees at 3.175 units.
    const double insetX = (ink.right - ink.left) * 0.15;
    const double insetY = (ink.bottom - ink.top) * 0.15;
    EXPECT_GT(inkedRowShare(*page, test::PrintedPage::millimetres(ink.left + insetX),
                            test::PrintedPage::millimetres(ink.top + insetY),
                            test::PrintedPage::millimetres(ink.right - insetX),
                            test::PrintedPage::millimetres(ink.bottom - insetY)),
              0.95);
  }
}

TEST_F(PrintJob, APageInThePapersColourPrintsAndSaysSo) {
  Document document;
  // With no flags and no ACI the white is the entity's own colour. Unlike the white by layer of
  // the earlier test it is not turned black, so it vanishes on the paper.
  document.store.addPath(std::vector<Vec2>{{0, 0}, {100, 0}, {100, 60}, {0, 60}}, true,
                         EntityKind::kPolyline,
                         test::colourStyle(0xFFFFFF, 0));  // true-colour white
  std::string error;
  const PrinterJobResult result =
      printToWindowsPrinter(nullptr, document, a4(true), kKalvenorQueue, &error);
  ASSERT_EQ(result.status, 0) << error;
  // An invisible page is not an error: the status is 0 and the job completes, and this flag is how
  // the caller learns of it.
  EXPECT_TRUE(result.nothingVisible);
  const std::vector<QueuedJob> jobs = newJobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0].state, IPP_JSTATE_COMPLETED);
  const std::optional<test::PrintedPage> page = test::readPrintedPage(output());
  ASSERT_TRUE(page);
  EXPECT_FALSE(inkBox(*page).any);
}

// The solid HATCH entities of an imported drawing print filled in their colours (read back in
// grey) as the PDF export fills them, the hole of the first left as paper, in a block as well as
// in model space.
TEST_F(PrintJob, SolidHatchesPrintFilledAsThePdfExportFillsThem) {
  test::TempDir folder;
  Document document;
  std::string error;
  ASSERT_TRUE(test::importSolidHatches(folder.path(), document, &error)) << error;
  ASSERT_EQ(printToWindowsPrinter(nullptr, document, a4(true), kKalvenorQueue, &error).status, 0)
      << error;
  ASSERT_EQ(newJobs().size(), 1u);
  const fs::path exported = folder.path() / "hatches.pdf";
  ASSERT_TRUE(exportDocumentPdf(document, a4(true), exported, &error)) << error;

  for (const fs::path& pdf : {output(), exported}) {
    SCOPED_TRACE(pdf.filename().string());
    const std::optional<test::PrintedPage> page = test::readPrintedPage(pdf);
    ASSERT_TRUE(page);
    // The drawing spans 0 to 270 across and 0 to 100 up, fitted to the ink's box.
    const InkBox ink = inkBox(*page);
    ASSERT_TRUE(ink.any);
    // Maps drawing coordinates into the ink box, with y turned round because page rows run
    // downwards: (135, 50) lands in the box's centre. It relies on the ink reaching the drawing's
    // full extents on all four sides.
    const auto greyAt = [&](Vec2 p) {
      const int x = static_cast<int>(ink.left + p.x / 270.0 * (ink.right - ink.left));
      const int y = static_cast<int>(ink.bottom - p.y / 100.0 * (ink.bottom - ink.top));
      return static_cast<int>(page->grey[static_cast<std::size_t>(y) * page->width + x]);
    };
    for (const test::SolidHatchSample& sample : test::kSolidHatchSamples) {
      // The printed page is read back in grey, so the sample's colour is weighted to a grey value
      // first; pure red becomes about 76.
      const double luma = 0.299 * (sample.rgb >> 16) + 0.587 * ((sample.rgb >> 8) & 0xFF) +
                          0.114 * (sample.rgb & 0xFF);
      // The wide tolerance takes up differences in colour conversion and smoothing, while unfilled
      // paper at 255 still fails for any colour well below white.
      EXPECT_NEAR(greyAt(sample.inside), luma, 30.0) << sample.inside.x << ", " << sample.inside.y;
    }
    // Nearly white means that the hole was left open; a fill that ignored the inner boundary would
    // darken it.
    EXPECT_GT(greyAt(test::kSolidHatchHole), 250);
  }
}

// A drawing converted to DWG by the program's own writer and imported as the window first shows
// it (staged, not yet promoted) prints through the scheduler what its DXF twin prints: the same
// ink on the same sheet, within a pixel at 72 dpi.
TEST_F(PrintJob, ADwgPrintsWhatItsDxfTwinPrints) {
  test::TempDir dir;
  test::writeFileBytes(dir / "twin.dxf", test::dxfFromLines(test::outputTwinDxf()));
  // These are named locals because the settings are needed until the conversion and the import
  // below have run; a temporary would be gone at the end of its own statement.
  const test::ScopedVariable bridge("KALVENOR_DWG_BRIDGE", KV_DWG_BRIDGE_PROGRAM);
  const test::ScopedVariable noDwgread("KALVENOR_DWGREAD", "");
  Document dxf;
  Document dwg;
  std::string error;
  ASSERT_TRUE(importDxfFile(dxf, dir / "twin.dxf", DwgImportOptions{}, nullptr, &error)) << error;
  ASSERT_TRUE(dwg::convertDxfToDwg(dir / "twin.dxf", dir / "twin.dwg", &error)) << error;
  ASSERT_TRUE(DwgImport::importFile(dwg, dir / "twin.dwg", DwgImportOptions{}, nullptr, &error))
      << error;
  // Makes sure the drawing still carries its semantic store when it is printed; without it the
  // test would cover a different state of the document.
  ASSERT_TRUE(dwg.semanticStore);

  std::vector<test::PrintedPage> pages;
  for (Document* document : {&dxf, &dwg}) {
    ASSERT_EQ(printToWindowsPrinter(nullptr, *document, a4(true), kKalvenorQueue, &error).status, 0)
        << error;
    // The base count from SetUp stays fixed, so one new job is expected after the first print and
    // two after the second.
    ASSERT_EQ(newJobs().size(), pages.size() + 1);
    const std::optional<test::PrintedPage> page = test::readPrintedPage(output());
    ASSERT_TRUE(page);
    // The page is copied into memory because both prints write to the same path, and the file is
    // then removed so that the second read cannot pick up the first drawing's page.
    pages.push_back(*page);
    fs::remove(output());
  }
  const test::PrintedPage& twin = pages[0];
  const test::PrintedPage& printed = pages[1];
  ASSERT_EQ(printed.width, twin.width);
  ASSERT_EQ(printed.height, twin.height);
  // Looks at the pixel and its eight neighbours. The bounds check is needed for pixels on the
  // page's edge, whose neighbours may lie outside.
  const auto inkNear = [](const test::PrintedPage& page, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
      for (int dx = -1; dx <= 1; ++dx) {
        const int nx = x + dx;
        const int ny = y + dy;
        if (nx >= 0 && ny >= 0 && nx < page.width && ny < page.height && page.ink(nx, ny))
          return true;
      }
    return false;
  };
  int twinInk = 0;
  int unmatched = 0;
  for (int y = 0; y < twin.height; ++y)
    for (int x = 0; x < twin.width; ++x) {
      if (twin.ink(x, y)) ++twinInk;
      // Counts differences both ways: whichever page has ink here, the other one must have some
      // within a pixel. Lines that are missing and lines that are extra both count as unmatched.
      if (twin.ink(x, y) != printed.ink(x, y) && !inkNear(twin.ink(x, y) ? printed : twin, x, y))
        ++unmatched;
    }
  // Rules out two blank pages, which would match each other perfectly.
  EXPECT_GT(twinInk, 1000);
  // Allows one unmatched pixel for each hundred of the twin's ink, rounded down.
  EXPECT_LE(unmatched, twinInk / 100);
}

TEST_F(PrintJob, FailuresLeaveNoOutput) {
  Document drawing;
  addRectangle(drawing, 100.0, 50.0);
  Document empty;
  Document thai;
  // Two Thai characters, which neither printer font contains.
  addText(thai, {0.0, 0.0}, "\xE0\xB8\x81\xE0\xB8\xB2", 10.0);
  PlotPageSetup a3 = a4(true);
  a3.paperCode = 3;
  // The entries hold references to the documents above, which therefore must outlive the table.
  // The last column is the number of jobs the failure leaves behind: the first four are refused
  // before a job exists, while the missing glyph is found during rendering.
  const struct {
    const char* name;
    const Document& document;
    PlotPageSetup setup;
    const char* queue;
    const char* message;
    const char* printerName;
    std::size_t jobs;
  } cases[] = {
      {"no queue", drawing, a4(true), "", "Select a printer in Kalvenor", "", 0},
      {"unknown queue", drawing, a4(true), "NoSuchQueue", "Could not open selected printer", "", 0},
      {"paper the queue lacks", drawing, a3, kGenericQueue,
       "printer driver did not accept the selected Kalvenor paper size/orientation", kGenericQueue,
       0},
      {"empty drawing", empty, a4(true), kKalvenorQueue, "drawing has no visible geometry to print",
       kKalvenorQueue, 0},
      {"glyph in neither font", thai, a4(true), kKalvenorQueue,
       "printer render failed: CAD printer glyph missing from NanumGothic and OSIFont",
       kKalvenorQueue, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Both queues are counted together, so a job sent to the wrong one would be noticed too.
    const std::size_t before = jobsOf(kKalvenorQueue).size() + jobsOf(kGenericQueue).size();
    std::string error;
    const PrinterJobResult result =
        printToWindowsPrinter(nullptr, c.document, c.setup, c.queue, &error);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(error, c.message);
    // The name stays empty when no queue could be opened and is filled in for failures after that
    // point.
    EXPECT_EQ(result.printerName, c.printerName);
    // Waiting for the jobs to end matters before the checks for absent files, since a running job
    // might still write its output.
    const std::vector<QueuedJob> kalvenor = endedJobsOf(kKalvenorQueue);
    const std::vector<QueuedJob> generic = endedJobsOf(kGenericQueue);
    ASSERT_EQ(kalvenor.size() + generic.size(), before + c.jobs);
    if (c.jobs == 1) {
      // The jobs are sorted by id, so the last one is the job just made. It must have been
      // cancelled, not completed with a partial page.
      EXPECT_EQ(kalvenor.back().state, IPP_JSTATE_CANCELED);
    }
    EXPECT_FALSE(fs::exists(scheduler->cupsd.outputOf(kKalvenorQueue)));
    EXPECT_FALSE(fs::exists(scheduler->cupsd.outputOf(kGenericQueue)));
  }
}

TEST(PrintJobInChild, FailsWhenTheSymbolFaceIsMissing) {
  KV_ONLY_IN_FRESH_PROCESS();
  test::TempDir program;
  // Builds a program folder with the layout that the font loader expects, holding NanumGothic but
  // not the symbol face.
  const fs::path fonts = program.path() / "assets" / "fonts" / "win-linux";
  fs::create_directories(fonts);
  fs::copy_file(fs::path(KV_TEST_PROGRAM_FOLDER) / "assets/fonts/win-linux/NanumGothic.ttf",
                fonts / "NanumGothic.ttf");
  // Loading succeeds without the symbol face; the failure comes when the diameter sign has to be
  // drawn.
  ASSERT_TRUE(loadPrinterFonts(program.path()));
  Document document;
  addText(document, {0.0, 0.0}, "A\xE2\x8C\x80", 10.0);
  std::string error;
  EXPECT_EQ(printToWindowsPrinter(nullptr, document, a4(true), kKalvenorQueue, &error).status, 2);
  EXPECT_EQ(error, "printer render failed: Bundled native CAD printer font unavailable");
}

TEST(PrintJobInChild, ListsNothingWithoutAScheduler) {
  KV_ONLY_IN_FRESH_PROCESS();
  // The new folder is empty, so the socket path set below leads to no scheduler. The variable
  // applies to the whole process, which is why this runs in a child.
  test::TempDir nowhere;
  ::setenv("CUPS_SERVER", (nowhere.path() / "cups.sock").c_str(), 1);
  EXPECT_TRUE(listPrinters().empty());
}

TEST_F(PrintJob, FailsWithoutTheSymbolFaceInAProcessOfItsOwn) {
  // Font loading and CUPS_SERVER are changed for a whole process, so both cases run in children
  // and leave this program's own state alone.
  EXPECT_PASSES_IN_FRESH_PROCESS("PrintJobInChild.FailsWhenTheSymbolFaceIsMissing");
  // The child prints to the parent's queue, so its output would appear at this path, which SetUp
  // cleared beforehand.
  EXPECT_FALSE(fs::exists(output()));
  EXPECT_PASSES_IN_FRESH_PROCESS("PrintJobInChild.ListsNothingWithoutAScheduler");
}

}  // namespace
}  // namespace kv
