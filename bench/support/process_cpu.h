// The CPU time of the whole process, every thread of it: Google Benchmark's CPU column counts
// only the thread that runs the benchmark, which misses what a painter's workers spend.
#pragma once

#include <time.h>

#include <benchmark/benchmark.h>

namespace kv::bench {

inline double processCpuSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Adds up the process's CPU time over the stretches it is told of.
class ProcessCpuMeter {
 public:
  void start() { startedAt_ = processCpuSeconds(); }
  void stop() { seconds_ += processCpuSeconds() - startedAt_; }

  // Milliseconds of process CPU per iteration, as the counter "process_cpu_ms".
  void report(benchmark::State& state) const {
    if (state.iterations() > 0)
      state.counters["process_cpu_ms"] = seconds_ / static_cast<double>(state.iterations()) * 1e3;
  }

 private:
  double startedAt_ = 0.0;
  double seconds_ = 0.0;
};

}  // namespace kv::bench
