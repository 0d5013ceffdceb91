// Parsing speed and peak memory of the DXF section parser on a generated 200 MB drawing of lines,
// polylines and texts. `dxf_parse_bench --write-dxf=PATH` only writes the drawing, so that
// ezdxf_compare.py can load the very same file for a ratio.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <string_view>

#include "dxf/dxf_section_parser.h"
#include "dxf/parsed_dxf.h"

namespace {

constexpr std::uint64_t kTargetBytes = 200ull << 20;
constexpr std::uint64_t kSeed = 0x6b616c76656e6f72ull;
constexpr int kLayerCount = 16;

struct Generated {
  std::uint64_t bytes = 0;
  std::uint64_t entities = 0;  // runs the parser must find
};

class DxfWriter {
 public:
  explicit DxfWriter(std::ofstream& out) : out_(out) {}

  void pair(int code, std::string_view value) {
    char buffer[16];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, code).ptr;
    chunk_.append(buffer, end);
    chunk_ += '\n';
    chunk_ += value;
    chunk_ += '\n';
    if (chunk_.size() > (1u << 20)) flush();
  }

  void number(int code, double value) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    pair(code, std::string_view(buffer, static_cast<std::size_t>(end - buffer)));
  }

  void flush() {
    bytes_ += chunk_.size();
    out_.write(chunk_.data(), static_cast<std::streamsize>(chunk_.size()));
    chunk_.clear();
  }

  std::uint64_t bytes() const { return bytes_ + chunk_.size(); }

 private:
  std::ofstream& out_;
  std::string chunk_;
  std::uint64_t bytes_ = 0;
};

Generated writeDrawing(const std::filesystem::path& path) {
  std::ofstream out(path, std::ios::binary);
  DxfWriter w(out);
  std::mt19937_64 random(kSeed);
  std::uniform_real_distribution<double> coordinate(-10000.0, 10000.0);
  std::uniform_int_distribution<int> pick(0, 99);
  const auto round3 = [](double v) {
    return static_cast<double>(static_cast<long long>(v * 1000)) / 1000;
  };

  w.pair(0, "SECTION");
  w.pair(2, "HEADER");
  w.pair(9, "$ACADVER");
  w.pair(1, "AC1009");
  w.pair(9, "$INSUNITS");
  w.pair(70, "4");
  w.pair(0, "ENDSEC");
  w.pair(0, "SECTION");
  w.pair(2, "TABLES");
  w.pair(0, "TABLE");
  w.pair(2, "LAYER");
  w.pair(70, std::to_string(kLayerCount));
  for (int i = 0; i < kLayerCount; ++i) {
    w.pair(0, "LAYER");
    w.pair(2, "LAYER_" + std::to_string(i));
    w.pair(70, "0");
    w.pair(62, std::to_string(i % 255 + 1));
    w.pair(6, "CONTINUOUS");
  }
  w.pair(0, "ENDTAB");
  w.pair(0, "ENDSEC");
  w.pair(0, "SECTION");
  w.pair(2, "ENTITIES");
  Generated generated;
  while (w.bytes() < kTargetBytes) {
    const std::string layer = "LAYER_" + std::to_string(pick(random) % kLayerCount);
    const int kind = pick(random);
    if (kind < 60) {
      w.pair(0, "LINE");
      w.pair(8, layer);
      w.number(10, round3(coordinate(random)));
      w.number(20, round3(coordinate(random)));
      w.number(30, 0.0);
      w.number(11, round3(coordinate(random)));
      w.number(21, round3(coordinate(random)));
      w.number(31, 0.0);
    } else if (kind < 85) {
      w.pair(0, "POLYLINE");
      w.pair(8, layer);
      w.pair(66, "1");
      w.pair(70, "0");
      const int vertices = 3 + pick(random) % 8;
      for (int v = 0; v < vertices; ++v) {
        w.pair(0, "VERTEX");
        w.pair(8, layer);
        w.number(10, round3(coordinate(random)));
        w.number(20, round3(coordinate(random)));
        w.number(30, 0.0);
      }
      w.pair(0, "SEQEND");
      w.pair(8, layer);
    } else {
      w.pair(0, "TEXT");
      w.pair(8, layer);
      w.number(10, round3(coordinate(random)));
      w.number(20, round3(coordinate(random)));
      w.number(30, 0.0);
      w.number(40, 2.5);
      w.pair(1, "Room " + std::to_string(pick(random) * 100 + pick(random)));
    }
    ++generated.entities;
  }
  w.pair(0, "ENDSEC");
  w.pair(0, "EOF");
  w.flush();
  generated.bytes = w.bytes();
  return generated;
}

std::uint64_t peakResidentBytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_maxrss) * 1024;  // kilobytes on Linux
}

class GeneratedDrawing {
 public:
  GeneratedDrawing() {
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/kalvenor-bench-XXXXXX";
    if (!mkdtemp(pattern.data())) std::abort();
    folder_ = pattern;
    path_ = folder_ / "generated.dxf";
    info_ = writeDrawing(path_);
  }
  ~GeneratedDrawing() {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
  }
  const std::filesystem::path& path() const { return path_; }
  const Generated& info() const { return info_; }

 private:
  std::filesystem::path folder_;
  std::filesystem::path path_;
  Generated info_;
};

void BM_ParseGeneratedDxf(benchmark::State& state) {
  static const GeneratedDrawing drawing;
  const std::uint64_t before = peakResidentBytes();
  for (auto _ : state) {
    kv::ParsedDxf parsed;
    std::string error;
    if (!kv::parseDxfSections(drawing.path(), parsed, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
    if (parsed.propertyDb.classes.size() != drawing.info().entities) {
      state.SkipWithError("wrong run count");
      return;
    }
    benchmark::DoNotOptimize(parsed);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * drawing.info().bytes));
  const double peak = static_cast<double>(peakResidentBytes());
  state.counters["file_MB"] = static_cast<double>(drawing.info().bytes) / (1 << 20);
  state.counters["peak_rss_MB"] = peak / (1 << 20);
  state.counters["peak_rss_per_file_byte"] = peak / static_cast<double>(drawing.info().bytes);
  state.counters["rss_before_MB"] = static_cast<double>(before) / (1 << 20);
  state.counters["runs"] = static_cast<double>(drawing.info().entities);
}
BENCHMARK(BM_ParseGeneratedDxf)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

int main(int argc, char** argv) {
  constexpr std::string_view kWriteFlag = "--write-dxf=";
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg.starts_with(kWriteFlag)) {
      const Generated generated =
          writeDrawing(std::filesystem::path(arg.substr(kWriteFlag.size())));
      std::printf("wrote %llu bytes, %llu entities\n",
                  static_cast<unsigned long long>(generated.bytes),
                  static_cast<unsigned long long>(generated.entities));
      return 0;
    }
  }
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
