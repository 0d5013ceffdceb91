// The worker program itself: frames over its standard streams, header faults and exit codes.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "lisp/lisp_frame_protocol.h"
#include "platform/process/child_process.h"
#include "tests/lisp/lisp_worker_test_support.h"

namespace kv {
namespace {

using test::frameBytes;
using test::requestHeader;

// Runs the worker as a real child process and judges it by its output bytes and exit code alone.
// Each test builds its whole input up front, and runWorker sends it, closes the input and gathers
// the output until a read stops returning Ok. replyHeaders then cuts that output back into frames.
// Because nothing is sent in answer to a reply, a sequence that depends on worker state, such as a
// Resume, has to predict the session id. kWait is passed to each read and to the final stop.
constexpr std::chrono::milliseconds kWait{20000};

struct WorkerRun {
  std::string output;
  std::optional<int> exitCode;
};

// Feeds input to a fresh worker, closes its input and collects everything it writes.
WorkerRun runWorker(const std::string& input) {
  platform::ChildProcess child;
  std::string reason;
  // The function returns a value, so ASSERT_TRUE, which needs a void function, cannot be used
  // here; a failed start is recorded and the run goes on.
  EXPECT_TRUE(child.start({KV_LISP_WORKER_PATH}, &reason)) << reason;
  // A worker that exits early stops reading; the write then fails, which is fine here.
  child.writeAll(input.data(), input.size());
  // Closing the input is what lets the worker see the end of the stream; without it a worker that
  // got no Shutdown would go on waiting for another frame.
  child.closeInput();
  WorkerRun run;
  char buffer[4096];
  while (true) {
    std::size_t got = 0;
    const platform::PipeReadResult result = child.readExact(buffer, sizeof buffer, kWait, &got);
    // Append before testing the result: replies shorter than the 4096-byte buffer arrive with the
    // read that ends the loop, and breaking first would drop them.
    run.output.append(buffer, got);
    if (result != platform::PipeReadResult::Ok) break;
  }
  run.exitCode = child.stop(kWait);
  return run;
}

// Steps from header to header using each decoded payloadLength. Payloads are joined without
// separators, so callers search the text instead of matching it to a reply.
std::vector<LispWorkerFrameHeader> replyHeaders(const std::string& output,
                                                std::string* payloads = nullptr) {
  std::vector<LispWorkerFrameHeader> headers;
  std::size_t at = 0;
  while (output.size() - at >= kLispFrameHeaderSize) {
    const LispWorkerFrameHeader header =
        decodeLispFrameHeader(reinterpret_cast<const std::byte*>(output.data() + at));
    at += kLispFrameHeaderSize;
    if (payloads) payloads->append(output, at, header.payloadLength);
    at += header.payloadLength;
    headers.push_back(header);
  }
  return headers;
}

TEST(LispWorkerProgram, EmptyInputExitsQuietly) {
  const WorkerRun run = runWorker("");
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "");
}

TEST(LispWorkerProgram, HeaderFaultsAnswerOnceAndExit) {
  struct Case {
    const char* name;
    std::string input;
    std::uint32_t status;
    int exitCode;
  };
  LispWorkerFrameHeader badMagic = requestHeader(LispWorkerKind::Handshake);
  badMagic.magic[0] = 'X';
  LispWorkerFrameHeader oldVersion = requestHeader(LispWorkerKind::Handshake);
  oldVersion.version = 2;
  LispWorkerFrameHeader tooLong = requestHeader(LispWorkerKind::Evaluate);
  std::string tooLongBytes = frameBytes(tooLong, "");
  // The length field is patched after framing because frameBytes always writes the real payload
  // size. The low byte comes first: 0x01 + 0x00 * 256 + 0x10 * 65536 = 1,048,577, and byte 11
  // stays zero.
  tooLongBytes[8] = 0x01;
  tooLongBytes[9] = 0x00;
  tooLongBytes[10] = 0x10;  // 1,048,577
  // A valid request follows each faulty header. A worker that carried on after the fault would
  // answer it too, and the exact output size checked below would no longer match.
  const std::string later = frameBytes(requestHeader(LispWorkerKind::Handshake), "");
  const Case cases[] = {
      {"bad magic", frameBytes(badMagic, "") + later, 1, 2},
      {"version 2", frameBytes(oldVersion, "") + later, 2, 3},
      {"payload of 1 MiB + 1", tooLongBytes + later, 3, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const WorkerRun run = runWorker(c.input);
    EXPECT_EQ(run.exitCode, c.exitCode);
    ASSERT_EQ(run.output.size(), kLispFrameHeaderSize);
    const LispWorkerFrameHeader reply = replyHeaders(run.output)[0];
    EXPECT_TRUE(reply.hasMagic());
    EXPECT_EQ(reply.version, kLispFrameVersion);
    EXPECT_EQ(reply.status, c.status);
    EXPECT_EQ(reply.payloadLength, 0u);
  }
}

TEST(LispWorkerProgram, CutInputEndsWithoutReply) {
  const std::string handshake = frameBytes(requestHeader(LispWorkerKind::Handshake), "");
  // Ten bytes are less than a header, and the worker treats that like the end of input, with exit
  // code 0. A complete header whose payload is one byte short ends with 5 instead.
  WorkerRun run = runWorker(handshake.substr(0, 10));
  EXPECT_EQ(run.exitCode, 0);
  EXPECT_EQ(run.output, "");
  LispWorkerFrameHeader header = requestHeader(LispWorkerKind::Evaluate);
  std::string cut = frameBytes(header, "(+ 1 2)");
  cut.pop_back();
  run = runWorker(cut);
  EXPECT_EQ(run.exitCode, 5);
  EXPECT_EQ(run.output, "");
}

TEST(LispWorkerProgram, ServesASequenceAndRepeatsHeaderFields) {
  std::string input;
  LispWorkerFrameHeader header = requestHeader(LispWorkerKind::Handshake, 77);
  header.sequence = 100;
  input += frameBytes(header, "0123456789");
  header = requestHeader(256, 3);
  header.sequence = 101;
  input += frameBytes(header, "");
  header = requestHeader(LispWorkerKind::Evaluate);
  header.sequence = 102;
  input += frameBytes(header, "(WHILE T)");
  header.sequence = 103;
  input += frameBytes(header, "(SETQ P (GETPOINT)) (LIST P P)");
  // Session 1 is the evaluation suspended at GETPOINT by frame 103. The payload becomes the value
  // of P, which gives ((1 2 0) (1 2 0)).
  header = requestHeader(LispWorkerKind::Resume, 0, 1);
  header.sequence = 104;
  input += frameBytes(header, "(1 2 0)");
  header = requestHeader(LispWorkerKind::Evaluate);
  header.sequence = 105;
  // The parentheses balance, so the nesting depth is the only thing wrong with this text.
  input += frameBytes(header, std::string(513, '(') + "A" + std::string(513, ')'));
  header = requestHeader(LispWorkerKind::Shutdown);
  header.sequence = 106;
  input += frameBytes(header, "ignored");
  header = requestHeader(LispWorkerKind::Handshake);
  header.sequence = 107;
  input += frameBytes(header, "");

  const WorkerRun run = runWorker(input);
  EXPECT_EQ(run.exitCode, 0);
  std::string payloads;
  const std::vector<LispWorkerFrameHeader> replies = replyHeaders(run.output, &payloads);
  ASSERT_EQ(replies.size(), 7u);  // nothing after the Shutdown
  // Both tables are in request order. For example, entry 1 is the unknown kind 256, answered with
  // status 6 and its kind repeated, and entry 3 is the GETPOINT suspension with status 11. The
  // failures in between do not stop the worker.
  const std::uint32_t statuses[] = {0, 6, 10, 11, 0, 8, 0};
  const std::uint16_t kinds[] = {1, 256, 7, 7, 8, 7, 255};
  for (std::size_t i = 0; i < replies.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(replies[i].sequence, 100 + i);
    EXPECT_EQ(replies[i].status, statuses[i]);
    EXPECT_EQ(replies[i].kind, kinds[i]);
    EXPECT_EQ(replies[i].sessionId, 0u);
  }
  EXPECT_EQ(replies[0].contextId, 77u);
  EXPECT_EQ(replies[0].payloadLength, 0u);
  EXPECT_EQ(replies[1].contextId, 3u);
  EXPECT_NE(payloads.find("LISP evaluation step limit exceeded"), std::string::npos);
  EXPECT_NE(payloads.find("GETPOINT"), std::string::npos);
  EXPECT_NE(payloads.find("((1 2 0) (1 2 0))"), std::string::npos);
  EXPECT_NE(payloads.find("parser nesting limit exceeded"), std::string::npos);
}

TEST(LispWorkerProgram, LargestPayloadIsServed) {
  LispWorkerFrameHeader header = requestHeader(LispWorkerKind::Handshake);
  const WorkerRun run = runWorker(frameBytes(header, std::string(kLispMaxPayload, 'x')));
  // There is no Shutdown here; the end of input after a complete frame is enough for exit code 0.
  EXPECT_EQ(run.exitCode, 0);
  ASSERT_EQ(run.output.size(), kLispFrameHeaderSize);
  EXPECT_EQ(replyHeaders(run.output)[0].status, 0u);
}

}  // namespace
}  // namespace kv
