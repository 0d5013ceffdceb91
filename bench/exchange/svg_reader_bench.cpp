// The SVG reader's front on a generated 30 MB drawing of nested groups, <use> references, arcs
// and cubics: expand the uses, tokenize the expanded text and flatten every path, in MB/s of the
// file with the process's peak memory. The peer is rsvg-convert reading the same file and
// rendering it at 16 x 16 pixels (so its time also includes a small render), run through the
// restricted launcher; its wall time, peak memory and the time ratio are printed beside ours.
// rsvg-convert 2.54 refuses "-o /dev/null" (not a regular file), so the 16 x 16 PNG goes to the
// bench's private folder instead.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <system_error>

#include "bench/exchange/rsvg_peer.h"
#include "bench/support/peak_memory.h"
#include "exchange/svg/svg_path_data.h"
#include "exchange/svg/svg_tokenizer.h"
#include "exchange/svg/svg_use_expansion.h"

namespace {

constexpr std::size_t kTargetBytes = 30u << 20;

// rsvg-convert refuses files whose uses instantiate more than 500000 elements, so most blocks
// place one petal and every eighth the three-petal cluster.

std::string generateSvg() {
  std::string svg =
      "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"2000\" "
      "height=\"2000\" viewBox=\"0 0 2000 2000\">\n<defs>\n"
      "<symbol id=\"petal\"><path d=\"M0 0 C10 -20 30 -20 40 0 A20 20 0 0 1 0 0 Z\"/></symbol>\n"
      "<g id=\"cluster\"><use href=\"#petal\"/><use href=\"#petal\" transform=\"rotate(60)\"/>"
      "<use href=\"#petal\" transform=\"rotate(120)\"/></g>\n</defs>\n";
  svg.reserve(kTargetBytes + 4096);
  for (std::size_t block = 0; svg.size() < kTargetBytes; ++block) {
    const std::size_t x = block % 400 * 5;
    const std::size_t y = block / 400 % 400 * 5;
    svg += "<g transform=\"translate(" + std::to_string(x) + " " + std::to_string(y) +
           ")\"><g stroke=\"black\" fill=\"none\"><path d=\"M0 0 c 5 10 15 10 20 0 s 15 -10 20 "
           "0 a 10 6 30 0 1 20 0 q 5 8 10 0 t 10 0 A30 30 0 1 0 " +
           std::to_string(block % 97) + " 7\"/><use href=\"" +
           std::string(block % 8 == 0 ? "#cluster" : "#petal") + "\" x=\"3\" y=\"4\"/></g></g>\n";
  }
  return svg + "</svg>\n";
}

const std::string& generatedSvg() {
  static const std::string svg = generateSvg();
  return svg;
}

// The file the peer reads, written once into a private folder removed at exit.
struct GeneratedFile {
  GeneratedFile() {
    std::string pattern = (std::filesystem::temp_directory_path() / "kv-svg-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return;
    folder = pattern;
    path = folder / "generated.svg";
    std::ofstream(path, std::ios::binary) << generatedSvg();
  }
  ~GeneratedFile() {
    std::error_code ignored;
    if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
  }
  std::filesystem::path folder;
  std::filesystem::path path;
};

double oursSeconds = 0.0;

void BM_ExpandTokenizeFlatten(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  const std::string& svg = generatedSvg();
  std::uint64_t points = 0;
  std::uint64_t uses = 0;
  for (auto _ : state) {
    const auto started = std::chrono::steady_clock::now();
    kv::SvgImportReport report;
    const std::string expanded = kv::expandSvgUses(svg, report);
    kv::SvgTokenizer tokenizer(expanded);
    points = 0;
    for (kv::SvgToken token = tokenizer.next(); token.kind != kv::SvgTokenKind::End;
         token = tokenizer.next()) {
      if (token.kind != kv::SvgTokenKind::StartTag || token.name != "path") continue;
      for (const kv::SvgSubpath& subpath : kv::parseSvgPathData(token.attributes.at("d")))
        points += subpath.points.size();
    }
    uses = report.expandedUses;
    oursSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * svg.size()));
  state.counters["file_MB"] = static_cast<double>(svg.size()) / (1 << 20);
  state.counters["peak_rss_MB"] = ownPeak.mib();
  state.counters["points"] = static_cast<double>(points);
  state.counters["expanded_uses"] = static_cast<double>(uses);
}
BENCHMARK(BM_ExpandTokenizeFlatten)->Unit(benchmark::kMillisecond)->Iterations(3);

// rsvg-convert --width=16 --height=16 -o small.png: parses the whole file and renders it small.
void BM_RsvgConvertPeerAlsoRenders(benchmark::State& state) {
  static const GeneratedFile file;
  if (file.path.empty()) {
    state.SkipWithError("cannot write the generated SVG");
    return;
  }
  double seconds = 0.0;
  for (auto _ : state) {
    const std::optional<double> run = kv::bench::timeRsvgConvert(file.path, file.folder);
    if (!run) {
      state.SkipWithError("rsvg-convert did not run (is librsvg2-bin installed?)");
      return;
    }
    seconds = *run;
    state.SetIterationTime(seconds);
  }
  // The largest resident size of any child reaped so far: the peer is the only big one.
  rusage children{};
  getrusage(RUSAGE_CHILDREN, &children);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * generatedSvg().size()));
  state.counters["peer_peak_rss_MB"] = static_cast<double>(children.ru_maxrss) / 1024.0;
  state.counters["peer_wall_s"] = seconds;
  if (oursSeconds > 0.0) state.counters["peer_over_ours_time"] = seconds / oursSeconds;
}
BENCHMARK(BM_RsvgConvertPeerAlsoRenders)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);

}  // namespace

BENCHMARK_MAIN();
