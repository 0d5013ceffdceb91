// The desktop program's handle on one LISP worker process: starts it, performs the framed
// round trips and turns replies into results and one-line error texts.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

#include "lisp/lisp_eval_result.h"
#include "lisp/lisp_frame_protocol.h"
#include "platform/process/child_process.h"

namespace kv {

struct LispWorkerContext;

// A reply normally comes within the step limit's run time; a worker silent for this long is
// hung, and waiting longer would freeze the window.
inline constexpr std::chrono::milliseconds kLispWorkerReplyTimeout{30000};
// Time a stopping worker gets to exit by itself before its process group is killed.
inline constexpr std::chrono::milliseconds kLispWorkerStopGrace{1000};

class LispWorkerClient {
 public:
  explicit LispWorkerClient(std::chrono::milliseconds replyTimeout = kLispWorkerReplyTimeout)
      : replyTimeout_(replyTimeout) {}
  ~LispWorkerClient();
  LispWorkerClient(const LispWorkerClient&) = delete;
  LispWorkerClient& operator=(const LispWorkerClient&) = delete;

  // Starts the program (stopping any worker this client runs) and performs the handshake.
  bool start(const std::filesystem::path& program, std::string* error = nullptr);
  void stop();

  // One round trip whose reply must be status 0 with no payload.
  bool request(LispWorkerKind kind, std::uint64_t contextId, const std::byte* payload,
               std::size_t length, std::string* error = nullptr, std::uint64_t sessionId = 0);
  bool registerContext(const LispWorkerContext& context, std::string* error = nullptr);

  // Kind Evaluate with a source text or Resume with a printed answer.
  LispEvalResult evaluate(LispWorkerKind kind, std::string_view text, std::uint64_t contextId,
                          std::uint64_t sessionId, std::string* error = nullptr);
  LispEvalResult resume(std::uint64_t sessionId, const LispValue& answer,
                        std::string* error = nullptr);
  bool cancel(std::uint64_t sessionId);

  // A worker process was started and has not ended.
  bool running();

 private:
  bool sendFrame(LispWorkerKind kind, std::uint64_t contextId, std::uint64_t sessionId,
                 const std::byte* payload, std::size_t length, std::uint64_t& sequence);
  platform::PipeReadResult readReplyHeader(LispWorkerFrameHeader& header);
  bool drain(std::uint64_t length);
  // The text for a failed pipe call: one text for a worker that has ended, whichever of the
  // still-active test, the write or the read noticed it first.
  const char* pipeFailure(const char* message, bool pipeBroke);

  std::uint64_t sequence_ = 1;
  platform::ChildProcess process_;
  std::chrono::milliseconds replyTimeout_;
};

}  // namespace kv
