// Small valid notice feeds and update manifests for the feed tests.
#pragma once

#include <string>

namespace kv::test {

// A feed of count notices with ids prefix0, prefix1, ...
inline std::string feedBody(int count, const std::string& prefix = "f") {
  std::string json = "{\"version\":1,\"notices\":[";
  for (int i = 0; i < count; ++i) {
    const std::string id = prefix + std::to_string(i);
    json += (i ? "," : "") + std::string("{\"id\":\"") + id + "\",\"title\":\"T " + id +
            "\",\"body\":\"B " + id + "\"}";
  }
  return json + "]}";
}

inline std::string manifestBody(const std::string& version) {
  return "{\"schema\":1,\"channel\":\"stable\",\"version\":\"" + version +
         "\",\"notes\":\"Notes\",\"sha256\":\"" + std::string(64, '0') + "\"}";
}

}  // namespace kv::test
