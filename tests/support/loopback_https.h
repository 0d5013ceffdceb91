// The HTTPS client's tests talk to a python server of their own on 127.0.0.1, with a CA and
// certificates made when it starts; the client reaches it through the test-only route, which
// maps the host's port 443 there, trusts the test CA and ignores any proxy.
#pragma once

#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <stop_token>
#include <string>
#include <vector>

#include "platform/http/https_get.h"
#include "platform/http/internal/https_route.h"
#include "platform/process/child_process.h"
#include "tests/support/temp_dir.h"

namespace kv::test {

class LoopbackHttpsServer {
 public:
  // The certificate names every host a test connects as.
  explicit LoopbackHttpsServer(const std::vector<std::string>& hosts) {
    std::string names;
    for (const std::string& host : hosts)
      names += (names.empty() ? "" : ",") + host;
    answer(200, "{}");
    if (!server_.start(
            {"/usr/bin/python3", KV_TEST_LOOPBACK_HTTPS_SERVER, folder_.path().string(), names}))
      throw std::runtime_error("the loopback HTTPS server did not start");
    const std::string line = nextLine(std::chrono::seconds(60));
    if (line.rfind("port ", 0) != 0) throw std::runtime_error("the server said: " + line);
    port_ = std::stoi(line.substr(5));
  }
  ~LoopbackHttpsServer() { server_.stop(std::chrono::seconds(5)); }
  LoopbackHttpsServer(const LoopbackHttpsServer&) = delete;
  LoopbackHttpsServer& operator=(const LoopbackHttpsServer&) = delete;

  // What the next requests get; a location makes the status a redirect.
  void answer(int status, const std::string& body, const std::string& location = {}) {
    write("answer.status", std::to_string(status) + (location.empty() ? "" : " " + location));
    write("answer.body", body);
  }
  // The next requests get no answer until the client gives up.
  void hold() { write("answer.status", "hold"); }

  // "GET <path> <user agent>" of the next request the server saw, or "" when none came.
  std::string nextRequest(std::chrono::milliseconds timeout = std::chrono::seconds(20)) {
    return nextLine(timeout);
  }

  platform::internal::HttpsRoute route(const std::string& host, bool trustOtherCa = false) const {
    return {host + ":443:127.0.0.1:" + std::to_string(port_),
            (folder_.path() / (trustOtherCa ? "other_ca.pem" : "ca.pem")).string(), true};
  }

 private:
  void write(const std::string& name, const std::string& text) {
    std::ofstream(folder_ / name, std::ios::binary | std::ios::trunc) << text;
  }
  std::string nextLine(std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    for (;;) {
      const std::size_t end = pending_.find('\n');
      if (end != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        return line;
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline - std::chrono::steady_clock::now());
      if (left.count() <= 0) return {};
      char buffer[512];
      std::size_t got = 0;
      if (server_.readAvailable(buffer, sizeof buffer, left, got) != platform::PipeReadResult::Ok)
        return {};
      pending_.append(buffer, got);
    }
  }

  TempDir folder_;
  platform::ChildProcess server_;
  std::string pending_;
  int port_ = 0;
};

// The test-only way in: the request goes to the loopback server instead of the named host.
inline platform::HttpsGetResult loopbackHttpsGet(const LoopbackHttpsServer& server,
                                                 const platform::HttpsGetRequest& request,
                                                 bool trustOtherCa = false,
                                                 std::stop_token stop = {}) {
  return platform::internal::performHttpsGet(request, server.route(request.host, trustOtherCa),
                                             std::move(stop));
}

}  // namespace kv::test
