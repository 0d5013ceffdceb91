// What the DWG benchmarks share: Node.js scripts of the source tree run through the restricted
// launcher under a time limit, and the bridge's peak resident memory read from its trace. The
// including target defines KV_NODE_EXECUTABLE and KV_SOURCE_DIR.
#pragma once

#include <charconv>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/process/restricted_process.h"
#include "tests/support/file_bytes.h"

namespace kv::bench {

// Runs "node <source tree>/script arguments..." in folder; true when it exited with 0 in time.
inline bool runNodeScript(const std::string& script, const std::vector<std::string>& arguments,
                          const std::filesystem::path& folder, std::chrono::minutes limit) {
  std::vector<std::string> argv{KV_NODE_EXECUTABLE, std::string(KV_SOURCE_DIR "/") + script};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  platform::RestrictedProcess process;
  return platform::launchRestrictedProcess(process, argv, folder) && process.wait(limit) == 0;
}

// The peak resident bytes the bridge wrote into the last line of its trace; 0 when none.
inline double bridgeTracePeakBytes(const std::filesystem::path& trace) {
  const std::string text = kv::test::readFileBytes(trace);
  const std::string key = "\"peakRssBytes\":";
  const auto at = text.rfind(key);
  double value = 0.0;
  if (at != std::string::npos)
    std::from_chars(text.data() + at + key.size(), text.data() + text.size(), value);
  return value;
}

}  // namespace kv::bench
