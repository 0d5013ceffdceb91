/*
 * Reports how many processors the caller may run on and how much memory the machine has. The
 * processor count prefers the scheduler's affinity mask over the hardware count, and the memory
 * figures are parsed line by line from a meminfo file.
 */
#include "platform/sysinfo/host_facts.h"

#include <sched.h>

#include <algorithm>
#include <charconv>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <thread>

namespace kv::platform {
namespace {

// "Name:   12345 kB" -> bytes; empty for any other shape or an overflowing value.
std::optional<std::uint64_t> meminfoBytes(std::string_view line, std::string_view name) {
  // The colon test keeps a longer field name that merely starts with name from matching.
  if (line.substr(0, name.size()) != name || line.size() <= name.size() || line[name.size()] != ':')
    return std::nullopt;
  std::string_view rest = line.substr(name.size() + 1);
  while (!rest.empty() && rest.front() == ' ')
    rest.remove_prefix(1);
  std::uint64_t kilobytes = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), kilobytes);
  // What follows the digits must be exactly a space and kB, so MemTotal: 16384 kB gives 16777216.
  if (error != std::errc{} || std::string_view(end, rest.data() + rest.size()) != " kB")
    return std::nullopt;
  if (kilobytes > std::numeric_limits<std::uint64_t>::max() / 1024) return std::nullopt;
  return kilobytes * 1024;
}

}  // namespace

std::uint32_t affinityProcessorCount() {
  cpu_set_t set;
  CPU_ZERO(&set);
  // Pid 0 means the calling thread. The call fails when the kernel's mask does not fit in
  // cpu_set_t; 0 then tells the caller that the count is unknown.
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return 0;
  return static_cast<std::uint32_t>(CPU_COUNT(&set));
}

std::uint32_t usableProcessorCount() {
  if (const std::uint32_t affinity = affinityProcessorCount(); affinity != 0) return affinity;
  // hardware_concurrency may return 0, so the result is held to at least 1.
  return std::max(1u, std::thread::hardware_concurrency());
}

std::optional<PhysicalMemory> readPhysicalMemory(const std::filesystem::path& meminfo) {
  std::ifstream in(meminfo);
  if (!in) return std::nullopt;
  std::optional<std::uint64_t> total;
  std::optional<std::uint64_t> available;
  std::string line;
  // The file is a few dozen short lines; stop early once both are known.
  for (int lines = 0; lines < 4096 && std::getline(in, line) && !(total && available); ++lines) {
    if (!total) total = meminfoBytes(line, "MemTotal");
    if (!available) available = meminfoBytes(line, "MemAvailable");
  }
  if (!total) return std::nullopt;
  // Without a usable MemAvailable line the second value is 0, so 0 can also mean unknown.
  return PhysicalMemory{*total, available.value_or(0)};
}

}  // namespace kv::platform
