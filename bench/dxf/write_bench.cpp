// DXF export speed and peak memory on a generated drawing of 500,000 lines, 100,000 20-vertex
// polylines, 50,000 texts, 1,000 block definitions and 20,000 INSERTs. `dxf_write_bench
// --write-dxf=PATH` only writes the drawing's export, so that ezdxf_write_compare.py can time
// ezdxf saving the very same drawing for a ratio.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "bench/support/peak_memory.h"
#include "document/document.h"

namespace {

// Builds one large document in memory and measures how long its DXF export takes. The document is
// built on the first call to drawing() and then shared, so the timed iterations and the write-only
// mode export the same content. The benchmark exports to a file in the temporary folder, reads its
// size for the throughput figures and removes it after the last iteration. With the write flag,
// main exports once to the given path and ends before any benchmark runs.
constexpr std::uint64_t kLines = 500000;
constexpr std::uint64_t kPolylines = 100000;
constexpr std::uint64_t kPolylineVertices = 20;
constexpr std::uint64_t kTexts = 50000;
constexpr std::uint64_t kDefinitions = 1000;
constexpr std::uint64_t kInserts = 20000;
// 670,000 in all. The 4,000 lines inside the block definitions are stored as well but not counted
// here.
constexpr std::uint64_t kEntities = kLines + kPolylines + kTexts + kInserts;

// Deterministic coordinates spread over a 100 km square.
double coordinate(std::uint64_t i, std::uint64_t salt) {
  return static_cast<double>((i * 7919 + salt * 104729) % 100000) +
         0.125 * static_cast<double>(salt);
}

kv::Document makeDrawing() {
  kv::Document document;
  kv::EntityStyle style;
  for (std::uint64_t i = 0; i < kLines; ++i) {
    kv::Vec2 a{coordinate(i, 1), coordinate(i, 2)};
    kv::Vec2 b{coordinate(i, 3), coordinate(i, 4)};
    document.store.addLine(a, b, style);
  }
  std::vector<kv::PolylineVertex> vertices(kPolylineVertices);
  for (std::uint64_t i = 0; i < kPolylines; ++i) {
    // The one vector is reused, with every vertex overwritten for each polyline. x grows by 1 per
    // vertex while y alternates between 0 and 1 above the start, a zigzag; the value after the
    // point is 0.25 at v = 0, 3, ... 18, seven of the twenty.
    for (std::uint64_t v = 0; v < kPolylineVertices; ++v)
      vertices[v] = {{coordinate(i, 5) + static_cast<double>(v), coordinate(i, 6) + (v % 2)},
                     v % 3 == 0 ? 0.25 : 0.0,
                     0.0,
                     0.0};
    document.store.addPolyline(vertices, i % 2 == 0, style);
  }
  for (std::uint64_t i = 0; i < kTexts; ++i) {
    kv::Vec2 at{coordinate(i, 7), coordinate(i, 8)};
    document.store.addText(at, "Room " + std::to_string(i), 2.5, 0.0, style, "", 0, 0.0, 1.2);
  }
  kv::EntityStyle member = style;
  // Set on a copy, so that only the component lines carry the flag.
  member.flags |= kv::kStyleNotShownAlone;
  std::vector<std::uint32_t> definitions;
  for (std::uint64_t d = 0; d < kDefinitions; ++d) {
    const std::uint32_t id =
        document.blocks.addDefinition("Block_" + std::to_string(d), "", {0, 0});
    // Four upright lines at x = 0 to 3, with a height from 1 to 7 that depends on the definition:
    // d = 9 gives 1 + 2 = 3.
    for (int e = 0; e < 4; ++e) {
      kv::Vec2 a{static_cast<double>(e), 0};
      kv::Vec2 b{static_cast<double>(e), 1 + static_cast<double>(d % 7)};
      document.blocks.addComponent(id, document.store.addLine(a, b, member), "", "");
    }
    definitions.push_back(id);
  }
  for (std::uint64_t i = 0; i < kInserts; ++i) {
    // Whole degrees turned into radians, so the angles repeat every 360 inserts.
    const double angle = static_cast<double>(i % 360) * 0.017453292519943295;
    // The four factors form a pure rotation without scaling; at 90 degrees they are about 0, 1,
    // -1, 0.
    const kv::AffineFunction2D placement{coordinate(i, 9), coordinate(i, 10), std::cos(angle),
                                         std::sin(angle),  -std::sin(angle),  std::cos(angle)};
    // Going round the definitions gives each of them 20 instances.
    document.blocks.addInstance(definitions[i % kDefinitions], placement, 0, 0, "");
  }
  return document;
}

const kv::Document& drawing() {
  static const kv::Document document = makeDrawing();
  return document;
}

void BM_ExportDxf(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  // The first call builds the document here, before the loop, so that building does not count as
  // export time.
  const kv::Document& document = drawing();
  const std::filesystem::path target =
      std::filesystem::temp_directory_path() / "kalvenor-dxf-write-bench.dxf";
  std::uintmax_t bytes = 0;
  for (auto _ : state) {
    std::string error;
    if (!document.exportDxf(target, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    // Must be read before the file is removed below. The last size stands for every iteration in
    // the byte total.
    bytes = std::filesystem::file_size(target);
  }
  std::filesystem::remove(target);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntities));
  state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
  state.counters["peak_rss_MB"] = ownPeak.mib();
  state.counters["entities"] = static_cast<double>(kEntities);
}
BENCHMARK(BM_ExportDxf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kWriteFlag = "--write-dxf=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    // Looked for before the benchmark library sees the arguments, because it would report this
    // flag as unrecognized. The first match decides, and the other arguments are then ignored.
    if (!arg.starts_with(kWriteFlag)) continue;
    std::string error;
    if (!drawing().exportDxf(std::filesystem::path(arg.substr(kWriteFlag.size())), &error)) {
      std::fprintf(stderr, "export failed: %s\n", error.c_str());
      return 1;
    }
    std::printf("wrote %llu entities\n", static_cast<unsigned long long>(kEntities));
    return 0;
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
