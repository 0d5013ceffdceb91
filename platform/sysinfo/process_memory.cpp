/*
 * Reads a few counters from a kernel status file, converts them from kilobytes to bytes, and
 * counts the entries of a descriptor folder. readProcessMemory offers each line to kilobyteField
 * once per key and keeps what parses. The counters decide whether there is a result; trouble with
 * the descriptor folder does not empty it.
 */
#include "platform/sysinfo/process_memory.h"

#include <charconv>
#include <fstream>
#include <string>
#include <string_view>
#include <system_error>

namespace kv::platform {
namespace {

// A kernel status file is a few KB; more is not a status file.
constexpr std::size_t kMaxStatusLines = 512;

// "VmRSS:\t  1234 kB" -> 1234 * 1024.
std::optional<std::uint64_t> kilobyteField(std::string_view line, std::string_view key) {
  // The colon must follow the key at once, so a longer field name that merely begins with it does
  // not match.
  if (!line.starts_with(key) || line.size() <= key.size() || line[key.size()] != ':')
    return std::nullopt;
  std::string_view rest = line.substr(key.size() + 1);
  while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t'))
    rest.remove_prefix(1);
  std::uint64_t kilobytes = 0;
  const auto [end, error] = std::from_chars(rest.data(), rest.data() + rest.size(), kilobytes);
  if (error != std::errc() || std::string_view(end, rest.data() + rest.size()) != " kB")
    return std::nullopt;
  if (kilobytes > UINT64_MAX / 1024) return std::nullopt;
  return kilobytes * 1024;
}

}  // namespace

std::optional<ProcessMemory> readProcessMemory(const std::filesystem::path& status,
                                               const std::filesystem::path& descriptors) {
  std::ifstream in(status);
  if (!in) return std::nullopt;
  std::optional<std::uint64_t> rss, hwm, anon, swap;
  std::string line;
  for (std::size_t n = 0; n < kMaxStatusLines && std::getline(in, line); ++n) {
    if (auto v = kilobyteField(line, "VmRSS")) rss = v;
    if (auto v = kilobyteField(line, "VmHWM")) hwm = v;
    if (auto v = kilobyteField(line, "RssAnon")) anon = v;
    if (auto v = kilobyteField(line, "VmSwap")) swap = v;
  }
  if (!rss || !hwm || !anon) return std::nullopt;
  ProcessMemory memory;
  // A status file without a VmSwap line counts as zero swap, not as a failure.
  memory.privateBytes = *anon + swap.value_or(0);
  memory.workingSetBytes = *rss;
  memory.peakWorkingSetBytes = *hwm;
  std::error_code error;
  // An error, such as a missing folder, ends the loop and keeps the count reached so far.
  for (std::filesystem::directory_iterator it(descriptors, error), end; !error && it != end;
       it.increment(error))
    ++memory.openDescriptors;
  return memory;
}

}  // namespace kv::platform
