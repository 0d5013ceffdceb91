// Fuzzes the LISP worker's request handling: a header kind and ids, then a payload, served
// by one worker that keeps its contexts, globals and sessions across inputs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "core/codec/little_endian.h"
#include "lisp/worker/lisp_worker.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static kv::LispWorker worker;
  if (size < 5) return 0;
  const auto* bytes = reinterpret_cast<const std::byte*>(data);
  kv::LispWorkerFrameHeader header;
  header.kind = kv::loadU16Le(bytes);
  header.contextId = std::to_integer<std::uint8_t>(bytes[2]) % 4;
  header.sessionId = kv::loadU16Le(bytes + 3) % 8;
  std::vector<std::byte> reply;
  const std::span<const std::byte> payload(bytes + 5, size - 5);
  worker.serve(header, payload, reply);
  if (reply.size() > kv::kLispMaxPayload) std::abort();
  return 0;
}
