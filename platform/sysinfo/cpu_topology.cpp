// Reading cache sizes and NUMA nodes out of sysfs.
#include "platform/sysinfo/cpu_topology.h"

#include <charconv>
#include <fstream>
#include <limits>
#include <string>
#include <string_view>
#include <system_error>

namespace kv::platform {
namespace {

// A sysfs attribute is one short line; anything longer is not what we asked for.
constexpr std::size_t kMaxAttributeBytes = 64;

// Gives nothing when the file cannot be opened, but an empty string when it opens and holds no
// text; the parsers then reject that.
std::optional<std::string> readAttribute(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string text(kMaxAttributeBytes, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(in.gcount()));
  // The kernel ends the line with a newline, which would hide the unit letter from parseCacheSize.
  while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
    text.pop_back();
  return text;
}

// Reads the leading digits and ignores what follows them; text without a leading digit, or a value
// past 64 bits, gives nothing.
std::optional<std::uint64_t> parseDecimal(std::string_view text) {
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end == text.data()) return std::nullopt;
  return value;
}

// Sizes read "32K", "16384K" or "32M"; a plain number is bytes.
std::optional<std::uint64_t> parseCacheSize(std::string_view text) {
  std::uint64_t multiplier = 1;
  if (!text.empty()) {
    switch (text.back()) {
      case 'K':
        multiplier = std::uint64_t{1} << 10;
        break;
      case 'M':
        multiplier = std::uint64_t{1} << 20;
        break;
      case 'G':
        multiplier = std::uint64_t{1} << 30;
        break;
      default:
        break;
    }
    // 32K is cut to 32 here and becomes 32768 bytes below; a lone K leaves empty text, which
    // parseDecimal rejects.
    if (multiplier != 1) text.remove_suffix(1);
  }
  const auto value = parseDecimal(text);
  // Dividing the limit tests for overflow before the multiplication can wrap: with G, counts above
  // 17179869183 are refused.
  if (!value || *value > std::numeric_limits<std::uint64_t>::max() / multiplier)
    return std::nullopt;
  return *value * multiplier;
}

// The number after the prefix when the whole name is prefix + decimal digits.
std::optional<std::uint64_t> numberedName(std::string_view name, std::string_view prefix) {
  if (!name.starts_with(prefix) || name.size() == prefix.size()) return std::nullopt;
  name.remove_prefix(prefix.size());
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(name.data(), name.data() + name.size(), value);
  // cpu12 gives 12, while cpufreq and cpu1x are refused, so the folder scans skip entries that are
  // not plainly numbered.
  if (ec != std::errc() || end != name.data() + name.size()) return std::nullopt;
  return value;
}

}  // namespace

std::uint64_t largestCacheBytes(std::uint32_t level, const std::filesystem::path& cpuRoot) {
  std::uint64_t largest = 0;
  std::error_code ec;
  // When the folder cannot be opened the iterator starts at its end, so the loop is skipped and 0
  // comes back.
  for (const auto& cpu : std::filesystem::directory_iterator(cpuRoot, ec)) {
    if (!numberedName(cpu.path().filename().native(), "cpu")) continue;
    std::error_code cacheEc;
    for (const auto& index : std::filesystem::directory_iterator(cpu.path() / "cache", cacheEc)) {
      if (!numberedName(index.path().filename().native(), "index")) continue;
      const auto levelText = readAttribute(index.path() / "level");
      const auto sizeText = readAttribute(index.path() / "size");
      if (!levelText || !sizeText) continue;
      const auto cacheLevel = parseDecimal(*levelText);
      const auto size = parseCacheSize(*sizeText);
      // A cache shared by several processors is met once under each of them; taking the maximum
      // rather than a sum makes the repeats harmless.
      if (cacheLevel && size && *cacheLevel == level && *size > largest) largest = *size;
    }
  }
  return largest;
}

// Node numbers may have gaps: node0 and node8 give 8, which is not a count of nodes.
std::optional<std::uint32_t> highestNumaNodeNumber(const std::filesystem::path& nodeRoot) {
  std::optional<std::uint32_t> highest;
  std::error_code ec;
  for (const auto& node : std::filesystem::directory_iterator(nodeRoot, ec)) {
    const auto number = numberedName(node.path().filename().native(), "node");
    // Larger numbers are skipped before the cast, which would wrap 4294967296 to 0.
    if (!number || *number > std::numeric_limits<std::uint32_t>::max()) continue;
    if (!highest || *number > *highest) highest = static_cast<std::uint32_t>(*number);
  }
  return highest;
}

}  // namespace kv::platform
