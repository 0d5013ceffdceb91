// Builds request frames and reads reply records for tests of the LISP worker.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "core/codec/little_endian.h"
#include "lisp/lisp_context.h"
#include "lisp/lisp_frame_protocol.h"

namespace kv::test {

// Turns plain values into the byte layouts the worker reads, and eval replies back into text, so
// that tests do not repeat offsets. Headers start from the protocol's defaults and carry only a
// kind, context and session. In-process tests pass them on with a separate payload, while
// frameBytes joins both for a pipe. The raw integer overload allows kinds that the enumeration
// lacks.
inline LispWorkerFrameHeader requestHeader(std::uint16_t kind, std::uint64_t contextId = 0,
                                           std::uint64_t sessionId = 0) {
  LispWorkerFrameHeader header;
  header.kind = kind;
  header.contextId = contextId;
  header.sessionId = sessionId;
  return header;
}

inline LispWorkerFrameHeader requestHeader(LispWorkerKind kind, std::uint64_t contextId = 0,
                                           std::uint64_t sessionId = 0) {
  return requestHeader(static_cast<std::uint16_t>(kind), contextId, sessionId);
}

inline std::vector<std::byte> bytesOf(std::string_view text) {
  std::vector<std::byte> out(text.size());
  // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
  if (!text.empty()) std::memcpy(out.data(), text.data(), text.size());
  return out;
}

inline std::vector<std::byte> contextBytes(const LispWorkerContext& context) {
  std::vector<std::byte> out(kLispWorkerContextSize);
  encodeLispWorkerContext(context, out.data());
  return out;
}

// Three doubles fill bytes 0 to 23 and the frame codes follow. The codes are not checked, so tests
// can send invalid ones.
inline std::vector<std::byte> framedPoint(double x, double y, double z, std::uint8_t source,
                                          std::uint8_t target) {
  std::vector<std::byte> out(kLispFramedPointSize);
  storeF64Le(out.data(), x);
  storeF64Le(out.data() + 8, y);
  storeF64Le(out.data() + 16, z);
  out[24] = static_cast<std::byte>(source);
  out[25] = static_cast<std::byte>(target);
  return out;
}

// The frame as it goes over the pipe: header, then payload.
inline std::string frameBytes(LispWorkerFrameHeader header, std::string_view payload) {
  // The header is a copy, so the caller can reuse its own; any length set there is replaced by the
  // real size.
  header.payloadLength = static_cast<std::uint32_t>(payload.size());
  std::byte bytes[kLispFrameHeaderSize];
  encodeLispFrameHeader(header, bytes);
  std::string out(reinterpret_cast<const char*>(bytes), sizeof bytes);
  out.append(payload);
  return out;
}

// The text of an eval reply payload.
inline std::string evalReplyText(const std::vector<std::byte>& payload) {
  // Returns a marker instead of reading past a short payload, so a failed comparison shows what
  // happened.
  if (payload.size() < kLispEvalReplyFixedSize) return "<short reply>";
  return std::string(reinterpret_cast<const char*>(payload.data()) + kLispEvalReplyFixedSize,
                     payload.size() - kLispEvalReplyFixedSize);
}

}  // namespace kv::test
