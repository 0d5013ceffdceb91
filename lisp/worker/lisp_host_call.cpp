// Built-ins that only the desktop program can answer: answered from the replay transcript
// while it lasts, otherwise the run stops with the pending call.
#include "lisp/worker/lisp_evaluator.h"

#include <string>
#include <utility>

namespace kv {

LispEvalResult LispEvaluator::hostCall(const std::string& name, const LispValue& form,
                                       LispLocalEnv& env, std::uint32_t depth) {
  // The caller must pass a non-empty list whose first item is the call itself: the pointer is used
  // unchecked, and size() - 1 below would wrap for an empty list.
  const std::vector<LispValue>& items = *form.listOrNull();
  std::vector<LispValue> args;
  args.reserve(items.size() - 1);
  for (std::size_t i = 1; i < items.size(); ++i) {
    LispEvalResult argument = eval(items[i], env, depth);
    if (argument.evalStatus != kLispEvalOk) return argument;
    args.push_back(std::move(argument.value));
  }

  // Arguments are evaluated before the transcript is consulted, so a nested host call takes its
  // entry first: in (f (g)), with both answered by the host, g uses entry 1 and f entry 2.
  if (transcript_ && transcriptPosition_ < transcript_->size()) {
    const LispTranscriptEntry& entry = (*transcript_)[transcriptPosition_];
    bool matches = entry.name == name && entry.args.size() == args.size();
    for (std::size_t i = 0; matches && i < args.size(); ++i)
      matches = lispEqual(entry.args[i], args[i]);
    if (!matches)
      return lispFailure("LISP host replay divergence at call " +
                         std::to_string(transcriptPosition_ + 1) + ": " + name);
    ++transcriptPosition_;
    if (!chargeCopy(entry.answer)) return lispWorkLimitExceeded();
    return lispOk(entry.answer);
  }

  // A null transcript and a used-up one both end here. An outer host call passes this status on
  // unchanged from its argument loop.
  LispEvalResult pending;
  pending.evalStatus = kLispEvalHostCall;
  pending.message = "CAD host call required: " + name;
  pending.hostCall = LispHostCall{name, std::move(args)};
  return pending;
}

}  // namespace kv
