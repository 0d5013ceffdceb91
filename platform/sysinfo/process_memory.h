// This process's memory counters and open descriptors, for the memory profiling line.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kv::platform {

struct ProcessMemory {
  std::uint64_t privateBytes = 0;         // RssAnon + VmSwap
  std::uint64_t workingSetBytes = 0;      // VmRSS
  std::uint64_t peakWorkingSetBytes = 0;  // VmHWM
  std::uint64_t openDescriptors = 0;
};

// Reads a status file in the form of /proc/<pid>/status and counts a descriptor folder; empty
// when the status file cannot be read or lacks VmRSS, VmHWM or RssAnon.
std::optional<ProcessMemory> readProcessMemory(
    const std::filesystem::path& status = "/proc/self/status",
    const std::filesystem::path& descriptors = "/proc/self/fd");

}  // namespace kv::platform
