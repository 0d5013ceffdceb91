// Where a GET actually connects and whom it trusts. The program always uses the default: the
// host's own address, the system's certificate store and the environment's proxy.
#pragma once

#include <stop_token>
#include <string>

#include "platform/http/https_get.h"

namespace kv::platform::internal {

struct HttpsRoute {
  std::string connectTo;  // "host:443:address:port", or empty for the host itself
  std::string caFile;     // trusted certificates in PEM, or empty for the system's store
  bool noProxy = false;
};

HttpsGetResult performHttpsGet(const HttpsGetRequest& request, const HttpsRoute& route,
                               std::stop_token stop);

}  // namespace kv::platform::internal
