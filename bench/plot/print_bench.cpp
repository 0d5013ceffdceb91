// Printing 64 A3 sheets of 5,000 lines and 100 texts each, in black stored as a true colour and,
// to show what the true colour costs, with its index. Ours: the job's per-page path (placement,
// rehearsal, printed pass through the printer device) into one PDF stream. Peers in the same
// run: cairo's PDF surface stroking the same lines one by one with the same texts, and LibreCAD
// 2.2's dxf2pdf on DXF twins of a few sheets. Apart from those, 64 whole jobs spooled to a
// private cupsd. Prints ms/page and the ratios.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bench/support/librecad_peer.h"
#include "bench/support/random_segments.h"
#include "document/document.h"
#include "dxf/aci_color.h"
#include "platform/gfx/pdf_stream_canvas.h"
#include "platform/print/cairo_printer_device.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/print/gdi_printer_backend.h"
#include "plot/print/print_job.h"
#include "plot/print/printer_fonts.h"
#include "plot/print/printer_page.h"
#include "render/core/core_scene_renderer.h"
#include "tests/plot/print/private_cupsd.h"
#include "tests/support/temp_dir.h"

namespace {

namespace fs = std::filesystem;

constexpr std::size_t kSheets = 64;
constexpr std::size_t kLinesPerSheet = 5000;
constexpr std::size_t kTextsPerSheet = 100;
constexpr double kDrawingSide = 4000.0;
constexpr std::size_t kLibreCadSheets = 4;

struct Sheet {
  std::vector<kv::bench::RandomSegment> lines;
  std::vector<kv::Vec2> texts;
};

std::string sheetText(std::size_t i) {
  return "Kalvenor " + std::to_string(i) +
         " \xE2\x8C\x80"
         "25";
}

const std::vector<Sheet>& sheets() {
  static const std::vector<Sheet> all = [] {
    std::vector<Sheet> made(kSheets);
    for (std::size_t s = 0; s < kSheets; ++s) {
      made[s].lines = kv::bench::randomSegments(kLinesPerSheet, kDrawingSide, 1000 + s);
      made[s].lines.front().a = {0, 0};
      made[s].lines.back().b = {kDrawingSide, kDrawingSide};
      for (const auto& segment : kv::bench::randomSegments(kTextsPerSheet, kDrawingSide, 5000 + s))
        made[s].texts.push_back(segment.a);
    }
    return made;
  }();
  return all;
}

// Black as a true colour, or with the index the plot-style lookup would find for it.
kv::EntityStyle black(bool trueColour = true) {
  kv::EntityStyle style;
  style.color = 0;
  style.flags = 0;
  style.plotColorIndex = trueColour ? 0 : kv::nearestAci(0);
  return style;
}

std::unique_ptr<kv::Document> documentOf(const Sheet& sheet, bool trueColour = true) {
  auto document = std::make_unique<kv::Document>();
  for (const auto& line : sheet.lines) {
    kv::Vec2 a = line.a, b = line.b;
    document->store.addLine(a, b, black(trueColour));
  }
  for (std::size_t i = 0; i < sheet.texts.size(); ++i) {
    kv::Vec2 at = sheet.texts[i];
    document->store.addText(at, sheetText(i), 20.0, 0.0, black(trueColour), "", 0, 0.0, 1.0);
  }
  return document;
}

kv::PlotPageSetup a3Landscape() {
  kv::PlotPageSetup setup;
  setup.paperCode = 3;
  setup.landscape = true;
  setup.marginMm = 10.0;
  return setup;
}

// A3 landscape at 600 dpi with the test queue's 12 pt border.
kv::PrinterPageMetrics a3Metrics() {
  const double px = 600.0 / 25.4;
  const double border = 12.0 / 72.0 * 600.0;
  return {420 * px, 297 * px, border, border, 420 * px - border, 297 * px - border, 600, 600};
}

double secondsOf(const std::function<void()>& work) {
  const auto start = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Ours: every sheet placed, rehearsed and printed as one page of one streamed PDF.
std::size_t ourPages(const std::vector<std::unique_ptr<kv::Document>>& documents) {
  std::size_t bytes = 0;
  const kv::PrinterPageMetrics metrics = a3Metrics();
  const kv::PlotPageSetup setup = a3Landscape();
  auto canvas = kv::platform::PdfStreamCanvas::create(metrics.physicalWidth * 72 / 600,
                                                      metrics.physicalHeight * 72 / 600,
                                                      [&bytes](std::span<const std::byte> piece) {
                                                        bytes += piece.size();
                                                        return true;
                                                      });
  for (std::size_t s = 0; s < documents.size(); ++s) {
    if (s > 0)
      canvas->nextPage(metrics.physicalWidth * 72 / 600, metrics.physicalHeight * 72 / 600);
    const kv::Document& document = *documents[s];
    const kv::PrinterPagePlacement placement =
        kv::placeOnPrinterPage(kv::Aabb2{0, 0, kDrawingSide, kDrawingSide}, setup, metrics);
    const kv::render::FrameInfo frame = kv::printFrame(placement, metrics);
    kv::render::CoreSceneRenderer rehearsal;
    kv::ui::GdiPrinterBackend dryRun(true, nullptr, placement, metrics);
    rehearsal.render(document, frame, dryRun, kv::printRenderOptions(setup, true));
    kv::platform::CairoPrinterDevice device(
        *canvas, kv::printerFonts(), {600, 600, metrics.physicalOffsetX, metrics.physicalOffsetY});
    kv::ui::GdiPrinterBackend printed(false, &device, placement, metrics);
    kv::render::CoreSceneRenderer renderer;
    renderer.render(document, frame, printed, kv::printRenderOptions(setup, false));
  }
  if (!canvas->finish()) return 0;
  return bytes;
}

cairo_status_t countBytes(void* closure, const unsigned char*, unsigned int length) {
  *static_cast<std::size_t*>(closure) += length;
  return CAIRO_STATUS_SUCCESS;
}

// The peer: the same sheets fitted the same way, each line stroked on its own, texts through
// cairo's own text call in the same font.
std::size_t cairoPages() {
  std::size_t bytes = 0;
  const double width = 420 / 25.4 * 72, height = 297 / 25.4 * 72;
  cairo_surface_t* surface = cairo_pdf_surface_create_for_stream(countBytes, &bytes, width, height);
  cairo_t* cr = cairo_create(surface);
  const double margin = 10 / 25.4 * 72;
  const double scale = std::min(width - 2 * margin, height - 2 * margin) / kDrawingSide;
  const double left = (width - kDrawingSide * scale) / 2,
               bottom = (height + kDrawingSide * scale) / 2;
  cairo_select_font_face(cr, "NanumGothic", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  cairo_set_font_size(cr, 20 * scale);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_line_width(cr, 0.75);
  for (const Sheet& sheet : sheets()) {
    for (const auto& line : sheet.lines) {
      cairo_move_to(cr, left + line.a.x * scale, bottom - line.a.y * scale);
      cairo_line_to(cr, left + line.b.x * scale, bottom - line.b.y * scale);
      cairo_stroke(cr);
    }
    for (std::size_t i = 0; i < sheet.texts.size(); ++i) {
      cairo_move_to(cr, left + sheet.texts[i].x * scale, bottom - sheet.texts[i].y * scale);
      cairo_show_text(cr, sheetText(i).c_str());
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  return bytes;
}

// Seconds per iteration of ours, black with its index [0] and as a true colour [1].
double printSeconds[2] = {0.0, 0.0};

// Argument: 1 for black as a true colour, 0 for black with its index.
void BM_PrintSheetsIntoOnePdfStream(benchmark::State& state) {
  const bool trueColour = state.range(0) != 0;
  kv::loadPrinterFonts(KV_BENCH_PROGRAM_FOLDER);
  std::vector<std::unique_ptr<kv::Document>> documents;
  for (const Sheet& sheet : sheets())
    documents.push_back(documentOf(sheet, trueColour));
  double oursSeconds = 0, peerSeconds = 0;
  std::size_t ourBytes = 0, peerBytes = 0;
  for (auto _ : state) {
    oursSeconds += secondsOf([&] { ourBytes = ourPages(documents); });
    peerSeconds += secondsOf([&] { peerBytes = cairoPages(); });
  }
  const double iterations = static_cast<double>(state.iterations());
  printSeconds[trueColour ? 1 : 0] = oursSeconds / iterations;
  state.counters["ours_ms_per_page"] = oursSeconds / iterations / kSheets * 1e3;
  state.counters["cairo_ms_per_page"] = peerSeconds / iterations / kSheets * 1e3;
  state.counters["cairo_over_ours"] = peerSeconds / oursSeconds;
  state.counters["ours_MiB"] = static_cast<double>(ourBytes) / (1 << 20);
  state.counters["cairo_MiB"] = static_cast<double>(peerBytes) / (1 << 20);
  if (trueColour && printSeconds[0] > 0.0)
    state.counters["true_colour_over_indexed"] = printSeconds[1] / printSeconds[0];
  if (ourBytes == 0) state.SkipWithError("our PDF stream failed");
}
BENCHMARK(BM_PrintSheetsIntoOnePdfStream)
    ->ArgName("true_colour")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(3);

// LibreCAD prints DXF twins of the first sheets, one file per sheet.
void BM_LibreCadDxf2PdfPerSheet(benchmark::State& state) {
  if (!kv::bench::libreCadInstalled()) {
    state.SkipWithError("LibreCAD not installed");
    return;
  }
  kv::loadPrinterFonts(KV_BENCH_PROGRAM_FOLDER);
  kv::test::TempDir dir;
  std::vector<std::unique_ptr<kv::Document>> documents;
  for (std::size_t s = 0; s < kLibreCadSheets; ++s) {
    documents.push_back(documentOf(sheets()[s]));
    std::string error;
    if (!documents.back()->exportDxf(dir.path() / ("sheet" + std::to_string(s) + ".dxf"), &error)) {
      state.SkipWithError(("DXF twin not written: " + error).c_str());
      return;
    }
  }
  double theirs = 0, ours = 0;
  for (auto _ : state) {
    for (std::size_t s = 0; s < kLibreCadSheets; ++s) {
      const std::optional<double> seconds =
          kv::bench::libreCadPrintSeconds(dir.path() / ("sheet" + std::to_string(s) + ".dxf"));
      if (!seconds) {
        state.SkipWithError("LibreCAD did not print");
        return;
      }
      theirs += *seconds;
    }
    ours += secondsOf([&] { ourPages(documents); });
  }
  const double pages = static_cast<double>(state.iterations() * kLibreCadSheets);
  state.counters["librecad_ms_per_page"] = theirs / pages * 1e3;
  state.counters["ours_ms_per_page"] = ours / pages * 1e3;
  state.counters["librecad_over_ours"] = theirs / ours;
}
BENCHMARK(BM_LibreCadDxf2PdfPerSheet)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

// 64 whole jobs, one sheet each, spooled to a private cupsd's file queue; the time to hand them
// over.
void BM_SpoolJobsToPrivateCupsd(benchmark::State& state) {
  kv::loadPrinterFonts(KV_BENCH_PROGRAM_FOLDER);
  kv::test::PrivateCupsd cupsd;
  std::string reason;
  if (!cupsd.start(&reason) ||
      !cupsd.addQueue("KalvenorPDF", KV_BENCH_PRINT_FIXTURES "/KalvenorPDF.ppd", &reason)) {
    state.SkipWithError(reason.c_str());
    return;
  }
  std::vector<std::unique_ptr<kv::Document>> documents;
  for (const Sheet& sheet : sheets())
    documents.push_back(documentOf(sheet));
  double spooled = 0;
  for (auto _ : state) {
    spooled += secondsOf([&] {
      for (const auto& document : documents) {
        std::string error;
        if (kv::printToWindowsPrinter(nullptr, *document, a3Landscape(), "KalvenorPDF", &error)
                .status != 0)
          state.SkipWithError(error.c_str());
      }
    });
  }
  state.counters["spool_ms_per_job"] =
      spooled / static_cast<double>(state.iterations() * kSheets) * 1e3;
}
BENCHMARK(BM_SpoolJobsToPrivateCupsd)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
