// The process's peak resident memory, which benchmarks report beside their throughput.
#pragma once

#include <sys/resource.h>

namespace kv::bench {

inline double peakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

}  // namespace kv::bench
