// Evaluate and Resume in the worker: runs on a copy of the global evaluator, sessions that
// stop at host calls, replays with recorded answers, and the eval reply record.
#include "lisp/worker/lisp_worker.h"

#include <cstring>
#include <utility>

#include "lisp/lisp_printer.h"
#include "lisp/lisp_reader.h"

namespace kv {

namespace {

// Statuses without a case of their own become EvalFailed; the reply record still carries the exact
// evalStatus.
LispWorkerStatus replyStatusFor(std::uint8_t evalStatus) {
  switch (evalStatus) {
    case kLispEvalOk:
      return LispWorkerStatus::Ok;
    case kLispEvalParseError:
      return LispWorkerStatus::EvalParseError;
    case kLispEvalStepLimit:
      return LispWorkerStatus::EvalStepLimit;
    case kLispEvalHostCall:
      return LispWorkerStatus::EvalHostCall;
    default:
      return LispWorkerStatus::EvalFailed;
  }
}

// Largest argument count the record's u16 field can state; more are still printed.
constexpr std::size_t kMaxStatedHostArgs = 65535;

}  // namespace

std::optional<LispValue> parseHostAnswer(std::string_view text, std::string* error) {
  return LispReader::readOne(text, error);
}

// The reply is a fixed record followed by text, whose meaning depends on the status: the argument
// list of a pending host call, the printed value on success, or the message otherwise.
LispWorkerStatus LispWorker::encodeEvalReply(const LispEvalResult& result, std::uint64_t sessionId,
                                             std::vector<std::byte>& payload) {
  payload.clear();
  LispEvalReply record;
  record.evalStatus = result.evalStatus;
  record.steps = result.steps;
  record.sessionId = sessionId;
  std::string text;
  if (result.evalStatus == kLispEvalHostCall && result.hostCall) {
    const LispHostCall& call = *result.hostCall;
    // The count saturates instead of wrapping: 70000 arguments are stated as 65535, where a plain
    // cast would give 4464.
    record.hostArgCount = static_cast<std::uint16_t>(
        call.args.size() < kMaxStatedHostArgs ? call.args.size() : kMaxStatedHostArgs);
    record.hostCall = call.name;
    // Arguments are printed as one list: two give "(A B)" and none give "()".
    text.push_back('(');
    for (std::size_t i = 0; i < call.args.size(); ++i) {
      if (i != 0) text.push_back(' ');
      appendLispValue(call.args[i], text);
    }
    text.push_back(')');
  } else if (result.evalStatus == kLispEvalOk) {
    text = printLispValue(result.value);
  } else {
    text = result.message;
  }
  // Checked before the payload is sized, so an oversized text leaves the payload empty.
  if (text.size() > kLispMaxEvalReplyText) return LispWorkerStatus::BadPayload;
  record.textLength = static_cast<std::uint32_t>(text.size());
  payload.resize(kLispEvalReplyFixedSize + text.size());
  encodeLispEvalReply(record, payload.data());
  if (!text.empty())
    std::memcpy(payload.data() + kLispEvalReplyFixedSize, text.data(), text.size());
  return replyStatusFor(result.evalStatus);
}

std::uint64_t LispWorker::newSessionId() {
  if (sessionCounter_ == 0) sessionCounter_ = 1;  // 0 means "no session" on the wire
  return sessionCounter_++;
}

LispWorkerStatus LispWorker::evaluate(const LispWorkerFrameHeader& request, std::string_view source,
                                      std::vector<std::byte>& reply) {
  const LispWorkerContext* context = nullptr;
  if (request.contextId != 0) {
    context = contexts_.find(request.contextId);
    if (!context) return LispWorkerStatus::UnknownContext;
  }
  // The run works on a copy, so a failed or suspended one leaves global_ as it was; only a
  // finished run is committed.
  LispEvaluator run = global_;
  run.setContext(context);
  // Without a transcript, the first host call reached stops the run.
  const LispEvalResult result = run.runSession(source, LispEvalLimits{}, nullptr);
  std::uint64_t sessionId = 0;
  if (result.evalStatus == kLispEvalOk) {
    run.commitChangesTo(global_);
  } else if (result.evalStatus == kLispEvalHostCall && result.hostCall) {
    sessionId = newSessionId();
    LispWorkerSession session;
    session.sessionId = sessionId;
    session.contextId = request.contextId;
    session.source.assign(source);
    // The snapshot is global_ and not run, because resume starts the source from its first form
    // again. If n is 1 and the source adds 1 to it before the host call, run already holds 2, and
    // replaying on that would give 3.
    session.snapshot = global_;
    session.pendingCall = *result.hostCall;
    sessions_.emplace(sessionId, std::move(session));
  }
  return encodeEvalReply(result, sessionId, reply);
}

// Each answer extends the transcript and the whole source runs again. With two host calls,
// evaluate stops at the first, the first resume replays one answer and stops at the second, and
// the second resume replays both and finishes.
LispWorkerStatus LispWorker::resume(const LispWorkerFrameHeader& request, std::string_view answer,
                                    std::vector<std::byte>& reply) {
  if (request.sessionId == 0) return LispWorkerStatus::BadPayload;
  const auto found = sessions_.find(request.sessionId);
  if (found == sessions_.end()) return LispWorkerStatus::BadPayload;
  LispWorkerSession& session = found->second;

  const LispWorkerContext* context = nullptr;
  if (session.contextId != 0) {
    context = contexts_.find(session.contextId);
    if (!context) {
      // Without its context the session could not be replayed, so it is dropped and its id stops
      // working.
      sessions_.erase(found);
      return LispWorkerStatus::UnknownContext;
    }
  }

  std::string parseError;
  std::optional<LispValue> value = parseHostAnswer(answer, &parseError);
  if (!value) {
    // An unreadable answer ends the session too; the reply carries session id 0, so there is
    // nothing left to resume.
    sessions_.erase(found);
    LispEvalResult failed;
    failed.evalStatus = kLispEvalParseError;
    failed.message = "host response parse error: " + parseError;
    return encodeEvalReply(failed, 0, reply);
  }
  // The call is recorded with its name and arguments because hostCall compares both on replay and
  // reports a divergence if the source asks something else.
  session.transcript.push_back(
      {session.pendingCall.name, session.pendingCall.args, std::move(*value)});

  // A fresh copy for each resume keeps the snapshot unchanged for the next replay.
  LispEvaluator run = session.snapshot;
  run.setContext(context);
  LispEvalResult result = run.runSession(session.source, LispEvalLimits{}, &session.transcript);
  if (result.evalStatus == kLispEvalHostCall && result.hostCall) {
    // The session stays under the same id, now waiting for the next answer; the transcript keeps
    // those already given.
    session.pendingCall = *result.hostCall;
    return encodeEvalReply(result, session.sessionId, reply);
  }
  // Only what this session's own run assigned is merged, so that definitions other requests
  // committed while it was suspended survive its completion.
  if (result.evalStatus == kLispEvalOk) run.commitChangesTo(global_);
  // This also runs for failures, so a session survives only while it waits for a host call. The
  // session reference is dead after this line.
  sessions_.erase(found);
  return encodeEvalReply(result, 0, reply);
}

}  // namespace kv
