// Throughput of the canonical JSON writer on a 10 MB tree, beside nlohmann-json's dump of the
// same document in the same run.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>

#include <nlohmann/json.hpp>

#include "bench/support/run_time_reporter.h"
#include "core/json/json_reader.h"
#include "core/json/json_value.h"
#include "mcp/json_writer.h"

namespace {

// Builds one pseudo-random JSON document, parses it once with each library and times how fast each
// tree is written back to text. Both benchmarks take their tree from the same lazily built pair,
// so either can run alone and neither times the parsing. The writer benchmark also checks its
// output after the timed loop, by reading it back and writing it again. Once the benchmarks have
// run, main takes both times from the reporter and prints the rates and their ratio.
constexpr std::size_t kDocumentBytes = 10u * 1000u * 1000u;

// std::to_chars ignores the locale and gives a double the shortest text that reads back to the
// same value. That is at most 24 characters, and a 64-bit integer needs at most 20, so 32 bytes
// hold either.
template <typename T>
std::string number(T value) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value);
  return std::string(digits, result.ptr);
}

// Replies shaped like the server's: tool results with layer rows, entity bounds, escaped
// strings, UTF-8 and integer ids.
std::string generateText(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  std::string t = "[";
  // The size is tested only before a record starts, so the text runs past the target by up to one
  // record.
  for (std::uint64_t record = 0; t.size() < kDocumentBytes; ++record) {
    if (record > 0) t += ",";
    t += "{\"id\":" + number(record) + ",\"name\":\"Layer caf\xC3\xA9 " +
         number(random() % 100000) + "\",\"note\":\"tab\\there \\\"quoted\\\"\\u0001\"";
    // Dividing by 1000 gives short decimals (1234567 becomes 1234.567), while dividing by 7 gives
    // long fractions that exercise the writer's full double precision.
    t += ",\"bounds\":{\"min_x\":" + number(static_cast<double>(random() % 2000000) / 1000.0) +
         ",\"min_y\":" + number(-static_cast<double>(random() % 1000) / 7.0) +
         ",\"max_x\":1.5e-3,\"max_y\":" + number(random() % 100000) + "}";
    t += ",\"on\":true,\"locked\":false,\"parent\":null,\"ids\":[";
    // Gives 2 to 7 ids per record.
    const int ids = 2 + static_cast<int>(random() % 6);
    for (int i = 0; i < ids; ++i)
      t += (i > 0 ? "," : "") + number(random() % 1000000);
    t += "]}";
  }
  return t + "]";
}

struct Trees {
  kv::JsonValue ours;
  nlohmann::json theirs;
};

const Trees& trees() {
  // A function-local static is built on the first call only. Callers fetch it before their timed
  // loop so that the build is not measured.
  static const Trees built = [] {
    const std::string text = generateText(20261217);
    Trees t;
    kv::JsonReader reader{text, text.size(), 32, 10'000'000, 0, 0};
    if (!reader.parse(t.ours)) std::abort();
    t.theirs = nlohmann::json::parse(text);
    return t;
  }();
  return built;
}

void writeJsonValue(benchmark::State& state) {
  const kv::JsonValue& tree = trees().ours;
  std::size_t bytes = 0;
  for (auto _ : state) {
    // A fresh string each round keeps the cost of growing the buffer in the measured time.
    std::string text;
    kv::writeJsonValue(tree, text);
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  // The text must read back to the same tree.
  std::string text;
  kv::writeJsonValue(tree, text);
  kv::JsonReader reader{text, text.size(), 32, 10'000'000, 0, 0};
  kv::JsonValue read;
  std::string again;
  if (!reader.parse(read)) state.SkipWithError("written text does not read back");
  kv::writeJsonValue(read, again);
  // Comparing texts rather than trees catches any value whose written form shifts after being
  // read.
  if (again != text) state.SkipWithError("written text changes on a second round");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(writeJsonValue)->Unit(benchmark::kMillisecond);

void nlohmannDump(benchmark::State& state) {
  const nlohmann::json& tree = trees().theirs;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = tree.dump();
    bytes = text.size();
    benchmark::DoNotOptimize(text);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(nlohmannDump)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  kv::bench::RunTimeReporter reporter;
  kv::bench::runBenchmarks(argc, argv, reporter);
  const double ours = reporter.secondsOf("writeJsonValue");
  const double theirs = reporter.secondsOf("nlohmannDump");
  // The ratio divides times, so a value above 1 means our writer took less time: 0.02 s against
  // 0.05 s prints 2.50x.
  if (ours > 0.0 && theirs > 0.0) {
    std::string text;
    kv::writeJsonValue(trees().ours, text);
    const double megabytes = static_cast<double>(text.size()) / 1e6;
    std::printf("writer: %.1f MB/s; nlohmann-json dump %.1f MB/s: %.2fx\n", megabytes / ours,
                static_cast<double>(trees().theirs.dump().size()) / 1e6 / theirs, theirs / ours);
  }
  return 0;
}
