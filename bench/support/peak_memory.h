// The process's peak resident memory, which benchmarks report beside their throughput.
#pragma once

#include <sys/resource.h>

#include <fstream>

#include "platform/sysinfo/process_memory.h"

namespace kv::bench {

inline double peakResidentMiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_maxrss) / 1024.0;  // ru_maxrss is in KiB
}

// Starts a fresh peak: Linux sets the process's VmHWM back to its current resident size when
// "5" is written to clear_refs. False where the kernel refuses.
inline bool resetPeakResident() {
  std::ofstream clearRefs("/proc/self/clear_refs");
  clearRefs << '5';
  clearRefs.flush();
  return static_cast<bool>(clearRefs);
}

// The peak resident memory since the last reset (VmHWM), in MiB; 0 when it cannot be read.
inline double peakResidentSinceResetMiB() {
  const auto memory = platform::readProcessMemory();
  return memory ? static_cast<double>(memory->peakWorkingSetBytes) / (1 << 20) : 0.0;
}

}  // namespace kv::bench
