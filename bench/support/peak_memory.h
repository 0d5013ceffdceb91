// Each benchmark's own peak resident memory and the process's page faults, which benchmarks
// report beside their throughput, and how fast the machine hands out fresh memory.
#pragma once

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>

#include "platform/sysinfo/process_memory.h"

namespace kv::bench {

// Starts a fresh peak: Linux sets the process's VmHWM back to its current resident size when
// "5" is written to clear_refs. False where the kernel refuses.
inline bool resetPeakResident() {
  std::ofstream clearRefs("/proc/self/clear_refs");
  clearRefs << '5';
  clearRefs.flush();
  return static_cast<bool>(clearRefs);
}

// Page faults of the process so far: each is a page touched for the first time (or read back).
inline std::uint64_t pageFaultCount() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<std::uint64_t>(usage.ru_minflt + usage.ru_majflt);
}

// The memory that many page faults bring in, in MiB.
inline double pageFaultMiB(std::uint64_t faults) {
  return static_cast<double>(faults * static_cast<std::uint64_t>(sysconf(_SC_PAGESIZE))) /
         (1 << 20);
}

// Seconds per MiB of first touches of a new buffer: how fast this machine hands out fresh
// memory, which bounds any program that builds large data (virtual machines can be slow at it).
inline double freshMemorySecondsPerMiB() {
  constexpr std::size_t kProbeBytes = std::size_t{256} << 20;
  const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
  std::unique_ptr<char[]> buffer(new char[kProbeBytes]);
  const auto start = std::chrono::steady_clock::now();
  for (std::size_t i = 0; i < kProbeBytes; i += page)
    static_cast<volatile char*>(buffer.get())[i] = 1;
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  return seconds / static_cast<double>(kProbeBytes >> 20);
}

// The peak resident memory since the last reset (VmHWM), in MiB; 0 when it cannot be read.
inline double peakResidentSinceResetMiB() {
  const auto memory = platform::readProcessMemory();
  return memory ? static_cast<double>(memory->peakWorkingSetBytes) / (1 << 20) : 0.0;
}

// One benchmark's own peak, whatever the earlier benchmarks of the program held: made at the
// benchmark's start, it hands the memory they freed back to the system and starts the peak
// afresh from what the process still holds (its code and what the earlier ones kept).
class OwnPeak {
 public:
  OwnPeak() {
    malloc_trim(0);
    resetPeakResident();
  }
  double mib() const { return peakResidentSinceResetMiB(); }
};

}  // namespace kv::bench
