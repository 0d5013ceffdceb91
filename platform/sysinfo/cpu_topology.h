// Processor cache and NUMA node facts read from sysfs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace kv::platform {

// The largest cache of the given level among all processors (cpu*/cache/index*/level and size
// under cpuRoot); 0 when the system reports none or cannot be asked.
std::uint64_t largestCacheBytes(std::uint32_t level,
                                const std::filesystem::path& cpuRoot = "/sys/devices/system/cpu");

// The highest NUMA node number (the largest N of a node<N> folder under nodeRoot); empty when the
// system reports no node.
std::optional<std::uint32_t> highestNumaNodeNumber(
    const std::filesystem::path& nodeRoot = "/sys/devices/system/node");

}  // namespace kv::platform
