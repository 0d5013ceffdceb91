// The processors this process may run on and the machine's physical memory.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kv::platform {

// Processors in this process's affinity mask; 0 when the system cannot be asked.
std::uint32_t affinityProcessorCount();

// The processors this process may run on: the affinity mask's, else the machine's; at least 1.
// A pinned or limited process given the machine's count would start threads that only take
// turns on its few processors.
std::uint32_t usableProcessorCount();

struct PhysicalMemory {
  std::uint64_t totalBytes = 0;
  std::uint64_t availableBytes = 0;  // 0 when the kernel does not report it
};

// MemTotal and MemAvailable of a meminfo file; empty when the file cannot be read or lacks
// MemTotal.
std::optional<PhysicalMemory> readPhysicalMemory(
    const std::filesystem::path& meminfo = "/proc/meminfo");

}  // namespace kv::platform
