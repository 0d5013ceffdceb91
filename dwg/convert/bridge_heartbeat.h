// What the DWG bridge tells while it works: its heartbeat file, read into a snapshot, the
// progress text and fraction of its phase, and the failure-text pieces of its side files.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kv {

struct BridgeHeartbeatSnapshot {
  std::string phase = "startup";  // UTF-8, taken verbatim
  std::uint64_t workingSetBytes = 0;
  std::uint64_t privateBytes = 0;
  std::uint64_t gcHeapBytes = 0;
};

// The bytes up to the next double quote after `"key":"`, with nothing between; none when the
// pattern or its closing quote is missing.
std::optional<std::string> findJsonStringField(std::string_view text, std::string_view key);

// The decimal digits after `"key":` and optional white space, accumulated in 64 bits without an
// overflow check; 0 when absent or not a number.
std::uint64_t findJsonUnsignedField(std::string_view text, std::string_view key);

// The snapshot of a heartbeat file; the defaults when it cannot be read.
BridgeHeartbeatSnapshot readBridgeHeartbeat(const std::filesystem::path& path);

// "; last_phase=..." followed by the non-zero memory figures in GiB, for a failure text.
std::string summarizeBridgeHeartbeat(const std::filesystem::path& path);

// The progress text of a phase name, the name itself when it is not known.
std::string bridgePhaseText(std::string_view phase);

// The progress fraction of a phase after elapsedSeconds: the phase value, raised by a floor
// that climbs from 0.025 to 0.145 over ten minutes, at most 0.315.
double bridgePhaseProgress(std::string_view phase, double elapsedSeconds);

// The progress text of a heartbeat: the phase text, the whole seconds, the working set in GiB
// when known and the attempt's label when it has one, joined by " \u00b7 ".
std::string bridgeProgressText(const BridgeHeartbeatSnapshot& snapshot, double elapsedSeconds,
                               std::string_view label);

// The first line of an error log (before the first CR or LF), cut to at most 600 bytes without
// splitting a UTF-8 character; none when the file cannot be read or is empty.
std::optional<std::string> readErrorLogFirstLine(const std::filesystem::path& path);

}  // namespace kv
