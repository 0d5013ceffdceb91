#include "core/diagnostics/diagnostic_switch.h"

#include <cstdlib>
#include <cstring>

namespace kv {
namespace {

// The switches were read into a buffer of 8 characters; a longer value never fitted and so
// never counted as set.
constexpr std::size_t kMaxSwitchLength = 7;

}  // namespace

bool diagnosticSwitchEnables(const char* value) {
  if (!value || std::strlen(value) > kMaxSwitchLength) return false;
  return value[0] == '1' || value[0] == 'Y' || value[0] == 'y';
}

bool switchValueSaysYes(const char* value) {
  if (!value) return false;
  switch (value[0]) {
    case '1':
    case 'T':
    case 't':
    case 'Y':
    case 'y':
      return true;
    default:
      return false;
  }
}

bool renderProfilingEnabled() {
  static const bool enabled = diagnosticSwitchEnables(std::getenv("KALVENOR_PROFILE_RENDER"));
  return enabled;
}

bool DiagnosticLinePace::admit(std::uint64_t nowMs) {
  // A clock that went backwards counts as no time passed.
  if (written_ && (nowMs < lastMs_ || nowMs - lastMs_ < intervalMs_)) return false;
  written_ = true;
  lastMs_ = nowMs;
  return true;
}

}  // namespace kv
