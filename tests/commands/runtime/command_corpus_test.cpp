// Replays the fuzz corpus of the command index file and of typed lines.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/commands/command_input_checks.h"

namespace kv {
namespace {

// The check takes the whole text of one file and returns an empty string when it holds, otherwise
// the text to report.
template <typename Check>
void replayCorpus(const char* folder, Check check) {
  const std::filesystem::path corpus = std::filesystem::path(KV_COMMANDS_CORPUS_DIR) / folder;
  std::size_t files = 0;
  for (const std::filesystem::directory_entry& entry :
       std::filesystem::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().string());
    // Binary mode hands the bytes over as they are, with no line-end translation.
    std::ifstream file(entry.path(), std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
    EXPECT_EQ(check(text), "");
    ++files;
  }
  // Without this count, an empty folder would pass with nothing checked.
  EXPECT_GT(files, 0u);
}

TEST(CommandCorpus, IndexFilesKeepTheReaderPromises) {
  replayCorpus("command_index_csv", test::checkCommandIndexText);
}

TEST(CommandCorpus, TypedLinesKeepTheRuntimeConsistent) {
  replayCorpus("command_line", test::checkTypedLines);
}

}  // namespace
}  // namespace kv
