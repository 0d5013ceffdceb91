// Runs the ezdxf peer of the hatch and linetype benchmarks and reads what it measured.
#pragma once

#include "bench/support/python_peer.h"

namespace kv::bench {

// Runs "/usr/bin/python3 ezdxf_peer.py arguments... result.txt" (see runPythonPeer).
inline std::optional<PeerMeasurement> runEzdxfPeer(
    const std::vector<std::string>& arguments,
    const std::vector<std::pair<std::string, std::string>>& files = {}) {
  return runPythonPeer(KV_BENCH_TEXT_SOURCES "/ezdxf_peer.py", arguments, files);
}

}  // namespace kv::bench
