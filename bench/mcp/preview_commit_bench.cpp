// A preview plus commit of set_current_layer on a drawing of 100,000 lines: two checkpoints of
// the live drawing, the copy the command runs on, and the journal entry.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "document/document.h"
#include "document_io/session/document_session_manager.h"
#include "mcp/command_bridge.h"
#include "mcp/tool_service.h"

namespace {

// Fills a document with lines once, then times rounds that each preview and commit one command
// through the tool service. The session manager works on that document and must be initialized
// before the bridge and service are used. Commits accumulate in the same live document, which is
// checked after the loop.
constexpr int kEntities = 100'000;

void previewAndCommit(benchmark::State& state) {
  kv::Document document;
  for (int i = 0; i < kEntities; ++i) {
    // Lays the lines out in rows of 1000: i = 12345 starts at (345, 12).
    kv::Vec2 a{static_cast<double>(i % 1000), static_cast<double>(i / 1000)};
    kv::Vec2 b{a.x + 0.5, a.y + 0.5};
    document.store.addLine(a, b, kv::EntityStyle{});
  }
  kv::DocumentSessionManager sessions(document, 96);
  std::string error;
  if (!sessions.initialize("bench", "", kv::TabView{}, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  kv::McpCommandBridge bridge(document, sessions);
  kv::McpToolService service(bridge);
  std::uint64_t layer = 0;
  for (auto _ : state) {
    std::vector<kv::McpCommandInput> inputs(2);
    inputs[0].text = "NEW";
    // The counter gives every round a layer name not used before: L1, L2 and so on.
    inputs[1].text = "L" + std::to_string(++layer);
    const kv::McpPreviewSummary summary =
        service.createPreview("set_current_layer", inputs, &error);
    if (!summary.ok || !service.commitPreview(summary.previewId, &error)) {
      state.SkipWithError(error.c_str());
      return;
    }
  }
  // The entity count must be unchanged, and there must be one layer record per commit plus one
  // more: 20 rounds leave 21 records.
  if (document.store.entityIndex.size() != kEntities ||
      document.layers.records().size() != layer + 1) {
    state.SkipWithError("commits did not land");
  }
}
BENCHMARK(previewAndCommit)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
