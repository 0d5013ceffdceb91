// What a background fetch of the notice feed or the update manifest hands back, the function
// that fetches, the HTTPS transports the program uses, and the clock the controllers schedule by;
// tests put in their own transport and clock.
#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "platform/http/https_get.h"

namespace kv::ui_common {

struct TransportResult {
  bool ok = false;
  std::string body;
};

// Runs on a worker thread with its own copy of the address; a stop request comes from the
// controller's destruction and should end the fetch at once.
using Transport = std::function<TransportResult(const std::string& url, std::stop_token stop)>;
using MonotonicClock = std::function<std::chrono::steady_clock::time_point()>;

namespace live_notice {

// The feed's GET for an allowed address (the built-in path with the address's query); none for
// any other address.
std::optional<platform::HttpsGetRequest> feedRequest(std::string_view url);
// Fetches an allowed feed address over HTTPS; not ok for any other address, without a request.
TransportResult fetchFeed(const std::string& url, std::stop_token stop);

}  // namespace live_notice

namespace updates {

// The manifest's GET for exactly the built-in update address; none for any other.
std::optional<platform::HttpsGetRequest> manifestRequest(std::string_view url);
// Fetches the built-in update manifest over HTTPS; not ok for any other address.
TransportResult fetchManifest(const std::string& url, std::stop_token stop);

}  // namespace updates

}  // namespace kv::ui_common
