// The worker's LISP evaluator: global variables and user functions, special forms, limits on
// steps and depth, and host calls answered from a replay transcript.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "lisp/lisp_context.h"
#include "lisp/lisp_eval_result.h"
#include "lisp/lisp_value.h"

namespace kv {

// Bound the time and stack of one request so that the waiting desktop program cannot hang.
inline constexpr std::uint64_t kLispStepLimit = 250000;
inline constexpr std::uint32_t kLispDepthLimit = 128;
// Values are copied whole when read or stored, so a few steps can copy a big list many times;
// this bounds that copying per run to about a second and a few hundred megabytes.
inline constexpr std::uint64_t kLispWorkLimit = 16000000;

struct LispTranscriptEntry {
  std::string name;
  std::vector<LispValue> args;
  LispValue answer;
};

using LispHostTranscript = std::vector<LispTranscriptEntry>;

struct LispUserFunction {
  std::vector<std::string> parameters;
  std::vector<std::string> locals;
  std::vector<LispValue> body;
};

using LispLocalEnv = std::unordered_map<std::string, LispValue>;

struct LispEvalLimits {
  std::uint64_t steps = kLispStepLimit;
  std::uint32_t depth = kLispDepthLimit;
  std::uint64_t work = kLispWorkLimit;
};

class LispEvaluator {
 public:
  void setContext(const LispWorkerContext* context);

  // Reads every form of source, then evaluates them in order. A transcript, when given,
  // answers host calls in order and must outlive the run.
  LispEvalResult runSession(std::string_view source, const LispEvalLimits& limits,
                            const LispHostTranscript* transcript);

  LispEvalResult eval(const LispValue& form, LispLocalEnv& env, std::uint32_t depth);
  LispEvalResult evalForm(const LispValue& form, LispLocalEnv& env, std::uint32_t depth);
  std::optional<LispValue> lookup(const std::string& name, const LispLocalEnv& env) const;
  LispEvalResult callBuiltin(const std::string& name, const LispValue& form, LispLocalEnv& env,
                             std::uint32_t depth);
  LispEvalResult hostCall(const std::string& name, const LispValue& form, LispLocalEnv& env,
                          std::uint32_t depth);

  // Copies into target exactly the globals and functions the last run assigned, so that
  // definitions target gained meanwhile survive.
  void commitChangesTo(LispEvaluator& target) const;

  const LispValue* global(const std::string& name) const;
  bool hasFunction(const std::string& name) const;
  const std::optional<LispWorkerContext>& context() const { return context_; }

 private:
  LispEvalResult callUserFunction(const std::string& name, const LispUserFunction& function,
                                  const std::vector<LispValue>& items, LispLocalEnv& env,
                                  std::uint32_t depth);
  LispEvalResult evalSetq(const std::vector<LispValue>& items, LispLocalEnv& env,
                          std::uint32_t depth);
  LispEvalResult evalDefun(const std::vector<LispValue>& items);
  const LispValue* find(const std::string& name, const LispLocalEnv& env) const;
  // Adds the cost of copying value to the run's work; false once the work limit is passed.
  bool chargeCopy(const LispValue& value);

  std::optional<LispWorkerContext> context_;
  std::unordered_map<std::string, LispValue> globals_;
  // Shared and immutable: evaluator copies stay cheap and a running body survives redefinition.
  std::unordered_map<std::string, std::shared_ptr<const LispUserFunction>> functions_;
  LispEvalLimits limits_;
  std::uint64_t steps_ = 0;
  std::uint64_t work_ = 0;
  const LispHostTranscript* transcript_ = nullptr;
  std::uint64_t transcriptPosition_ = 0;
  std::unordered_set<std::string> assignedGlobals_;
  std::unordered_set<std::string> definedFunctions_;
};

LispEvalResult lispOk(LispValue value);
LispEvalResult lispFailure(std::string message);
LispEvalResult lispWorkLimitExceeded();
LispValue lispTrue();

}  // namespace kv
