// SVG import and export of whole drawings, and the artwork interchange read.
// - Import: a generated 30 MB file of 200,000 styled lines into a drawing, in MB/s and
//   entities/s with the process's peak memory, beside rsvg-convert reading the same file and
//   rendering it at 16 x 16 pixels (its time includes that small render).
// - Export: 1,000,000 lines and 100,000 polylines written as SVG in a true colour (no colour
//   index) and, to show what the true colour costs, in the same colour with its index; beside
//   cairo's SVG surface drawing the same lines and polylines into a file of the same size.
// - A 2,000,000-point KVART001 file read into a drawing.
#include <benchmark/benchmark.h>
#include <cairo-svg.h>
#include <cairo.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "bench/exchange/rsvg_peer.h"
#include "bench/support/peak_memory.h"
#include "core/store/entity_records.h"
#include "core/store/entity_style.h"
#include "document/document.h"
#include "dxf/aci_color.h"
#include "exchange/artwork/artwork_interchange.h"
#include "exchange/svg/svg_export.h"
#include "exchange/svg/svg_import.h"

namespace {

namespace fs = std::filesystem;

// A private folder for the generated files, removed at exit.
struct BenchFolder {
  BenchFolder() {
    std::string pattern = (fs::temp_directory_path() / "kv-svg-exchange-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~BenchFolder() {
    std::error_code ignored;
    if (!path.empty()) fs::remove_all(path, ignored);
  }
  fs::path path;
};

const BenchFolder& folder() {
  static const BenchFolder instance;
  return instance;
}

// 200,000 lines (the import's entity budget) padded with style attributes to 30 MB.
const fs::path& importFile() {
  static const fs::path path = [] {
    const fs::path file = folder().path / "lines.svg";
    std::string svg =
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000mm\" height=\"2000mm\" "
        "viewBox=\"0 0 2000 2000\">\n";
    const std::string padding(55, ' ');
    for (int i = 0; i < 200000; ++i) {
      const int x = i % 1000 * 2;
      const int y = i / 1000 * 10;
      svg += "<line x1=\"" + std::to_string(x) + "\" y1=\"" + std::to_string(y) + "\" x2=\"" +
             std::to_string(x + 1) + ".5\" y2=\"" + std::to_string(y + 7) +
             ".25\" stroke=\"#1F7A3C\" fill=\"none\" opacity=\"0.9\"" + padding + "/>\n";
    }
    std::ofstream(file, std::ios::binary) << svg << "</svg>\n";
    return file;
  }();
  return path;
}

double importSeconds = 0.0;

void BM_SvgImport30MB(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  const fs::path& file = importFile();
  const double megabytes = static_cast<double>(fs::file_size(file)) / (1 << 20);
  std::uint64_t entities = 0;
  for (auto _ : state) {
    kv::Document document;
    kv::SvgImportReport report;
    std::string error;
    const auto started = std::chrono::steady_clock::now();
    if (!kv::importSvgFile(document, file, &report, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    importSeconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    entities = report.entities;
  }
  state.counters["file_MB"] = megabytes;
  state.counters["MB_per_s"] = megabytes / importSeconds;
  state.counters["entities_per_s"] = static_cast<double>(entities) / importSeconds;
  state.counters["peak_rss_MB"] = ownPeak.mib();
}
BENCHMARK(BM_SvgImport30MB)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_RsvgConvertPeerAlsoRenders(benchmark::State& state) {
  const fs::path& file = importFile();
  double seconds = 0.0;
  for (auto _ : state) {
    const std::optional<double> run = kv::bench::timeRsvgConvert(file, folder().path);
    if (!run) {
      state.SkipWithError("rsvg-convert did not run (is librsvg2-bin installed?)");
      return;
    }
    seconds = *run;
    state.SetIterationTime(seconds);
  }
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  state.counters["peer_peak_rss_MB"] = static_cast<double>(children.ru_maxrss) / 1024.0;
  if (importSeconds > 0.0) state.counters["peer_over_ours_time"] = seconds / importSeconds;
}
BENCHMARK(BM_RsvgConvertPeerAlsoRenders)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

constexpr int kExportLines = 1000000;
constexpr int kExportPolylines = 100000;

kv::Vec2 lineStart(int i) {
  return {static_cast<double>(i % 1000) * 2.0, i / 1000 * 3.0};
}
std::vector<kv::Vec2> polylinePoints(int i) {
  const double x = static_cast<double>(i % 300) * 7.0;
  const double y = 3000.0 + i / 300 * 7.0;
  return {{x, y}, {x + 3, y + 1}, {x + 4, y + 4}, {x + 1, y + 5}};
}

// Mean seconds of our export, indexed [0] and in a true colour [1].
double exportSeconds[2] = {0.0, 0.0};
// Tall enough for every line and polyline, with y turned down as SVG has it.
constexpr double kCairoHeight = 5400.0;
constexpr std::uint32_t kExportColour = 0x1F7A3C;

// Argument: 1 for the true colour, 0 for the same colour with its index.
void BM_SvgExportLinesAndPolylines(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  const bool trueColour = state.range(0) != 0;
  kv::Document document;
  kv::EntityStyle style;
  style.color = kExportColour;
  style.flags = kv::kStyleLinetypeByLayer;
  style.plotColorIndex = trueColour ? 0 : kv::nearestAci(kExportColour);
  for (int i = 0; i < kExportLines; ++i) {
    kv::Vec2 a = lineStart(i);
    kv::Vec2 b{a.x + 1.5, a.y + 2.25};
    document.store.addLine(a, b, style);
  }
  for (int i = 0; i < kExportPolylines; ++i)
    document.store.addPath(polylinePoints(i), i % 2 == 0, kv::EntityKind::kPolyline, style);
  const fs::path target = folder().path / "export.svg";
  // One export first, untimed, so that neither variant pays the process's first touches of
  // fresh memory.
  std::string error;
  if (!kv::exportSvgFile(document, target, 257, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  double seconds = 0.0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    if (!kv::exportSvgFile(document, target, 257, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  exportSeconds[trueColour ? 1 : 0] = seconds / static_cast<double>(state.iterations());
  state.counters["output_MB"] = static_cast<double>(fs::file_size(target)) / (1 << 20);
  state.counters["peak_rss_MB"] = ownPeak.mib();
  if (trueColour && exportSeconds[0] > 0.0)
    state.counters["true_colour_over_indexed_time"] = exportSeconds[1] / exportSeconds[0];
}
BENCHMARK(BM_SvgExportLinesAndPolylines)
    ->ArgName("true_colour")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(2);

void BM_CairoSvgSurfacePeer(benchmark::State& state) {
  const fs::path target = folder().path / "cairo.svg";
  double seconds = 0.0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    cairo_surface_t* surface = cairo_svg_surface_create(target.c_str(), 2100, kCairoHeight);
    cairo_svg_surface_set_document_unit(surface, CAIRO_SVG_UNIT_MM);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0x1F / 255.0, 0x7A / 255.0, 0x3C / 255.0);
    for (int i = 0; i < kExportLines; ++i) {
      const kv::Vec2 a = lineStart(i);
      cairo_move_to(cr, a.x, kCairoHeight - a.y);
      cairo_line_to(cr, a.x + 1.5, kCairoHeight - (a.y + 2.25));
      cairo_stroke(cr);
    }
    for (int i = 0; i < kExportPolylines; ++i) {
      const std::vector<kv::Vec2> points = polylinePoints(i);
      cairo_move_to(cr, points[0].x, kCairoHeight - points[0].y);
      for (std::size_t k = 1; k < points.size(); ++k)
        cairo_line_to(cr, points[k].x, kCairoHeight - points[k].y);
      if (i % 2 == 0) cairo_close_path(cr);
      cairo_stroke(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
    const double run =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    state.SetIterationTime(run);
    seconds += run;
  }
  state.counters["output_MB"] = static_cast<double>(fs::file_size(target)) / (1 << 20);
  // Against our true-colour export.
  if (exportSeconds[1] > 0.0)
    state.counters["peer_over_ours_time"] =
        seconds / static_cast<double>(state.iterations()) / exportSeconds[1];
}
BENCHMARK(BM_CairoSvgSurfacePeer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

// 2,000 regions of 1,000 points each: the file-wide point budget of the format.
const fs::path& artworkFile() {
  static const fs::path path = [] {
    const fs::path file = folder().path / "art.bin";
    std::string bytes = "KVART001";
    const auto u32 = [&](std::uint32_t v) {
      for (int s = 0; s < 32; s += 8)
        bytes.push_back(static_cast<char>((v >> s) & 0xFF));
    };
    const auto real = [&](double v) {
      const auto bits = std::bit_cast<std::uint64_t>(v);
      for (int s = 0; s < 64; s += 8)
        bytes.push_back(static_cast<char>((bits >> s) & 0xFF));
    };
    u32(2000);
    u32(0);
    for (int r = 0; r < 2000; ++r) {
      bytes.push_back(2);
      u32(0x336699);
      u32(6);
      bytes += "Page " + std::to_string(r / 1000 + 1);
      bytes.push_back(0);
      u32(1);
      bytes.push_back(1);
      u32(1000);
      for (int p = 0; p < 1000; ++p) {
        const double angle = p * 6.283185307179586 / 1000;
        real(r % 50 * 30.0 + 10.0 * std::cos(angle));
        real(r / 50 * 30.0 + 10.0 * std::sin(angle));
      }
    }
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
  }();
  return path;
}

void BM_ArtworkRead2MPoints(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  const fs::path& file = artworkFile();
  for (auto _ : state) {
    kv::Document document;
    kv::ArtworkImportReport report;
    std::string error;
    if (!kv::readArtworkInterchange(document, file, &report, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * fs::file_size(file)));
  state.counters["points_per_s"] = benchmark::Counter(
      2000000.0 * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["peak_rss_MB"] = ownPeak.mib();
}
BENCHMARK(BM_ArtworkRead2MPoints)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
