// Runs the ezdxf peers of the text benchmarks (hatches, linetypes, SHX text) and reads what they
// measured.
#pragma once

#include <benchmark/benchmark.h>

#include "bench/support/python_peer.h"

namespace kv::bench {

// Runs "/usr/bin/python3 <script of bench/text> arguments... result.txt" (see runPythonPeer).
inline std::optional<PeerMeasurement> runEzdxfPeer(
    const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& files = {},
    const std::string& script = "ezdxf_peer.py") {
  return runPythonPeer(std::string(KV_BENCH_TEXT_SOURCES "/") + script, arguments, files);
}

// One manual-time iteration of a peer benchmark: runs the peer and reports its time to state;
// none, with the benchmark skipped with an error, when the peer could not run.
inline std::optional<PeerMeasurement> timePeerIteration(
    benchmark::State& state, const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& files = {},
    const std::string& script = "ezdxf_peer.py") {
  std::optional<PeerMeasurement> measured = runEzdxfPeer(arguments, files, script);
  if (!measured) {
    state.SkipWithError("ezdxf peer did not run (is python3-ezdxf installed?)");
    return measured;
  }
  state.SetIterationTime(measured->seconds);
  return measured;
}

}  // namespace kv::bench
