// Replays the seeds of the reference fuzz targets through their readers in the normal run.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/fuzz/xref_inputs_check.h"

namespace kv {
namespace {

// Binary mode keeps the seed's bytes unchanged on every platform. A file that cannot be opened
// gives an empty vector, not an error.
std::vector<char> readFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Lists one folder level in no fixed order. A missing folder makes the iterator throw, which fails
// the test.
std::vector<std::filesystem::path> seeds(const char* folder) {
  std::vector<std::filesystem::path> paths;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(KV_XREF_CORPUS_DIR) / folder))
    paths.push_back(entry.path());
  return paths;
}

TEST(XrefCorpusReplayTest, ReferenceDatabaseSeeds) {
  const std::vector<std::filesystem::path> paths = seeds("xref_tree_db");
  // Without this check an empty seed folder would let the loop run zero times and the test pass.
  ASSERT_FALSE(paths.empty());
  for (const std::filesystem::path& path : paths) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<char> bytes = readFile(path);
    EXPECT_TRUE(fuzz::xrefTreeDbInputHolds(std::as_bytes(std::span(bytes))));
  }
}

TEST(XrefCorpusReplayTest, PlacementTextSeeds) {
  const std::vector<std::filesystem::path> paths = seeds("xref_placement");
  ASSERT_FALSE(paths.empty());
  for (const std::filesystem::path& path : paths) {
    SCOPED_TRACE(path.filename().string());
    const std::vector<char> bytes = readFile(path);
    // The view takes its length from the vector, so zero bytes inside a seed reach the parser
    // instead of ending the text.
    EXPECT_TRUE(fuzz::xrefPlacementTextHolds(std::string_view(bytes.data(), bytes.size())));
  }
}

}  // namespace
}  // namespace kv
