// The result of every version-store operation that can fail: ok, or one line naming the failure.
#pragma once

#include <string>
#include <utility>

namespace kv::kalvgit {

struct Status {
  bool ok = false;
  std::string message;  // empty on success

  static Status success() { return {true, {}}; }
  static Status failure(std::string text) { return {false, std::move(text)}; }
};

}  // namespace kv::kalvgit
