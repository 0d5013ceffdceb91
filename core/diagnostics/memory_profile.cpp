/*
 * Builds one line of text from a process memory reading and sends it to the debug output, tagged
 * with the caller's phase. The switch is tested before the counters are read, so a run without
 * profiling pays only for that test.
 */
#include "core/diagnostics/memory_profile.h"

#include <charconv>
#include <cstdlib>

#include "core/diagnostics/diagnostic_switch.h"
#include "platform/log/debug_output.h"

namespace kv {
namespace {

void appendMebibytes(std::string& out, std::uint64_t bytes) {
  char buffer[64];
  const double mebibytes = static_cast<double>(bytes) / 1048576.0;
  // The longest result, from the largest 64-bit count, is 16 characters, so the buffer cannot run
  // out; 1572864 bytes gives "1.5".
  const auto result =
      std::to_chars(buffer, buffer + sizeof buffer, mebibytes, std::chars_format::fixed, 1);
  // to_chars writes no terminating null, so the end comes from result.ptr.
  out.append(buffer, result.ptr);
}

}  // namespace

bool memoryProfilingEnabled() {
  static const bool enabled = diagnosticSwitchEnables(std::getenv("KALVENOR_PROFILE_MEMORY"));
  return enabled;
}

std::string memoryPhaseLine(std::string_view phase, const platform::ProcessMemory& memory) {
  std::string line = "[Kalvenor MemoryPerf] phase=";
  line += phase;
  line += " privateMiB=";
  appendMebibytes(line, memory.privateBytes);
  line += " workingSetMiB=";
  appendMebibytes(line, memory.workingSetBytes);
  line += " peakWorkingSetMiB=";
  appendMebibytes(line, memory.peakWorkingSetBytes);
  line += " handles=";
  line += std::to_string(memory.openDescriptors);
  // Linux has no GDI or USER object tables; the fields stay for the readers of the line.
  line += " gdi=0 user=0\n";
  return line;
}

void logMemoryPhase(std::string_view phase) {
  if (!memoryProfilingEnabled()) return;
  const std::optional<platform::ProcessMemory> memory = platform::readProcessMemory();
  // A failed reading drops the line rather than reporting zeros.
  if (!memory) return;
  platform::writeDebugOutput(memoryPhaseLine(phase, *memory));
}

}  // namespace kv
