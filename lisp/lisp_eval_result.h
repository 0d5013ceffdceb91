// The outcome of a LISP evaluation or resumption as both programs see it: a status, the value,
// the pending host call and the message.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "lisp/lisp_value.h"

namespace kv {

inline constexpr std::uint8_t kLispEvalOk = 0;
inline constexpr std::uint8_t kLispEvalParseError = 1;
inline constexpr std::uint8_t kLispEvalError = 2;
inline constexpr std::uint8_t kLispEvalStepLimit = 3;
inline constexpr std::uint8_t kLispEvalHostCall = 4;

// A built-in that only the desktop program can answer, with its evaluated arguments.
struct LispHostCall {
  std::string name;
  std::vector<LispValue> args;
};

struct LispEvalResult {
  std::uint8_t evalStatus = kLispEvalOk;
  LispValue value;
  std::optional<LispHostCall> hostCall;
  std::string message;
  std::uint64_t steps = 0;
  std::uint64_t sessionId = 0;
};

}  // namespace kv
