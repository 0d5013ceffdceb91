// Round trips per second through the worker client, and evaluation steps per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>

#include "lisp/lisp_worker_client.h"
#include "lisp/worker/lisp_evaluator.h"

namespace {

void BM_ClientRoundTrip(benchmark::State& state) {
  kv::LispWorkerClient client;
  std::string error;
  if (!client.start(KV_LISP_WORKER_PATH, &error)) {
    state.SkipWithError(error.c_str());
    return;
  }
  for (auto _ : state) {
    const kv::LispEvalResult result =
        client.evaluate(kv::LispWorkerKind::Evaluate, "(+ 1 2)", 0, 0, &error);
    if (result.evalStatus != kv::kLispEvalOk || result.value.numberOr(0) != 3.0) {
      state.SkipWithError("wrong result");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations());
  client.stop();
}
// Wall time: the worker does its part in another process.
BENCHMARK(BM_ClientRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

// A counting loop whose bound comes from a seed; the run is close to 200,000 steps.
void BM_EvaluatorSteps(benchmark::State& state) {
  std::mt19937_64 random(20261216);
  // Each iteration costs 10 steps: WHILE's test (3), SETQ (1), (+ I 1) (3), (* I 2) (3).
  const std::uint64_t loops = 19990 + random() % 10;
  const std::string source =
      "(SETQ I 0) (WHILE (< I " + std::to_string(loops) + ") (SETQ I (+ I 1)) (* I 2))";
  std::uint64_t steps = 0;
  for (auto _ : state) {
    kv::LispEvaluator evaluator;
    const kv::LispEvalResult result = evaluator.runSession(source, {}, nullptr);
    if (result.evalStatus != kv::kLispEvalOk ||
        result.value.numberOr(0) != static_cast<double>(2 * loops)) {
      state.SkipWithError("wrong result");
      return;
    }
    steps += result.steps;
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(steps));
  state.counters["steps_per_run"] =
      benchmark::Counter(static_cast<double>(steps) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_EvaluatorSteps)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
