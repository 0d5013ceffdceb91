// The worker client against the real worker program and against programs that misbehave.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <string>

#include "lisp/lisp_context.h"
#include "lisp/lisp_printer.h"
#include "lisp/lisp_reader.h"
#include "lisp/lisp_worker_client.h"

namespace kv {
namespace {

// True when this process has no child left, running or unreaped.
bool noChildLeft() {
  errno = 0;
  return ::waitpid(-1, nullptr, WNOHANG) == -1 && errno == ECHILD;
}

// Blocks until this process's only child has exited, leaving it unreaped for the client.
void awaitChildExit() {
  siginfo_t info = {};
  while (::waitid(P_ALL, 0, &info, WEXITED | WNOWAIT) < 0 && errno == EINTR) {
  }
}

TEST(LispWorkerClient, EvaluatesResumesAndStops) {
  LispWorkerClient client;
  std::string error;
  ASSERT_TRUE(client.start(KV_LISP_WORKER_PATH, &error)) << error;
  LispWorkerContext context;
  initLispFrames(context);
  context.frames[1].tx = 10.0;
  ASSERT_TRUE(client.registerContext(context, &error)) << error;

  LispEvalResult result = client.evaluate(LispWorkerKind::Evaluate, "(+ 1 2)", 1, 0, &error);
  EXPECT_EQ(result.evalStatus, kLispEvalOk);
  EXPECT_EQ(printLispValue(result.value), "3");
  EXPECT_EQ(result.steps, 3u);
  EXPECT_EQ(error, "");

  result = client.evaluate(LispWorkerKind::Evaluate, "(SETQ P (GETPOINT \"pick\")) (LIST P P)", 1,
                           0, &error);
  ASSERT_EQ(result.evalStatus, kLispEvalHostCall);
  EXPECT_EQ(result.message, "CAD host call required: GETPOINT");
  ASSERT_TRUE(result.hostCall);
  EXPECT_EQ(result.hostCall->name, "GETPOINT");
  ASSERT_EQ(result.hostCall->args.size(), 1u);
  EXPECT_EQ(printLispValue(result.hostCall->args[0]), "\"pick\"");
  EXPECT_EQ(result.sessionId, 1u);
  result = client.resume(result.sessionId, *LispReader::readOne("(1 2 0)"), &error);
  EXPECT_EQ(result.evalStatus, kLispEvalOk);
  EXPECT_EQ(printLispValue(result.value), "((1 2 0) (1 2 0))");

  result = client.evaluate(LispWorkerKind::Evaluate, "(TRANS P 1 0)", 1, 0, &error);
  EXPECT_EQ(printLispValue(result.value), "(11 2 0)");

  // A string holding quotes and backslashes survives the trip in both directions.
  result = client.evaluate(LispWorkerKind::Evaluate, "\"say \\\"hi\\\" \\\\ bye\"", 1, 0, &error);
  ASSERT_EQ(result.value.kind(), LispKind::String);
  EXPECT_EQ(*result.value.textOrNull(), "say \"hi\" \\ bye");

  result = client.evaluate(LispWorkerKind::Evaluate, "(FOO)", 1, 0, &error);
  EXPECT_EQ(result.evalStatus, kLispEvalError);
  EXPECT_EQ(result.message, "unsupported LISP function: FOO");
  EXPECT_EQ(error, "unsupported LISP function: FOO");

  // An unknown context comes back as a status with no eval record.
  result = client.evaluate(LispWorkerKind::Evaluate, "1", 9, 0, &error);
  EXPECT_EQ(result.evalStatus, kLispEvalError);
  EXPECT_EQ(error, "LISP worker eval protocol mismatch");

  EXPECT_FALSE(client.cancel(0));
  EXPECT_TRUE(client.cancel(12345));
  EXPECT_FALSE(client.request(static_cast<LispWorkerKind>(77), 0, nullptr, 0, &error));
  EXPECT_EQ(error, "LISP worker status 6");
  EXPECT_TRUE(client.request(LispWorkerKind::Handshake, 0, nullptr, 0, &error));

  client.stop();
  EXPECT_TRUE(noChildLeft());
  result = client.evaluate(LispWorkerKind::Evaluate, "(+ 1 2)", 1, 0, &error);
  EXPECT_EQ(result.evalStatus, kLispEvalError);
  EXPECT_EQ(error, "LISP worker not running");
}

TEST(LispWorkerClient, PayloadLimitAndResumeWithoutSession) {
  LispWorkerClient client;
  std::string error;
  ASSERT_TRUE(client.start(KV_LISP_WORKER_PATH, &error)) << error;
  // A source of exactly 1 MiB is sent (and fails to read as LISP); one byte more is not sent.
  std::string source = "\"" + std::string(kLispMaxPayload - 1, 'x');
  LispEvalResult result = client.evaluate(LispWorkerKind::Evaluate, source, 0, 0, &error);
  EXPECT_EQ(result.evalStatus, kLispEvalParseError);
  EXPECT_EQ(error, "unterminated string");
  source.push_back('"');
  result = client.evaluate(LispWorkerKind::Evaluate, source, 0, 0, &error);
  EXPECT_EQ(result.evalStatus, kLispEvalError);
  EXPECT_EQ(error, "LISP payload too large for worker");
  // The stream is still on a frame boundary.
  result = client.evaluate(LispWorkerKind::Evaluate, "(+ 1 2)", 0, 0, &error);
  EXPECT_EQ(printLispValue(result.value), "3");

  result = client.resume(0, LispValue(), &error);
  EXPECT_EQ(result.evalStatus, kLispEvalError);
  EXPECT_EQ(error, "LISP resume requires a non-zero session id");
  client.stop();
  EXPECT_TRUE(noChildLeft());
}

TEST(LispWorkerClient, StartFailures) {
  LispWorkerClient client;
  std::string error;
  EXPECT_FALSE(client.start("/nonexistent/kalvenor_lisp_worker", &error));
  EXPECT_EQ(error, "CreateProcessW failed");
  EXPECT_TRUE(noChildLeft());
}

// A worker that ends before it answers is reported as not running, whichever of the
// still-active test, the write and the read meets the loss first.
TEST(LispWorkerClient, AWorkerGoneBeforeItAnswersIsNotRunning) {
  enum class Call { Start, RequestAfterExit, Request, Evaluate };
  struct Case {
    const char* mode;  // nullptr: a program that exits at once
    Call call;
    std::size_t payload;
    const char* noticedBy;
  };
  const Case cases[] = {
      {nullptr, Call::Start, 0, "any of the three, by timing"},
      {"close-input", Call::Start, 0, "any of the three, by timing"},
      {"read-request", Call::Start, 0, "the read"},
      {"answer-handshake", Call::RequestAfterExit, 0, "the still-active test"},
      // More than a pipe holds, so the write is still going when the worker ends.
      {"answer-handshake-then-read-a-byte", Call::Request, kLispMaxPayload, "the write"},
      {"answer-handshake-then-read-a-byte", Call::Request, 0, "the read"},
      {"answer-handshake-then-read-a-byte", Call::Evaluate, kLispMaxPayload, "the write"},
      {"answer-handshake-then-read-a-byte", Call::Evaluate, 1, "the read"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mode ? c.mode : "exit at once") + ", noticed by " + c.noticedBy);
    if (c.mode) ::setenv("KV_VANISHING_WORKER_MODE", c.mode, 1);
    LispWorkerClient client;
    std::string error;
    if (c.call == Call::Start) {
      EXPECT_FALSE(client.start(c.mode ? KV_VANISHING_LISP_WORKER_PATH : "/bin/true", &error));
    } else {
      ASSERT_TRUE(client.start(KV_VANISHING_LISP_WORKER_PATH, &error)) << error;
      const std::string payload(c.payload, '1');
      if (c.call == Call::Evaluate) {
        const LispEvalResult result =
            client.evaluate(LispWorkerKind::Evaluate, payload, 1, 0, &error);
        EXPECT_EQ(result.evalStatus, kLispEvalError);
        EXPECT_EQ(result.message, "LISP worker not running");
      } else {
        if (c.call == Call::RequestAfterExit) awaitChildExit();
        EXPECT_FALSE(client.request(LispWorkerKind::Handshake, 0,
                                    reinterpret_cast<const std::byte*>(payload.data()),
                                    payload.size(), &error));
      }
    }
    EXPECT_EQ(error, "LISP worker not running");
    client.stop();
    EXPECT_TRUE(noChildLeft());
  }
  ::unsetenv("KV_VANISHING_WORKER_MODE");
}

// A worker that is still there keeps the pipe's own failure text: one that never answers
// used to block the caller for ever and now times out, and one that closed its output is not
// mistaken for gone. stop() kills and reaps both.
TEST(LispWorkerClient, ALiveWorkerThatDoesNotAnswerFailsTheRead) {
  struct Case {
    const char* program;
    const char* mode;
  };
  // tail reads its input until the end and writes nothing before that.
  const Case cases[] = {{"/usr/bin/tail", nullptr},
                        {KV_VANISHING_LISP_WORKER_PATH, "close-output-and-wait"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode ? c.mode : c.program);
    if (c.mode) ::setenv("KV_VANISHING_WORKER_MODE", c.mode, 1);
    LispWorkerClient client(std::chrono::milliseconds(100));
    std::string error;
    EXPECT_FALSE(client.start(c.program, &error));
    EXPECT_EQ(error, "LISP worker read failed");
    EXPECT_TRUE(noChildLeft());
  }
  ::unsetenv("KV_VANISHING_WORKER_MODE");
}

}  // namespace
}  // namespace kv
