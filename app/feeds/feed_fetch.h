// What a background fetch of the notice feed or the update manifest hands back, the function
// that fetches, and the clock the controllers schedule by; tests put in their own.
#pragma once

#include <chrono>
#include <functional>
#include <string>

namespace kv::ui_common {

struct TransportResult {
  bool ok = false;
  std::string body;
};

// Runs on a worker thread with its own copy of the address.
using Transport = std::function<TransportResult(const std::string& url)>;
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

}  // namespace kv::ui_common
