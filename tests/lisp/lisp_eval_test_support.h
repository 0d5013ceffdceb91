// Runs LISP text on an evaluator and describes the outcome in one comparable line.
#pragma once

#include <string>

#include "lisp/lisp_printer.h"
#include "lisp/worker/lisp_evaluator.h"

namespace kv::test {

// "value" for a success, "<status>: message" otherwise.
inline std::string describe(const LispEvalResult& result) {
  if (result.evalStatus == kLispEvalOk) return printLispValue(result.value);
  return std::to_string(result.evalStatus) + ": " + result.message;
}

inline std::string runLisp(LispEvaluator& evaluator, const std::string& source,
                           const LispEvalLimits& limits = {}) {
  return describe(evaluator.runSession(source, limits, nullptr));
}

}  // namespace kv::test
