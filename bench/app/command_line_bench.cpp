// One typed line through the main window on drawings of 10,000 and 1,000,000 lines: submitted
// on the command line, executed by the runtime, its reply applied and its undo checkpoint
// recorded. Reported: milliseconds per line and the process's peak memory. No outside program
// can be driven through the same steps, so there is no peer to compare with.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "app/app_window.h"
#include "bench/support/peak_memory.h"
#include "core/store/entity_style.h"
#include "document_io/session/revision_journal.h"
#include "platform/ui/virtual_keys.h"
#include "tests/support/recording_window_host.h"

namespace {

void fill(kv::Document& document, std::size_t lines) {
  for (std::size_t i = 0; i < lines; ++i) {
    const double y = static_cast<double>(i);
    kv::Vec2 a{0.0, y};
    kv::Vec2 b{100.0, y};
    document.store.addLine(a, b, kv::EntityStyle{});
  }
}

void pressEnter(kv::ui::AppWindow& window) {
  kv::platform::ui::WindowMessage enter;
  enter.id = kv::platform::ui::kWmKeyDown;
  enter.wParam = kv::platform::ui::kVkReturn;
  window.handleCommandLineMessage(enter);
}

void BM_SubmitLineAndCheckpoint(benchmark::State& state) {
  const kv::bench::OwnPeak ownPeak;
  const auto entities = static_cast<std::size_t>(state.range(0));
  kv::test::RecordingWindowHost host;
  kv::ui::AppWindow window(host);
  if (!window.create()) {
    state.SkipWithError("the window could not be created");
    return;
  }
  fill(window.document, entities);
  window.journalCommand("filled");
  std::uint64_t step = 0;
  for (auto _ : state) {
    // A new segment each time, so that every line changes the drawing.
    const std::string y = std::to_string(-1.0 - static_cast<double>(step++));
    host.commandLine = "LINE 0," + y + " 10," + y;
    pressEnter(window);
    state.PauseTiming();
    if (window.runtime.activeName != "LINE" || !window.statusText.starts_with("LINE created")) {
      state.SkipWithError(("the line was not drawn: " + window.statusText).c_str());
      return;
    }
    window.runtime.cancel();
    state.ResumeTiming();
  }
  const kv::RevisionJournal* journal = window.sessions.journalOf(window.sessions.findTab()->id);
  state.counters["checkpoints"] = static_cast<double>(journal->entries().size());
  state.counters["entities"] = static_cast<double>(window.document.store.entityIdsOfKind(1).size());
  state.counters["peak_MiB"] = ownPeak.mib();
}

BENCHMARK(BM_SubmitLineAndCheckpoint)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
