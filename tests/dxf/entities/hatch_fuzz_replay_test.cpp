// Replays the HATCH decoder's fuzz seeds and finds through the same checks as the fuzz target.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/dxf/entities/hatch_fuzz_input.h"

namespace kv {
namespace {

TEST(HatchFuzzReplay, EverySeedKeepsTheDecodersPromises) {
  const std::filesystem::path corpus = std::filesystem::path(KV_DXF_TEST_SOURCES) / "corpus/hatch";
  std::size_t replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    // Aborts, and so fails the test, when a promise is broken.
    test::runHatchFuzzInput(bytes.str());
    ++replayed;
  }
  EXPECT_GT(replayed, 0u);
}

}  // namespace
}  // namespace kv
