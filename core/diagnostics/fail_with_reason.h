// The false return of an operation that can fail, with its one-line reason for the caller.
#pragma once

#include <string>
#include <utility>

namespace kv {

// Writes message to reason when the caller asked for one, and returns false.
inline bool failWithReason(std::string* reason, std::string message) {
  if (reason != nullptr) *reason = std::move(message);
  return false;
}

}  // namespace kv
