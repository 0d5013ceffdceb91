// One HTTPS GET of a small document from a fixed host: certificate and host checks on, no
// redirects, the proxy the environment names, bounded in time and size, and stoppable at once.
#pragma once

#include <chrono>
#include <cstddef>
#include <stop_token>
#include <string>

namespace kv::platform {

// The connection is given this long; the whole exchange, from name lookup to the last byte, the
// longer one.
inline constexpr std::chrono::milliseconds kHttpsConnectTimeout{5000};
inline constexpr std::chrono::milliseconds kHttpsTransferTimeout{13000};

struct HttpsGetRequest {
  std::string host;    // a name, reached on port 443
  std::string target;  // the path and query, starting with "/"
  std::string userAgent;
  std::size_t maxBodyBytes = 0;  // a longer body fails the request
};

struct HttpsGetResult {
  bool ok = false;  // status 200 and a body of 1 to maxBodyBytes bytes
  std::string body;
};

// Blocks the calling thread until the answer is in, the time is up or stop is requested; a
// stop ends the transfer without waiting on the network. Never throws.
HttpsGetResult httpsGet(const HttpsGetRequest& request, std::stop_token stop = {});

}  // namespace kv::platform
