// Cache and NUMA facts read from a hand-made sysfs tree.
#include "platform/sysinfo/cpu_topology.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/file_bytes.h"
#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

// Creates the missing parents first, because each cache file sits several folders deep in a tree
// that starts empty.
void writeCreatingFolders(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  test::writeFileBytes(path, text);
}

// Writes level and size with a trailing newline, as sysfs does, so the reader has to cope with it.
void addCache(const std::filesystem::path& cpuRoot, const std::string& cpu, int index, int level,
              const std::string& size) {
  const auto folder = cpuRoot / cpu / "cache" / ("index" + std::to_string(index));
  writeCreatingFolders(folder / "level", std::to_string(level) + "\n");
  writeCreatingFolders(folder / "size", size + "\n");
}

TEST(LargestCacheBytes, TakesTheLargestCacheOfTheLevel) {
  test::TempDir dir;
  const auto cpuRoot = dir / "cpu";
  addCache(cpuRoot, "cpu0", 0, 1, "32K");
  addCache(cpuRoot, "cpu0", 2, 2, "1024K");
  addCache(cpuRoot, "cpu0", 3, 3, "16384K");
  addCache(cpuRoot, "cpu8", 3, 3, "32M");
  addCache(cpuRoot, "cpufreq", 3, 3, "64M");  // not a processor folder
  addCache(cpuRoot, "cpu9", 3, 3, "garbage");
  // The 32M of cpu8 beats the 16384K of cpu0, so every processor is searched and the K and M
  // suffixes are scaled before comparing. The unreadable size of cpu9 is passed over without
  // spoiling the result.
  EXPECT_EQ(largestCacheBytes(3, cpuRoot), 32u << 20);
  EXPECT_EQ(largestCacheBytes(2, cpuRoot), 1024u << 10);
  EXPECT_EQ(largestCacheBytes(4, cpuRoot), 0u);
  EXPECT_EQ(largestCacheBytes(3, dir / "missing"), 0u);
}

TEST(HighestNumaNodeNumber, TakesTheLargestNodeFolder) {
  test::TempDir dir;
  // An absent folder gives no value rather than 0, since 0 is a valid node number.
  EXPECT_EQ(highestNumaNodeNumber(dir / "node"), std::nullopt);
  for (const char* name : {"node0", "node3", "nodeX", "node", "possible"})
    std::filesystem::create_directories(dir / "node" / name);
  // The result is the highest number, not a count: node0 and node3 give 3, although only two nodes
  // exist.
  EXPECT_EQ(highestNumaNodeNumber(dir / "node"), 3u);
}

}  // namespace
}  // namespace kv::platform
