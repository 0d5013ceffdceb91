// Replays the decode fuzz target's seeds and finds through the very same target.
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

// Feeds each file in the folder named by KV_DXF_DECODE_CORPUS to the fuzz entry as an ordinary
// test, with the file name in the trace of a failure.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace kv {
namespace {

TEST(DxfDecodeCorpus, EverySeedDecodesWithinTheTargetsRules) {
  std::size_t replayed = 0;
  for (const auto& entry : std::filesystem::directory_iterator(KV_DXF_DECODE_CORPUS)) {
    SCOPED_TRACE(entry.path().filename().string());
    std::ifstream in(entry.path(), std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(
        LLVMFuzzerTestOneInput(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()),
        0);
    ++replayed;
  }
  // An empty folder would get through the loop without testing anything, so at least one file must
  // have been replayed.
  EXPECT_GT(replayed, 0u);
}

}  // namespace
}  // namespace kv
