// Runs the ezdxf peer of the hatch and linetype benchmarks and reads what it measured.
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace kv::bench {

struct PeerMeasurement {
  std::uint64_t items = 0;
  double seconds = 0.0;  // per call, interpreter start-up excluded
};

// Runs "/usr/bin/python3 script arguments... result.txt" (a script of bench/text) in a fresh
// folder under a time limit; none when the peer could not run or wrote no result. files (name,
// contents) are written into that folder first, so the arguments can name them.
std::optional<PeerMeasurement> runEzdxfPeer(
    const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& files = {},
    const std::string& script = "ezdxf_peer.py");

// One manual-time iteration of a peer benchmark: runs the peer and reports its time to state;
// none, with the benchmark skipped with an error, when the peer could not run.
std::optional<PeerMeasurement> timePeerIteration(
    benchmark::State& state, const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& files = {},
    const std::string& script = "ezdxf_peer.py");

}  // namespace kv::bench
