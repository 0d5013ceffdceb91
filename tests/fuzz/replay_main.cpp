// Replays the inputs kept beside a fuzz target through its entry point, so the normal build checks
// every seed and every past finding again without libFuzzer. One program serves every target:
// `kv_fuzz_replay <target> <corpus folder>`.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/fuzz/replay_registry.h"

namespace kv::fuzz {
namespace {

std::map<std::string, FuzzEntry, std::less<>>& entries() {
  static std::map<std::string, FuzzEntry, std::less<>> registered;
  return registered;
}

std::vector<std::filesystem::path> inputsIn(const std::filesystem::path& folder) {
  std::vector<std::filesystem::path> inputs;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (entry.is_regular_file()) inputs.push_back(entry.path());
  }
  std::sort(inputs.begin(), inputs.end());
  return inputs;
}

}  // namespace

ReplayEntry::ReplayEntry(std::string_view target, FuzzEntry entry) {
  entries().emplace(std::string(target), entry);
}

}  // namespace kv::fuzz

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <target> <corpus folder>\n", argv[0]);
    return 2;
  }
  const auto& entries = kv::fuzz::entries();
  const auto found = entries.find(std::string_view(argv[1]));
  if (found == entries.end()) {
    std::fprintf(stderr, "no fuzz target named %s\n", argv[1]);
    return 2;
  }
  const std::vector<std::filesystem::path> inputs = kv::fuzz::inputsIn(argv[2]);
  if (inputs.empty()) {
    std::fprintf(stderr, "no inputs in %s\n", argv[2]);
    return 1;
  }
  for (const auto& path : inputs) {
    std::ifstream in(path, std::ios::binary);
    const std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                          std::istreambuf_iterator<char>());
    found->second(bytes.data(), bytes.size());
  }
  std::printf("replayed %zu inputs through %s\n", inputs.size(), argv[1]);
  return 0;
}
