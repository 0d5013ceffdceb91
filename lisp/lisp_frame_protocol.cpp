// The binary frames the desktop program and the LISP worker exchange over the worker's
// standard streams.
#include "lisp/lisp_frame_protocol.h"

#include <cstring>

#include "core/codec/little_endian.h"

namespace kv {

// Converts the two fixed-size records of the pipe, the frame header and the fixed part of an eval
// reply, between structs and bytes. Each encoder clears its whole record and then stores the
// fields at fixed little-endian offsets; the matching decoder reads the same offsets, so the two
// must change together. The buffers must have the full record size, and the decoders judge
// nothing: magic, version and lengths are for the caller to test.
bool LispWorkerFrameHeader::hasMagic() const {
  return std::memcmp(magic, kLispFrameMagic, sizeof magic) == 0;
}

void encodeLispFrameHeader(const LispWorkerFrameHeader& header, std::byte* out) {
  std::memset(out, 0, kLispFrameHeaderSize);
  std::memcpy(out, header.magic, 4);
  storeU16Le(out + 4, header.version);
  storeU16Le(out + 6, header.kind);
  storeU32Le(out + 8, header.payloadLength);
  storeU32Le(out + 12, header.status);
  storeU64Le(out + 16, header.sequence);
  storeU64Le(out + 24, header.contextId);
  storeU64Le(out + 32, header.sessionId);
}

LispWorkerFrameHeader decodeLispFrameHeader(const std::byte* in) {
  LispWorkerFrameHeader header;
  std::memcpy(header.magic, in, 4);
  header.version = loadU16Le(in + 4);
  header.kind = loadU16Le(in + 6);
  header.payloadLength = loadU32Le(in + 8);
  header.status = loadU32Le(in + 12);
  header.sequence = loadU64Le(in + 16);
  header.contextId = loadU64Le(in + 24);
  header.sessionId = loadU64Le(in + 32);
  return header;
}

void encodeLispEvalReply(const LispEvalReply& reply, std::byte* out) {
  // Gives byte 1, the tail of the name field and bytes 56 to 63 a defined zero.
  std::memset(out, 0, kLispEvalReplyFixedSize);
  out[0] = static_cast<std::byte>(reply.evalStatus);
  storeU16Le(out + 2, reply.hostArgCount);
  storeU32Le(out + 4, reply.textLength);
  storeU64Le(out + 8, reply.steps);
  // The name field keeps a terminating NUL.
  const std::size_t nameBytes = reply.hostCall.size() < kLispHostCallNameField - 1
                                    ? reply.hostCall.size()
                                    : kLispHostCallNameField - 1;
  // A 40-byte name is cut to 31 bytes, and byte 47 keeps its zero.
  std::memcpy(out + 16, reply.hostCall.data(), nameBytes);
  storeU64Le(out + 48, reply.sessionId);
}

LispEvalReply decodeLispEvalReply(const std::byte* in) {
  LispEvalReply reply;
  reply.evalStatus = std::to_integer<std::uint8_t>(in[0]);
  reply.hostArgCount = loadU16Le(in + 2);
  reply.textLength = loadU32Le(in + 4);
  reply.steps = loadU64Le(in + 8);
  const char* name = reinterpret_cast<const char*>(in + 16);
  std::size_t nameLength = 0;
  // The bound ends the scan after 32 bytes if the field has no NUL, short of the session id at
  // offset 48.
  while (nameLength < kLispHostCallNameField && name[nameLength] != '\0')
    ++nameLength;
  reply.hostCall.assign(name, nameLength);
  reply.sessionId = loadU64Le(in + 48);
  return reply;
}

}  // namespace kv
