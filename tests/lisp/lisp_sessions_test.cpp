// Evaluate, Resume and Cancel in the worker: sessions at host calls, replay with recorded
// answers, what reaches the global environment, and the eval reply record.
#include <gtest/gtest.h>

#include <string>

#include "lisp/lisp_printer.h"
#include "lisp/lisp_reader.h"
#include "lisp/worker/lisp_worker.h"
#include "tests/lisp/lisp_worker_test_support.h"

namespace kv {
namespace {

using test::bytesOf;
using test::requestHeader;

// What one served request gave back. The record and text carry data only when the payload was long
// enough to decode; payloadSize lets a test tell a bare status from a reply with a record.
struct Reply {
  LispWorkerStatus status;
  LispEvalReply record;
  std::string text;
  std::size_t payloadSize;
};

// Plays the client: it builds the header, serves the request in process and decodes the reply.
// Evaluate uses contextId, while Resume and Cancel use sessionId.
Reply send(LispWorker& worker, LispWorkerKind kind, const std::string& text,
           std::uint64_t sessionId = 0, std::uint64_t contextId = 0) {
  std::vector<std::byte> payload;
  Reply reply;
  reply.status = worker.serve(requestHeader(kind, contextId, sessionId), bytesOf(text), payload);
  reply.payloadSize = payload.size();
  // Some refusals, such as resuming an unknown session, return an empty payload, and decoding that
  // would read past its end.
  if (payload.size() >= kLispEvalReplyFixedSize) {
    reply.record = decodeLispEvalReply(payload.data());
    reply.text = test::evalReplyText(payload);
  }
  return reply;
}

// Looks in the worker's global environment, so values assigned by a suspended run are not visible.
// An unbound name stays distinct from one bound to nil, which prints as "nil".
std::string globalText(const LispWorker& worker, const std::string& name) {
  const LispValue* value = worker.globalEvaluator().global(name);
  return value ? printLispValue(*value) : "<unbound>";
}

TEST(LispSessions, GetPointSuspendsAndResumes) {
  LispWorker worker;
  const Reply first = send(worker, LispWorkerKind::Evaluate, "(SETQ P (GETPOINT)) (LIST P P)");
  EXPECT_EQ(first.status, LispWorkerStatus::EvalHostCall);
  EXPECT_EQ(first.record.evalStatus, kLispEvalHostCall);
  EXPECT_EQ(first.record.hostCall, "GETPOINT");
  EXPECT_EQ(first.record.hostArgCount, 0);
  // For a host call the text is the evaluated argument list, hence an empty list here. P stays
  // unbound because the run has not finished.
  EXPECT_EQ(first.text, "()");
  EXPECT_EQ(first.record.sessionId, 1u);
  EXPECT_EQ(globalText(worker, "P"), "<unbound>");

  // The answer is LISP text that becomes the value of the GETPOINT call. Session id 0 in the reply
  // means nothing is left suspended, and only now does P reach the globals.
  const Reply done = send(worker, LispWorkerKind::Resume, "(1 2 0)", 1);
  EXPECT_EQ(done.status, LispWorkerStatus::Ok);
  EXPECT_EQ(done.text, "((1 2 0) (1 2 0))");
  EXPECT_EQ(done.record.sessionId, 0u);
  EXPECT_EQ(globalText(worker, "P"), "(1 2 0)");
  EXPECT_EQ(worker.sessionCount(), 0u);

  // The session is gone: resuming it again is refused without a payload.
  const Reply again = send(worker, LispWorkerKind::Resume, "(1 2 0)", 1);
  EXPECT_EQ(again.status, LispWorkerStatus::BadPayload);
  EXPECT_EQ(again.payloadSize, 0u);
  EXPECT_EQ(send(worker, LispWorkerKind::Resume, "1", 0).status, LispWorkerStatus::BadPayload);
}

TEST(LispSessions, TwoHostCallsReplayTheFirstAnswer) {
  LispWorker worker;
  const std::string program = "(SETQ A (GETPOINT \"first\")) (SETQ B (GETDIST A)) (LIST A B)";
  const Reply first = send(worker, LispWorkerKind::Evaluate, program);
  ASSERT_EQ(first.record.sessionId, 1u);
  EXPECT_EQ(first.text, "(\"first\")");
  EXPECT_EQ(first.record.hostArgCount, 1);
  // The program runs again from its start: GETPOINT takes (5 6) from the record, then GETDIST,
  // with A already evaluated in its arguments, suspends under the same session id.
  const Reply second = send(worker, LispWorkerKind::Resume, "(5 6)", 1);
  EXPECT_EQ(second.status, LispWorkerStatus::EvalHostCall);
  EXPECT_EQ(second.record.hostCall, "GETDIST");
  EXPECT_EQ(second.text, "((5 6))");
  EXPECT_EQ(second.record.sessionId, 1u);
  const Reply done = send(worker, LispWorkerKind::Resume, "2.5", 1);
  EXPECT_EQ(done.status, LispWorkerStatus::Ok);
  EXPECT_EQ(done.text, "((5 6) 2.5)");
  // The replayed run counts all its steps, the replayed part included.
  EXPECT_GT(done.record.steps, second.record.steps);
}

// Registers context 1 with a shift of tx on frame 1. Calling it again under the same id replaces
// the shift, even while a session is suspended. A failed ASSERT here leaves only this helper, not
// the calling test.
void registerShift(LispWorker& worker, double tx) {
  LispWorkerContext context;
  context.frames[1].tx = tx;
  std::vector<std::byte> reply;
  ASSERT_EQ(worker.serve(requestHeader(LispWorkerKind::RegisterContext, 1),
                         test::contextBytes(context), reply),
            LispWorkerStatus::Ok);
}

// A replay can only differ when the registered context changed under the session.
TEST(LispSessions, DivergentReplayEndsTheSession) {
  LispWorker worker;
  registerShift(worker, 0);
  // The first run asks GETPOINT with (1 0 0). After the shift changes to 5, the replay asks with
  // (6 0 0), which no longer matches the recorded call, so the answer must not be used.
  const std::string program = "(GETPOINT (TRANS '(1 0 0) 1 0)) (GETPOINT)";
  ASSERT_EQ(send(worker, LispWorkerKind::Evaluate, program, 0, 1).record.sessionId, 1u);
  registerShift(worker, 5);
  const Reply diverged = send(worker, LispWorkerKind::Resume, "(0 0)", 1);
  EXPECT_EQ(diverged.status, LispWorkerStatus::EvalFailed);
  EXPECT_EQ(diverged.text, "LISP host replay divergence at call 1: GETPOINT");
  EXPECT_EQ(diverged.record.sessionId, 0u);
  EXPECT_EQ(worker.sessionCount(), 0u);
}

TEST(LispSessions, UnusedAnswersFailTheRun) {
  LispWorker worker;
  registerShift(worker, 0);
  // With a shift of 0 the CAR is 0 and GETPOINT is called. With a shift of 5 the CAR is 5, so the
  // replay skips the call and reaches 'DONE with the answer unconsumed; that counts as a failure,
  // not a success.
  const std::string program = "(IF (= (CAR (TRANS '(0 0) 1 0)) 0) (GETPOINT)) 'DONE";
  ASSERT_EQ(send(worker, LispWorkerKind::Evaluate, program, 0, 1).record.sessionId, 1u);
  registerShift(worker, 5);
  const Reply done = send(worker, LispWorkerKind::Resume, "(0 0)", 1);
  EXPECT_EQ(done.status, LispWorkerStatus::EvalFailed);
  EXPECT_EQ(done.text, "LISP host replay transcript has unused answers");
}

TEST(LispSessions, AnswerThatDoesNotReadDropsTheSession) {
  LispWorker worker;
  ASSERT_EQ(send(worker, LispWorkerKind::Evaluate, "(SSGET)").record.sessionId, 1u);
  // An answer must be exactly one form. A bad one ends the session, so the caller can't retry with
  // a corrected answer and has to evaluate the program again, which then gets a new id.
  const Reply bad = send(worker, LispWorkerKind::Resume, "1 2", 1);
  EXPECT_EQ(bad.status, LispWorkerStatus::EvalParseError);
  EXPECT_EQ(bad.text, "host response parse error: expected exactly one form");
  EXPECT_EQ(bad.record.sessionId, 0u);
  EXPECT_EQ(worker.sessionCount(), 0u);
  ASSERT_EQ(send(worker, LispWorkerKind::Evaluate, "(SSGET)").record.sessionId, 2u);
  EXPECT_EQ(send(worker, LispWorkerKind::Resume, "(", 2).text,
            "host response parse error: unterminated list");
}

// Only a run that suspends uses up an id: the finished (+ 1 2) and the failed (FOO) take none, so
// OSNAP gets 1 and ENTGET gets 2.
TEST(LispSessions, SessionIdsCountUpAndCancelDrops) {
  LispWorker worker;
  EXPECT_EQ(send(worker, LispWorkerKind::Evaluate, "(+ 1 2)").record.sessionId, 0u);
  EXPECT_EQ(send(worker, LispWorkerKind::Evaluate, "(OSNAP)").record.sessionId, 1u);
  EXPECT_EQ(send(worker, LispWorkerKind::Evaluate, "(FOO)").status, LispWorkerStatus::EvalFailed);
  EXPECT_EQ(send(worker, LispWorkerKind::Evaluate, "(ENTGET 'E)").record.sessionId, 2u);
  EXPECT_EQ(worker.sessionCount(), 2u);
  EXPECT_EQ(send(worker, LispWorkerKind::Cancel, "", 1).status, LispWorkerStatus::Ok);
  // Cancelling an id that does not exist still succeeds, so a client may cancel without knowing
  // whether the session has ended.
  EXPECT_EQ(send(worker, LispWorkerKind::Cancel, "", 99).status, LispWorkerStatus::Ok);
  EXPECT_EQ(worker.sessionCount(), 1u);
  EXPECT_EQ(send(worker, LispWorkerKind::Resume, "nil", 1).status, LispWorkerStatus::BadPayload);
}

// A completed session used to replace the whole global environment with its old snapshot,
// dropping what other requests defined while it was suspended.
TEST(LispSessions, CompletedSessionKeepsDefinitionsMadeMeanwhile) {
  LispWorker worker;
  ASSERT_EQ(send(worker, LispWorkerKind::Evaluate, "(SETQ SHARED 1)").status, LispWorkerStatus::Ok);
  ASSERT_EQ(send(worker, LispWorkerKind::Evaluate, "(SETQ MINE (GETPOINT))").record.sessionId, 1u);
  ASSERT_EQ(send(worker, LispWorkerKind::Evaluate, "(DEFUN G () 7) (SETQ SHARED 2)").status,
            LispWorkerStatus::Ok);
  // Completion commits just the names this run assigned. SHARED was not among them, so it keeps
  // the later 2, and G stays callable.
  ASSERT_EQ(send(worker, LispWorkerKind::Resume, "(3 4)", 1).status, LispWorkerStatus::Ok);
  EXPECT_EQ(globalText(worker, "MINE"), "(3 4)");
  EXPECT_EQ(globalText(worker, "SHARED"), "2");
  EXPECT_EQ(send(worker, LispWorkerKind::Evaluate, "(G)").text, "7");
}

TEST(LispSessions, FailedRunsCommitNothing) {
  LispWorker worker;
  // Each failing program assigns A before it fails, so any partial commit would leave A bound.
  const Reply failed = send(worker, LispWorkerKind::Evaluate, "(SETQ A 1) (FOO)");
  EXPECT_EQ(failed.status, LispWorkerStatus::EvalFailed);
  EXPECT_EQ(failed.text, "unsupported LISP function: FOO");
  EXPECT_EQ(globalText(worker, "A"), "<unbound>");
  const Reply parse = send(worker, LispWorkerKind::Evaluate, "(SETQ A 1) )");
  EXPECT_EQ(parse.status, LispWorkerStatus::EvalParseError);
  EXPECT_EQ(parse.text, "unexpected ')'");
  const Reply limit = send(worker, LispWorkerKind::Evaluate, "(SETQ A 1) (WHILE T)");
  EXPECT_EQ(limit.status, LispWorkerStatus::EvalStepLimit);
  // The step that crosses the limit is counted too, hence one more than the limit.
  EXPECT_EQ(limit.record.steps, kLispStepLimit + 1);
  EXPECT_EQ(globalText(worker, "A"), "<unbound>");
  // The worker goes on serving after the limit.
  EXPECT_EQ(send(worker, LispWorkerKind::Evaluate, "(SETQ A 1)").text, "1");
  EXPECT_EQ(globalText(worker, "A"), "1");
}

TEST(LispSessions, ContextsBindEvaluationsAndSessions) {
  LispWorker worker;
  // An unregistered non-zero context is refused with a status of its own, even though this program
  // never needs a context.
  EXPECT_EQ(send(worker, LispWorkerKind::Evaluate, "1", 0, 5).status,
            LispWorkerStatus::UnknownContext);
  LispWorkerContext context;
  context.contextId = 5;
  context.frames[1].tx = 10;
  std::vector<std::byte> reply;
  ASSERT_EQ(worker.serve(requestHeader(LispWorkerKind::RegisterContext, 5),
                         test::contextBytes(context), reply),
            LispWorkerStatus::Ok);
  EXPECT_EQ(send(worker, LispWorkerKind::Evaluate, "(TRANS '(1 2 3) 1 0)", 0, 5).text, "(11 2 3)");
  // Context id 0 means no context: evaluation still runs, and only TRANS fails, with an ordinary
  // evaluation error.
  EXPECT_EQ(send(worker, LispWorkerKind::Evaluate, "(TRANS '(1 2 3) 1 0)").text,
            "trans requires point, source, target and registered context");
  const Reply held = send(worker, LispWorkerKind::Evaluate, "(TRANS (GETPOINT) 1 0)", 0, 5);
  ASSERT_EQ(held.record.sessionId, 1u);
  // Resume passes context id 0 here, yet the point is shifted by 10, so the session must remember
  // the context it was evaluated with.
  EXPECT_EQ(send(worker, LispWorkerKind::Resume, "(0 0 0)", 1).text, "(10 0 0)");
}

TEST(LispSessions, EvalReplyRecordAndTextLimit) {
  LispEvalResult result;
  result.evalStatus = kLispEvalHostCall;
  result.steps = 12;
  // The 40-character name is cut to 31 characters in the record, and the second argument is nil,
  // so the text "(1 nil)" is 7 characters long.
  result.hostCall = LispHostCall{std::string(40, 'N'), {LispValue::makeReal(1), LispValue()}};
  std::vector<std::byte> payload;
  EXPECT_EQ(LispWorker::encodeEvalReply(result, 9, payload), LispWorkerStatus::EvalHostCall);
  const LispEvalReply record = decodeLispEvalReply(payload.data());
  EXPECT_EQ(record.hostCall, std::string(31, 'N'));
  EXPECT_EQ(record.hostArgCount, 2);
  EXPECT_EQ(record.steps, 12u);
  EXPECT_EQ(record.sessionId, 9u);
  EXPECT_EQ(test::evalReplyText(payload), "(1 nil)");
  EXPECT_EQ(record.textLength, 7u);
  EXPECT_EQ(payload[47], std::byte{0});

  LispEvalResult big;
  // The printed quotes add two characters, so this value fills the text limit exactly, and record
  // and text together make the largest payload.
  big.value = LispValue::makeString(std::string(kLispMaxEvalReplyText - 2, 'x'));
  EXPECT_EQ(LispWorker::encodeEvalReply(big, 0, payload), LispWorkerStatus::Ok);
  EXPECT_EQ(payload.size(), kLispMaxPayload);
  big.value = LispValue::makeString(std::string(kLispMaxEvalReplyText - 1, 'x'));
  // One character more is refused outright rather than truncated. The payload still held the
  // previous reply, so the encoder has to empty it.
  EXPECT_EQ(LispWorker::encodeEvalReply(big, 0, payload), LispWorkerStatus::BadPayload);
  EXPECT_TRUE(payload.empty());
}

}  // namespace
}  // namespace kv
