// The binary frames the desktop program and the LISP worker exchange over the worker's
// standard streams: header, kinds, statuses, exit codes and the eval reply record.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace kv {

inline constexpr std::size_t kLispFrameHeaderSize = 64;
inline constexpr std::uint16_t kLispFrameVersion = 3;
inline constexpr char kLispFrameMagic[4] = {'K', 'L', 'S', 'P'};
// Largest payload either side accepts; larger frames mean a broken or hostile peer.
inline constexpr std::uint32_t kLispMaxPayload = 0x100000;
inline constexpr std::size_t kLispEvalReplyFixedSize = 64;
// The eval reply's text plus its fixed part must still fit one payload.
inline constexpr std::size_t kLispMaxEvalReplyText = kLispMaxPayload - kLispEvalReplyFixedSize;
inline constexpr std::size_t kLispHostCallNameField = 32;
inline constexpr std::size_t kLispFramedPointSize = 32;
inline constexpr std::size_t kLispServiceRecordSize = 64;

enum class LispWorkerKind : std::uint16_t {
  Handshake = 1,
  RegisterContext = 2,
  PointToCell = 3,
  CellToFrame = 4,
  TransformPoint = 5,
  CoordinateListOp = 6,
  Evaluate = 7,
  Resume = 8,
  Cancel = 9,
  Shutdown = 255,
};

enum class LispWorkerStatus : std::uint32_t {
  Ok = 0,
  BadMagic = 1,
  BadVersion = 2,
  BadPayload = 3,
  UnknownContext = 4,
  ConversionFailed = 5,
  UnknownKind = 6,
  NotFinite = 7,
  EvalParseError = 8,
  EvalFailed = 9,
  EvalStepLimit = 10,
  EvalHostCall = 11,
};

enum class LispWorkerExitCode : int {
  Done = 0,
  BadMagic = 2,
  BadVersion = 3,
  PayloadTooLarge = 4,
  PayloadReadFailed = 5,
  HeaderWriteFailed = 6,
  PayloadWriteFailed = 7,
};

struct LispWorkerFrameHeader {
  char magic[4] = {'K', 'L', 'S', 'P'};
  std::uint16_t version = kLispFrameVersion;
  std::uint16_t kind = 0;
  std::uint32_t payloadLength = 0;
  std::uint32_t status = 0;
  std::uint64_t sequence = 0;
  std::uint64_t contextId = 0;
  std::uint64_t sessionId = 0;

  bool hasMagic() const;
};

// Writes the 64 header bytes; the reserved bytes are zero.
void encodeLispFrameHeader(const LispWorkerFrameHeader& header, std::byte* out);
LispWorkerFrameHeader decodeLispFrameHeader(const std::byte* in);

// The fixed 64-byte part of the reply to Evaluate and Resume; the text follows it.
struct LispEvalReply {
  std::uint8_t evalStatus = 0;
  std::uint16_t hostArgCount = 0;
  std::uint32_t textLength = 0;
  std::uint64_t steps = 0;
  std::string hostCall;  // at most 31 bytes are sent
  std::uint64_t sessionId = 0;
};

void encodeLispEvalReply(const LispEvalReply& reply, std::byte* out);
LispEvalReply decodeLispEvalReply(const std::byte* in);

}  // namespace kv
