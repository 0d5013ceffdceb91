// The desktop program's handle on one LISP worker process.
#include "lisp/lisp_worker_client.h"

#include <string>
#include <utility>
#include <vector>

#include "lisp/lisp_context.h"
#include "lisp/lisp_printer.h"
#include "lisp/lisp_reader.h"

namespace kv {

namespace {

// Runs one worker process and talks to it in strict turns: a frame goes out, then its reply is
// awaited for up to replyTimeout_ per read. request carries the calls answered by a bare status,
// evaluate those answered by a record with text. Both check the reply against the sequence number
// that sendFrame drew from one shared counter. start must come first, since without a running
// worker both fail at once, and it succeeds only after a handshake.
LispEvalResult transportFailure(std::string message, std::string* error) {
  LispEvalResult result;
  result.evalStatus = kLispEvalError;
  result.message = std::move(message);
  if (error) *error = result.message;
  return result;
}

// Lets a caller report and leave in one statement; error may be null.
bool failWith(const char* message, std::string* error) {
  if (error) *error = message;
  return false;
}

}  // namespace

LispWorkerClient::~LispWorkerClient() {
  // A worker that is still running is sent a Shutdown frame first.
  stop();
}

bool LispWorkerClient::running() {
  return process_.pid() > 0 && process_.running();
}

bool LispWorkerClient::start(const std::filesystem::path& program, std::string* error) {
  // The client holds one worker at a time, so an earlier one is ended before the new launch.
  stop();
  std::string reason;
  // The launch reason is reduced to one of two fixed texts; rfind from position 0 is a prefix test
  // for "pipe".
  if (!process_.start({program.string()}, &reason))
    return failWith(reason.rfind("pipe", 0) == 0 ? "CreatePipe failed" : "CreateProcessW failed",
                    error);
  std::string handshakeError;
  // A launched process counts as started only when it answers with the right magic, version and
  // sequence, status 0 and no payload. Otherwise it is stopped again.
  if (!request(LispWorkerKind::Handshake, 0, nullptr, 0, &handshakeError)) {
    stop();
    if (error) *error = handshakeError;
    return false;
  }
  return true;
}

void LispWorkerClient::stop() {
  if (running()) {
    std::uint64_t sequence = 0;
    // The result is ignored and no reply is read, because the process is stopped next in either
    // case.
    sendFrame(LispWorkerKind::Shutdown, 0, 0, nullptr, 0, sequence);
    process_.stop(kLispWorkerStopGrace);
    return;
  }
  process_.stop(std::chrono::milliseconds(0));
}

bool LispWorkerClient::sendFrame(LispWorkerKind kind, std::uint64_t contextId,
                                 std::uint64_t sessionId, const std::byte* payload,
                                 std::size_t length, std::uint64_t& sequence) {
  LispWorkerFrameHeader header;
  header.kind = static_cast<std::uint16_t>(kind);
  // The narrowing loses nothing: request and evaluate limit the length to kLispMaxPayload first,
  // and stop sends 0.
  header.payloadLength = static_cast<std::uint32_t>(length);
  // The same number goes into the frame and back to the caller for the reply check. With sequence_
  // at 5, this frame carries 5 and the next one 6.
  header.sequence = sequence = sequence_++;
  header.contextId = contextId;
  header.sessionId = sessionId;
  std::byte bytes[kLispFrameHeaderSize];
  encodeLispFrameHeader(header, bytes);
  if (!process_.writeAll(bytes, sizeof bytes)) return false;
  // An empty payload may come with a null pointer, so nothing more is written for it.
  return length == 0 || process_.writeAll(payload, length);
}

platform::PipeReadResult LispWorkerClient::readReplyHeader(LispWorkerFrameHeader& header) {
  std::byte bytes[kLispFrameHeaderSize];
  const platform::PipeReadResult read = process_.readExact(bytes, sizeof bytes, replyTimeout_);
  // On a timeout or a broken pipe the caller's header keeps its earlier contents.
  if (read == platform::PipeReadResult::Ok) header = decodeLispFrameHeader(bytes);
  return read;
}

const char* LispWorkerClient::pipeFailure(const char* message, bool pipeBroke) {
  // A pipe breaks a moment before its worker has finished exiting, so a broken pipe waits for
  // the exit (as long as a reply may take); a read that timed out has a worker still there.
  const bool ended = pipeBroke ? process_.waitForExit(replyTimeout_) : !running();
  // The caller's message is used only if the worker outlived the failure; otherwise its end is the
  // more telling cause.
  return ended ? "LISP worker not running" : message;
}

bool LispWorkerClient::drain(std::uint64_t length) {
  std::byte scratch[4096];
  while (length > 0) {
    // A length of 10000 is read as 4096, 4096 and 1808 bytes. The timeout applies to each piece,
    // not to the whole.
    const std::size_t chunk =
        length < sizeof scratch ? static_cast<std::size_t>(length) : sizeof scratch;
    if (process_.readExact(scratch, chunk, replyTimeout_) != platform::PipeReadResult::Ok)
      return false;
    length -= chunk;
  }
  return true;
}

bool LispWorkerClient::request(LispWorkerKind kind, std::uint64_t contextId,
                               const std::byte* payload, std::size_t length, std::string* error,
                               std::uint64_t sessionId) {
  if (!running()) return failWith("LISP worker not running", error);
  // Tested before anything is sent, so a refused payload leaves the stream untouched for the next
  // call.
  if (length > kLispMaxPayload) return failWith("LISP payload too large for worker", error);
  std::uint64_t sequence = 0;
  if (!sendFrame(kind, contextId, sessionId, payload, length, sequence))
    return failWith(pipeFailure("LISP worker write failed", true), error);
  LispWorkerFrameHeader reply;
  const platform::PipeReadResult read = readReplyHeader(reply);
  if (read != platform::PipeReadResult::Ok)
    return failWith(
        pipeFailure("LISP worker read failed", read != platform::PipeReadResult::TimedOut), error);
  // The sequence test catches a reply to an earlier request, such as one whose wait had timed out.
  if (!reply.hasMagic() || reply.version != kLispFrameVersion || reply.sequence != sequence)
    return failWith("LISP worker protocol mismatch", error);
  if (reply.status != 0) {
    // Drained so that the next round trip starts on a frame boundary.
    drain(reply.payloadLength);
    if (error) *error = "LISP worker status " + std::to_string(reply.status);
    return false;
  }
  // No call made through here expects data back, so a payload is an error even with status 0. It
  // is read off first to keep the stream on a frame boundary.
  if (reply.payloadLength != 0) {
    drain(reply.payloadLength);
    return failWith("LISP worker response size mismatch", error);
  }
  return true;
}

bool LispWorkerClient::registerContext(const LispWorkerContext& context, std::string* error) {
  std::byte payload[kLispWorkerContextSize];
  encodeLispWorkerContext(context, payload);
  return request(LispWorkerKind::RegisterContext, context.contextId, payload, sizeof payload,
                 error);
}

// The outcome is taken from evalStatus in the reply record. A transport failure is returned in the
// same form, as kLispEvalError with its text in message, so callers handle one result type.
LispEvalResult LispWorkerClient::evaluate(LispWorkerKind kind, std::string_view text,
                                          std::uint64_t contextId, std::uint64_t sessionId,
                                          std::string* error) {
  if (!running()) return transportFailure("LISP worker not running", error);
  if (text.size() > kLispMaxPayload)
    return transportFailure("LISP payload too large for worker", error);
  std::uint64_t sequence = 0;
  if (!sendFrame(kind, contextId, sessionId, reinterpret_cast<const std::byte*>(text.data()),
                 text.size(), sequence))
    return transportFailure(pipeFailure("LISP worker eval write failed", true), error);
  LispWorkerFrameHeader header;
  const platform::PipeReadResult read = readReplyHeader(header);
  if (read != platform::PipeReadResult::Ok)
    return transportFailure(
        pipeFailure("LISP worker eval read failed", read != platform::PipeReadResult::TimedOut),
        error);
  // The lower bound guarantees the 64 bytes that decodeLispEvalReply reads; the upper one limits
  // the allocation below to 1 MiB.
  if (!header.hasMagic() || header.version != kLispFrameVersion || header.sequence != sequence ||
      header.payloadLength < kLispEvalReplyFixedSize || header.payloadLength > kLispMaxPayload)
    return transportFailure("LISP worker eval protocol mismatch", error);
  std::vector<std::byte> payload(header.payloadLength);
  const platform::PipeReadResult payloadRead =
      process_.readExact(payload.data(), payload.size(), replyTimeout_);
  if (payloadRead != platform::PipeReadResult::Ok)
    return transportFailure(pipeFailure("LISP worker eval payload read failed",
                                        payloadRead != platform::PipeReadResult::TimedOut),
                            error);
  const LispEvalReply record = decodeLispEvalReply(payload.data());
  // The subtraction cannot wrap after the size test above. A payload of 100 bytes must announce 36
  // bytes of text.
  if (payload.size() - kLispEvalReplyFixedSize != record.textLength)
    return transportFailure("LISP worker eval payload size mismatch", error);

  LispEvalResult result;
  result.evalStatus = record.evalStatus;
  result.steps = record.steps;
  result.sessionId = record.sessionId;
  // Only a view into payload, so each branch below copies or parses what the result is to keep.
  const std::string_view replyText(
      reinterpret_cast<const char*>(payload.data() + kLispEvalReplyFixedSize), record.textLength);
  if (result.evalStatus == kLispEvalOk) {
    std::optional<LispValue> value = LispReader::readOne(replyText);
    // Text that is not exactly one readable form is kept as a string value, and the status stays
    // Ok.
    result.value = value ? std::move(*value) : LispValue::makeString(std::string(replyText));
  } else if (result.evalStatus == kLispEvalHostCall) {
    LispHostCall call;
    call.name = record.hostCall;
    std::optional<LispValue> args = LispReader::readOne(replyText);
    // The arguments arrive as one printed list. Anything else, nil included, leaves args empty
    // while the call itself is still reported.
    if (args && args->listOrNull()) call.args = std::move(*args->listOrNull());
    result.message = "CAD host call required: " + call.name;
    result.hostCall = std::move(call);
  } else {
    // For the remaining statuses the text is the message, and value stays nil.
    result.message.assign(replyText);
  }
  if (error) {
    // A host call is a pause, not an error: the caller answers it through resume with the session
    // id in the result.
    if (result.evalStatus == kLispEvalOk || result.evalStatus == kLispEvalHostCall) {
      error->clear();
    } else {
      *error = result.message;
    }
  }
  return result;
}

LispEvalResult LispWorkerClient::resume(std::uint64_t sessionId, const LispValue& answer,
                                        std::string* error) {
  // Frames that belong to no session carry 0, so it cannot name one to resume.
  if (sessionId == 0) return transportFailure("LISP resume requires a non-zero session id", error);
  // The answer crosses as printed text, and the temporary string outlives the call that views it.
  // The context id is sent as 0, leaving the session id to name the evaluation.
  return evaluate(LispWorkerKind::Resume, printLispValue(answer), 0, sessionId, error);
}

bool LispWorkerClient::cancel(std::uint64_t sessionId) {
  if (sessionId == 0) return false;
  // The reason for a failure is not passed on; true means the worker answered with status 0.
  return request(LispWorkerKind::Cancel, 0, nullptr, 0, nullptr, sessionId);
}

}  // namespace kv
