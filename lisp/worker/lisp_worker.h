// The LISP worker program's state and request loop: contexts, the global evaluator and the
// sessions suspended at host calls, served one frame at a time over the standard streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lisp/lisp_eval_result.h"
#include "lisp/lisp_frame_protocol.h"
#include "lisp/worker/lisp_context_table.h"
#include "lisp/worker/lisp_evaluator.h"

namespace kv {

// An evaluation stopped at a host call; resumed by running source again with the answers.
struct LispWorkerSession {
  std::uint64_t sessionId = 0;
  std::uint64_t contextId = 0;
  std::string source;
  LispEvaluator snapshot;
  LispHostTranscript transcript;
  LispHostCall pendingCall;
};

// Exactly one form, read as every other LISP text is.
std::optional<LispValue> parseHostAnswer(std::string_view text, std::string* error);

class LispWorker {
 public:
  // Serves requests from standard input until it ends, a Shutdown, or a fault; the exit code.
  int run();

  static bool readStdin(void* buffer, std::size_t count);
  static bool writeStdout(const void* bytes, std::size_t count);

  // One request whose header passed the magic, version and length checks (Shutdown aside):
  // the reply status, with the reply payload in reply.
  LispWorkerStatus serve(const LispWorkerFrameHeader& request, std::span<const std::byte> payload,
                         std::vector<std::byte>& reply);

  static LispWorkerStatus encodeEvalReply(const LispEvalResult& result, std::uint64_t sessionId,
                                          std::vector<std::byte>& payload);

  const LispEvaluator& globalEvaluator() const { return global_; }
  std::size_t sessionCount() const { return sessions_.size(); }

 private:
  LispWorkerStatus evaluate(const LispWorkerFrameHeader& request, std::string_view source,
                            std::vector<std::byte>& reply);
  LispWorkerStatus resume(const LispWorkerFrameHeader& request, std::string_view answer,
                          std::vector<std::byte>& reply);
  std::uint64_t newSessionId();

  LispContextTable contexts_;
  LispEvaluator global_;
  std::unordered_map<std::uint64_t, LispWorkerSession> sessions_;
  std::uint64_t sessionCounter_ = 0;
};

}  // namespace kv
