// Runs an outside Python peer of a benchmark under Debian's interpreter and reads what it
// measured.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::bench {

struct PeerMeasurement {
  std::uint64_t items = 0;
  double seconds = 0.0;         // per call, interpreter start-up excluded
  std::uint64_t peakBytes = 0;  // the peer's peak resident memory; 0 when it gave none
};

// Runs "/usr/bin/python3 script arguments... result.txt" in a fresh folder under a time limit;
// none when the peer could not run or wrote no result. The result file holds "items N" and
// "seconds S" lines, and may hold a "peak_bytes B" line. files (name, contents) are written into
// that folder first, so the arguments can name them.
std::optional<PeerMeasurement> runPythonPeer(
    const std::string& script, const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& files = {});

}  // namespace kv::bench
