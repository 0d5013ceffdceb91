// Drawings to PDF against cairo's PDF surface: one A3 page of 1,000,000 lines with plot-style
// widths, dashed and not (cairo spends most of a dashed page on its dashes), each line's colour
// stored with its index or as a true colour of the same index; and a 64-page binder. Reports
// seconds, output bytes and the peak resident memory of each benchmark of ours, then cairo
// drawing the same lines, widths and dashes on the same page size in the same run, and the
// ratio of the two times.
#include <benchmark/benchmark.h>
#include <cairo-pdf.h>
#include <cairo.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "bench/support/peak_memory.h"
#include "core/units/paper_size.h"
#include "document/document.h"
#include "dxf/aci_color.h"
#include "plot/page_setup/plot_setup.h"
#include "plot/pdf_export/pdf_export.h"
#include "plot/pdf_export/pdf_page_content.h"
#include "plot/plot_styles/plot_style_table.h"
#include "tests/support/temp_dir.h"
#include "text/linetypes/builtin_linetypes.h"

namespace {

namespace fs = std::filesystem;

constexpr double kDrawingSide = 10000.0;  // drawing units the lines are spread over
constexpr int kPaperA3 = 3;
// ACI 1..7 get widths 0.13 .. 0.70 mm; every line takes one of them.
constexpr double kWidthsMm[] = {0.13, 0.18, 0.25, 0.35, 0.50, 0.60, 0.70};

struct Line {
  kv::Vec2 a, b;
  std::uint8_t aci = 1;
};

std::vector<Line> seededLines(std::size_t count, unsigned seed) {
  std::mt19937 random(seed);
  std::uniform_real_distribution<double> coordinate(0.0, kDrawingSide);
  std::uniform_int_distribution<int> aci(1, 7);
  std::vector<Line> lines(count);
  for (Line& line : lines) {
    line.a = {coordinate(random), coordinate(random)};
    line.b = {coordinate(random), coordinate(random)};
    line.aci = static_cast<std::uint8_t>(aci(random));
  }
  // The corners fix the extents, so both writers fit the same box.
  lines.front().a = {0, 0};
  lines.back().b = {kDrawingSide, kDrawingSide};
  return lines;
}

// How the lines of a page are drawn: dashed or not, and the colour of each line stored with its
// index or as the true colour of that index, which the plot-style lookup finds again.
struct Variant {
  bool dashed = true;
  bool trueColour = false;
};

void fillDocument(kv::Document& document, const std::vector<Line>& lines, Variant variant) {
  for (int aci = 1; aci <= 7; ++aci) {
    kv::PlotStyleEntry& entry = document.plotStyles.entries[aci];
    entry.lineweightMm = kWidthsMm[aci - 1];
    // Monochrome, as the benchmark's page has always printed: every index plots black.
    entry.useObjectColor = false;
    entry.rgb = 0;
  }
  for (const Line& line : lines) {
    kv::EntityStyle style;
    style.flags = 0;
    style.color = kv::aciToRgb(line.aci);
    style.linetypeCode = variant.dashed ? 1 : 0;  // DASHED or CONTINUOUS
    style.plotColorIndex = variant.trueColour ? 0 : line.aci;
    kv::Vec2 a = line.a, b = line.b;
    document.store.addLine(a, b, style);
  }
}

kv::PlotPageSetup a3Setup() {
  kv::PlotPageSetup setup;
  setup.paperCode = kPaperA3;
  return setup;
}

// The same page drawn by cairo: A3 landscape, the drawing fitted and centred inside a 10 mm
// margin, each line with its plot width and, when dashed, the DASHED pattern at the page scale.
void cairoPages(const fs::path& target, const std::vector<std::vector<Line>>& pages, bool dashed) {
  const kv::PaperSizeMm sheet = kv::paperSizeMm(kPaperA3);
  const double width = sheet.height * kv::kPdfPointsPerMm;
  const double height = sheet.width * kv::kPdfPointsPerMm;
  cairo_surface_t* surface = cairo_pdf_surface_create(target.c_str(), width, height);
  cairo_t* cr = cairo_create(surface);
  const double printableW = sheet.height - 20.0, printableH = sheet.width - 20.0;
  const double s = std::min(printableW, printableH) / kDrawingSide;
  const double ox = (printableW - s * kDrawingSide) * 0.5 + 10.0;
  const double oy = (printableH - s * kDrawingSide) * 0.5 + 10.0;
  const kv::LinetypeDefinition* dashPattern = kv::linetypeByCode(1);
  std::vector<double> dashes;
  for (const double element : dashPattern->pattern)
    dashes.push_back(std::fabs(element) * s * kv::kPdfPointsPerMm);
  cairo_set_line_cap(cr, CAIRO_LINE_CAP_ROUND);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgb(cr, 0, 0, 0);
  if (dashed) cairo_set_dash(cr, dashes.data(), static_cast<int>(dashes.size()), 0);
  for (const std::vector<Line>& lines : pages) {
    for (const Line& line : lines) {
      const auto x = [&](double v) { return (v * s + ox) * kv::kPdfPointsPerMm; };
      const auto y = [&](double v) { return height - (v * s + oy) * kv::kPdfPointsPerMm; };
      cairo_set_line_width(cr, kWidthsMm[line.aci - 1] * kv::kPdfPointsPerMm);
      cairo_move_to(cr, x(line.a.x), y(line.a.y));
      cairo_line_to(cr, x(line.b.x), y(line.b.y));
      cairo_stroke(cr);
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

double secondsOf(const std::function<void()>& run) {
  const auto start = std::chrono::steady_clock::now();
  run();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds of cairo drawing the million-line page, dashed [1] or not [0], measured once a run.
double cairoPageSeconds[2] = {0.0, 0.0};
// Seconds of ours on that page, by dashes and colour: [dashed][true colour].
double ourPageSeconds[2][2] = {{0.0, 0.0}, {0.0, 0.0}};

// Ours in the timed loop, then cairo as many times over the same lines unless this run measured
// them already (cairoSeconds is then set); the figures side by side, oursSeconds set to ours.
void compareWithCairo(benchmark::State& state,
                      const std::function<bool(const fs::path&, std::string*)>& ours,
                      const std::vector<std::vector<Line>>& pages, bool dashed,
                      double& cairoSeconds, double& oursSeconds) {
  kv::test::TempDir dir;
  const kv::bench::OwnPeak peak;
  double total = 0.0;
  for (auto _ : state) {
    std::string error;
    total += secondsOf([&] {
      if (!ours(dir / "ours.pdf", &error)) state.SkipWithError(error.c_str());
    });
  }
  state.counters["peak_rss_MiB"] = peak.mib();  // before cairo runs
  const double iterations = static_cast<double>(state.iterations());
  oursSeconds = total / iterations;
  if (cairoSeconds == 0.0) {
    double peer = 0.0;
    for (benchmark::IterationCount i = 0; i < state.iterations(); ++i)
      peer += secondsOf([&] { cairoPages(dir / "cairo.pdf", pages, dashed); });
    cairoSeconds = peer / iterations;
    state.counters["cairo_MiB"] = static_cast<double>(fs::file_size(dir / "cairo.pdf")) / (1 << 20);
  }
  state.counters["ours_s"] = oursSeconds;
  state.counters["ours_MiB"] = static_cast<double>(fs::file_size(dir / "ours.pdf")) / (1 << 20);
  state.counters["cairo_s"] = cairoSeconds;
  state.counters["cairo_over_ours"] = cairoSeconds / oursSeconds;
}

// Arguments: 1 for dashed lines, 1 for true colours.
void BM_PageOfMillionLines(benchmark::State& state) {
  const Variant variant{state.range(0) != 0, state.range(1) != 0};
  const std::vector<std::vector<Line>> pages{seededLines(1'000'000, 1)};
  kv::Document document;
  fillDocument(document, pages[0], variant);
  const kv::PlotPageSetup setup = a3Setup();
  double& ours = ourPageSeconds[variant.dashed][variant.trueColour];
  compareWithCairo(
      state,
      [&](const fs::path& target, std::string* error) {
        return kv::exportDocumentPdf(document, setup, target, error);
      },
      pages, variant.dashed, cairoPageSeconds[variant.dashed], ours);
  const double indexed = ourPageSeconds[variant.dashed][0];
  if (variant.trueColour && indexed > 0.0)
    state.counters["true_colour_over_indexed"] = ours / indexed;
}
BENCHMARK(BM_PageOfMillionLines)
    ->ArgNames({"dashed", "true_colour"})
    ->Args({1, 0})
    ->Args({1, 1})
    ->Args({0, 0})
    ->Args({0, 1})
    ->Unit(benchmark::kSecond)
    ->UseRealTime()
    ->Iterations(1);

void BM_Binder64Pages(benchmark::State& state) {
  constexpr std::size_t kLinesPerPage = 5'000;
  double cairoSeconds = 0.0;
  double oursSeconds = 0.0;
  std::vector<std::vector<Line>> pages;
  for (unsigned p = 0; p < kv::kMaxPdfBinderDrawings; ++p)
    pages.push_back(seededLines(kLinesPerPage, p + 11));
  const kv::PlotPageSetup setup = a3Setup();
  const kv::PdfBinderLoader loader = [&](std::uint64_t index, kv::Document& document,
                                         std::string*) {
    fillDocument(document, pages[index], Variant{});
    return true;
  };
  compareWithCairo(
      state,
      [&](const fs::path& target, std::string* error) {
        return kv::exportPdfBinder(pages.size(), setup, target, loader, error);
      },
      pages, true, cairoSeconds, oursSeconds);
}
BENCHMARK(BM_Binder64Pages)->Unit(benchmark::kSecond)->UseRealTime()->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
