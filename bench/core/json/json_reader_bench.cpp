// Throughput of the bounded JSON reader on a 10 MB document generated from a seed.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <random>
#include <string>

#include "core/json/json_reader.h"
#include "core/json/json_value.h"

namespace {

constexpr std::size_t kDocumentBytes = 10u * 1000u * 1000u;

template <typename T>
std::string number(T value) {
  char digits[32];
  const auto result = std::to_chars(digits, digits + sizeof(digits), value);
  return std::string(digits, result.ptr);
}

struct Document {
  std::string text;
  std::uint64_t values = 0;  // Every value the reader must count.
};

// An array of records shaped like a notice feed or an RPC batch: keys, short and escaped
// strings, UTF-8, integers and fractions, nested arrays and literals.
Document generateDocument(std::uint64_t seed) {
  std::mt19937_64 random(seed);
  Document doc;
  doc.text.push_back('[');
  doc.values = 1;
  for (std::uint64_t record = 0; doc.text.size() < kDocumentBytes; ++record) {
    if (record > 0) doc.text += ",\n";
    std::string& t = doc.text;
    t += "{\"id\":";
    t += number(record);
    t += ",\"title\":\"Layer caf\xC3\xA9 ";
    t += number(random() % 100000);
    t += "\",\"note\":\"line one\\nline \\\"two\\\" \\u00e9\\uD83D\\uDE00\"";
    t += ",\"x\":";
    t += number(static_cast<double>(random() % 2000000) / 1000.0 - 1000.0);
    t += ",\"scale\":1.5e-3,\"visible\":true,\"parent\":null,\"points\":[";
    const int points = 2 + static_cast<int>(random() % 6);
    for (int i = 0; i < points; ++i) {
      t += i > 0 ? ",[" : "[";
      t += number(static_cast<std::int64_t>(random() % 100000) - 50000);
      t += ",";
      t += number(random() % 1000);
      t += ".25]";
    }
    doc.text += "]}";
    // Object, id, title, note, x, scale, visible, parent, points array, and per point an
    // array with two numbers.
    doc.values += 9 + static_cast<std::uint64_t>(points) * 3;
  }
  doc.text += "]";
  return doc;
}

void jsonReader(benchmark::State& state) {
  const Document doc = generateDocument(20261216);
  std::uint64_t counted = 0;
  for (auto _ : state) {
    kv::JsonReader reader{doc.text, doc.text.size(), 32, doc.values, 0, 0};
    kv::JsonValue value;
    if (!reader.parse(value)) {
      state.SkipWithError("generated document did not parse");
      return;
    }
    counted = reader.nodeCount;
    benchmark::DoNotOptimize(value);
  }
  if (counted != doc.values) state.SkipWithError("value count differs from the generator's");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(doc.text.size()));
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(doc.values));
}

BENCHMARK(jsonReader)->Name("JsonReader10MB")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
