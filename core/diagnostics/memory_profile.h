// The memory profiling line that KALVENOR_PROFILE_MEMORY switches on.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/sysinfo/process_memory.h"

namespace kv {

// KALVENOR_PROFILE_MEMORY under the rule of diagnosticSwitchEnables, read once per process.
bool memoryProfilingEnabled();

// "[Kalvenor MemoryPerf] phase=<phase> privateMiB=<x.x> workingSetMiB=<x.x>
// peakWorkingSetMiB=<x.x> handles=<n> gdi=0 user=0" and a line feed; numbers locale-free.
std::string memoryPhaseLine(std::string_view phase, const platform::ProcessMemory& memory);

// Writes the line to the diagnostic output when profiling is on and the counters can be read.
void logMemoryPhase(std::string_view phase);

}  // namespace kv
