// A console reporter that also keeps each benchmark's real time per iteration, so a program can
// print its ratios to an outside peer after the runs.
#pragma once

#include <benchmark/benchmark.h>

#include <map>
#include <string>
#include <vector>

namespace kv::bench {

class RunTimeReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      const double perUnit = run.time_unit == benchmark::kSecond        ? 1.0
                             : run.time_unit == benchmark::kMillisecond ? 1e-3
                             : run.time_unit == benchmark::kMicrosecond ? 1e-6
                                                                        : 1e-9;
      seconds_[run.benchmark_name()] = run.GetAdjustedRealTime() * perUnit;
    }
  }

  // Seconds per iteration of the named run; 0 when it did not run.
  double secondsOf(const std::string& name) const {
    const auto found = seconds_.find(name);
    return found == seconds_.end() ? 0.0 : found->second;
  }

 private:
  std::map<std::string, double> seconds_;
};

// Runs the selected benchmarks through the reporter.
inline void runBenchmarks(int argc, char** argv, RunTimeReporter& reporter) {
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
}

}  // namespace kv::bench
