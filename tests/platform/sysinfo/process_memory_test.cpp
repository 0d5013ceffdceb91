/*
 * Reads process memory figures from a made-up status file and descriptor folder, then from the
 * running process itself. The made-up input allows exact values, while the live process only
 * allows bounds.
 */
#include "platform/sysinfo/process_memory.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/temp_dir.h"

namespace kv::platform {
namespace {

void write(const std::filesystem::path& path, const char* text) {
  std::ofstream(path) << text;
}

TEST(ReadProcessMemory, PrivateIsAnonymousPlusSwap) {
  test::TempDir temp;
  write(temp / "status",
        "Name:\tkalvenor\nVmHWM:\t  2048 kB\nVmRSS:\t  1024 kB\nRssAnon:\t   512 kB\n"
        "VmSwap:\t   256 kB\n");
  std::filesystem::create_directory(temp / "fd");
  for (const char* name : {"0", "1", "2"})
    write(temp / "fd" / name, "");
  const std::optional<ProcessMemory> memory = readProcessMemory(temp / "status", temp / "fd");
  ASSERT_TRUE(memory.has_value());
  // RssAnon 512 kB plus VmSwap 256 kB gives 768 kB. VmRSS is not part of the sum.
  EXPECT_EQ(memory->privateBytes, 768u * 1024);
  EXPECT_EQ(memory->workingSetBytes, 1024u * 1024);
  EXPECT_EQ(memory->peakWorkingSetBytes, 2048u * 1024);
  // The count is the number of entries in the fd folder, here the three empty files.
  EXPECT_EQ(memory->openDescriptors, 3u);
}

TEST(ReadProcessMemory, MissingOrMalformedFieldsGiveNothing) {
  test::TempDir temp;
  const char* const broken[] = {
      "VmHWM:\t 1 kB\nVmRSS:\t 1 kB\n",                   // no RssAnon
      "VmHWM:\t 1 kB\nVmRSS:\t x kB\nRssAnon:\t 1 kB\n",  // not a number
      "VmHWM:\t 1 MB\nVmRSS:\t 1 kB\nRssAnon:\t 1 kB\n",  // wrong unit
      "VmHWM:\t 99999999999999999999 kB\nVmRSS:\t 1 kB\nRssAnon:\t 1 kB\n",
  };
  // Each text replaces the previous one in the same status file, and one bad or absent field is
  // enough to lose the whole result.
  for (const char* text : broken) {
    write(temp / "status", text);
    EXPECT_FALSE(readProcessMemory(temp / "status", temp / "none").has_value()) << text;
  }
  EXPECT_FALSE(readProcessMemory(temp / "missing").has_value());
}

TEST(ReadProcessMemory, ThisProcess) {
  const std::optional<ProcessMemory> memory = readProcessMemory();
  ASSERT_TRUE(memory.has_value());
  EXPECT_GT(memory->workingSetBytes, 0u);
  EXPECT_GE(memory->peakWorkingSetBytes, memory->workingSetBytes);
  // Counts on standard input, output and error being open.
  EXPECT_GE(memory->openDescriptors, 3u);
}

}  // namespace
}  // namespace kv::platform
