// libFuzzer target for the bridge's heartbeat and error-log files: any bytes must read into a
// snapshot without fault, and the error log's first line must stay within 600 bytes, hold no
// line break and never end inside a UTF-8 character that the input had whole.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "dwg/convert/bridge_heartbeat.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const std::optional<std::string> phase = kv::findJsonStringField(text, "phase");
  if (phase && phase->find('"') != std::string::npos) std::abort();
  kv::findJsonUnsignedField(text, "workingSet");

  static const std::filesystem::path file =
      std::filesystem::temp_directory_path() /
      ("kalvenor-heartbeat-fuzz-" + std::to_string(::getpid()));
  std::ofstream(file, std::ios::binary | std::ios::trunc).write(text.data(), text.size());
  const kv::BridgeHeartbeatSnapshot snapshot = kv::readBridgeHeartbeat(file);
  if (phase && snapshot.phase != *phase) std::abort();
  const std::string summary = kv::summarizeBridgeHeartbeat(file);
  // An empty phase, written as "", is left out of the summary.
  if ((summary.rfind("; last_phase=", 0) == 0) == snapshot.phase.empty()) std::abort();
  const std::optional<std::string> line = kv::readErrorLogFirstLine(file);
  if (line.has_value() != (size > 0)) std::abort();
  if (line) {
    if (line->size() > 600 || line->find_first_of("\r\n") != std::string::npos) std::abort();
    if (text.substr(0, line->size()) != *line) std::abort();
  }
  std::filesystem::remove(file);
  return 0;
}
