// The session's failure reporting: callers that want the reason pass a string to receive it.
#pragma once

#include <string>

namespace kv {

inline void reportError(std::string* error, const char* message) {
  if (error) *error = message;
}

}  // namespace kv
