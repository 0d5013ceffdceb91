// An outside Python peer run through the restricted launcher with a time limit.
#include "bench/support/python_peer.h"

#include <stdlib.h>

#include <charconv>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/process/restricted_process.h"

namespace kv::bench {
namespace {

// Pure-Python peers take seconds on the benchmarks' inputs; this is far beyond.
constexpr std::chrono::seconds kPeerTimeLimit{600};

}  // namespace

std::optional<PeerMeasurement> runPythonPeer(
    const std::string& script, const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& files) {
  std::string pattern = (std::filesystem::temp_directory_path() / "kv-python-peer-XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  const std::filesystem::path folder(pattern);
  for (const auto& [name, contents] : files)
    std::ofstream(folder / name, std::ios::binary) << contents;
  // The peer runs in the folder, so file names in the arguments are relative to it.
  std::vector<std::string> argv{"/usr/bin/python3", script};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  argv.push_back("result.txt");

  std::optional<PeerMeasurement> measured;
  platform::RestrictedProcess process;
  if (platform::launchRestrictedProcess(process, argv, folder) &&
      process.wait(kPeerTimeLimit) == 0) {
    std::ifstream result(folder / "result.txt");
    std::string key;
    std::string value;
    PeerMeasurement m;
    int seen = 0;
    while (result >> key >> value) {
      const char* end = value.data() + value.size();
      if (key == "items" && std::from_chars(value.data(), end, m.items).ec == std::errc()) ++seen;
      if (key == "seconds" && std::from_chars(value.data(), end, m.seconds).ec == std::errc())
        ++seen;
      if (key == "peak_bytes") std::from_chars(value.data(), end, m.peakBytes);
    }
    if (seen == 2) measured = m;
  }
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return measured;
}

}  // namespace kv::bench
