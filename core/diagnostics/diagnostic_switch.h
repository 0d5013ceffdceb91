// The environment switches of the diagnostic lines, and the once-a-second pace of those lines.
#pragma once

#include <cstdint>

namespace kv {

// True for a value shorter than 8 characters whose first character is "1", "Y" or "y"; a null
// value (variable unset) is false.
bool diagnosticSwitchEnables(const char* value);

// KALVENOR_PROFILE_RENDER under the rule above, read once per process: the RenderPerf lines of
// the scene frame and of the window's paint.
bool renderProfilingEnabled();

// True for a value whose first character is "1", "T", "t", "Y" or "y"; a null value (variable
// unset) is false. The switches that turn a device path off read their value this way.
bool switchValueSaysYes(const char* value);

// Lets one diagnostic line through per interval: the first line always, then one whenever at
// least the interval has passed since the last line let through.
class DiagnosticLinePace {
 public:
  explicit DiagnosticLinePace(std::uint64_t intervalMs = 1000) : intervalMs_(intervalMs) {}

  // True (and the time remembered) when a line may be written at nowMs.
  bool admit(std::uint64_t nowMs);

 private:
  std::uint64_t intervalMs_;
  std::uint64_t lastMs_ = 0;
  bool written_ = false;
};

}  // namespace kv
