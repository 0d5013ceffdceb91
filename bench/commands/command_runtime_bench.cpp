// The command line's per-keystroke work: suggestions for every prefix a user types (asked on
// every repaint), word resolution, and typed lines answered in place through execute.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "commands/runtime/command_index.h"
#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace {

// Words as typed, one prefix per keystroke of 1 to 8 characters.
std::vector<std::string> keystrokePrefixes() {
  const char* words[] = {"LINE",   "circle",  "LAYERMETA", "HATCHEDIT",
                         "CIRLCE", "zoomext", "print",     "qqqqqqqq"};
  std::vector<std::string> prefixes;
  for (const std::string word : words) {
    // Prefixes stop at 8 characters, so LAYERMETA and HATCHEDIT give 8 each and are never typed to
    // their end, while LINE gives 4. The eight words make 52 prefixes in all.
    for (std::size_t length = 1; length <= std::min<std::size_t>(8, word.size()); ++length) {
      prefixes.push_back(word.substr(0, length));
    }
  }
  return prefixes;
}

void BM_SuggestPerKeystroke(benchmark::State& state) {
  const std::vector<std::string> prefixes = keystrokePrefixes();
  // Called before the timed loop so that any set-up done on first use is not counted as keystroke
  // work.
  kv::CommandIndex::instance();
  std::int64_t checksum = 0;
  for (auto _ : state) {
    for (const std::string& prefix : prefixes) {
      const std::vector<kv::CommandSuggestion> best = kv::CommandIndex::suggest(prefix, 5);
      // An empty answer adds nothing, since front() on an empty vector is undefined. The sum also
      // keeps each result in use, and a total of zero fails the run below.
      checksum += best.empty() ? 0 : best.front().score;
    }
  }
  if (checksum == 0) state.SkipWithError("no suggestion scored");
  // An item is one prefix, so the reported rate is keystrokes per second and not passes over the
  // list.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(prefixes.size()));
  state.counters["keystrokes"] = static_cast<double>(prefixes.size());
}
BENCHMARK(BM_SuggestPerKeystroke);

void BM_Resolve(benchmark::State& state) {
  const std::vector<std::string> words = {"l",    "circ", "lin",    "linet",  "print",
                                          "LINE", "zzz",  "layerm", "-layer", "co"};
  kv::CommandIndex::instance();
  // Adds up the matches of each word over all passes. A word without a match is allowed; only a
  // run in which none matched is an error.
  std::size_t resolved = 0;
  for (auto _ : state) {
    for (const std::string& word : words)
      resolved += kv::CommandIndex::resolve(word).size();
  }
  if (resolved == 0) state.SkipWithError("nothing resolved");
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(words.size()));
}
BENCHMARK(BM_Resolve);

void BM_LayerMetaLines(benchmark::State& state) {
  // One document and runtime serve all the lines, so their construction is not timed. The runtime
  // is declared second and is therefore destroyed before the document it was given.
  kv::Document document;
  kv::CommandRuntime runtime(document);
  constexpr int kLines = 100000;
  for (auto _ : state) {
    // Starts again at zero in each iteration, so the check below covers that iteration's 100,000
    // lines alone.
    std::size_t payloadBytes = 0;
    for (int i = 0; i < kLines; ++i)
      payloadBytes += runtime.execute("LAYERMETA").payload.size();
    if (payloadBytes == 0) state.SkipWithError("no LAYERMETA payload");
    benchmark::DoNotOptimize(payloadBytes);
  }
  state.SetItemsProcessed(state.iterations() * kLines);
}
BENCHMARK(BM_LayerMetaLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
