// The LISP worker's request loop and the dispatch of one request to its handler.
#include "lisp/worker/lisp_worker.h"

#include "lisp/worker/coordinate_services.h"
#include "platform/process/std_streams.h"

namespace kv {

bool LispWorker::readStdin(void* buffer, std::size_t count) {
  return platform::readStdinExact(buffer, count);
}

bool LispWorker::writeStdout(const void* bytes, std::size_t count) {
  return platform::writeStdoutAll(bytes, count);
}

// Strictly one reply per request, in the order read. The header is checked before the payload is
// read, and the payload is read whole before it is served, so each pass starts at a frame
// boundary.
int LispWorker::run() {
  while (true) {
    std::byte headerBytes[kLispFrameHeaderSize];
    // Input that ends before a full header is the normal way out, so it is not reported as a
    // fault.
    if (!readStdin(headerBytes, sizeof headerBytes))
      return static_cast<int>(LispWorkerExitCode::Done);
    const LispWorkerFrameHeader request = decodeLispFrameHeader(headerBytes);

    // Echoing kind, sequence and context lets the other side match the reply to its request.
    LispWorkerFrameHeader replyHeader;
    replyHeader.kind = request.kind;
    replyHeader.sequence = request.sequence;
    replyHeader.contextId = request.contextId;
    std::byte replyBytes[kLispFrameHeaderSize];
    // After a header fault the stream is off its frame boundary: answer once and leave.
    const auto refuse = [&](LispWorkerStatus status, LispWorkerExitCode code) {
      replyHeader.status = static_cast<std::uint32_t>(status);
      encodeLispFrameHeader(replyHeader, replyBytes);
      writeStdout(replyBytes, sizeof replyBytes);
      return static_cast<int>(code);
    };
    if (!request.hasMagic())
      return refuse(LispWorkerStatus::BadMagic, LispWorkerExitCode::BadMagic);
    if (request.version != kLispFrameVersion)
      return refuse(LispWorkerStatus::BadVersion, LispWorkerExitCode::BadVersion);
    // Must come before the allocation below, which trusts the stated length for its size.
    if (request.payloadLength > kLispMaxPayload)
      return refuse(LispWorkerStatus::BadPayload, LispWorkerExitCode::PayloadTooLarge);

    std::vector<std::byte> payload(request.payloadLength);
    if (!payload.empty() && !readStdin(payload.data(), payload.size()))
      return static_cast<int>(LispWorkerExitCode::PayloadReadFailed);

    // Handled after the payload read and answered with a bare header. The loop never hands
    // Shutdown to serve, and the write result is ignored because the process leaves anyway.
    if (request.kind == static_cast<std::uint16_t>(LispWorkerKind::Shutdown))
      return refuse(LispWorkerStatus::Ok, LispWorkerExitCode::Done);

    std::vector<std::byte> reply;
    // The payload length is known only once serve has filled reply, so the header is encoded after
    // it and written first.
    replyHeader.status = static_cast<std::uint32_t>(serve(request, payload, reply));
    replyHeader.payloadLength = static_cast<std::uint32_t>(reply.size());
    encodeLispFrameHeader(replyHeader, replyBytes);
    if (!writeStdout(replyBytes, sizeof replyBytes))
      return static_cast<int>(LispWorkerExitCode::HeaderWriteFailed);
    if (!reply.empty() && !writeStdout(reply.data(), reply.size()))
      return static_cast<int>(LispWorkerExitCode::PayloadWriteFailed);
  }
}

LispWorkerStatus LispWorker::serve(const LispWorkerFrameHeader& request,
                                   std::span<const std::byte> payload,
                                   std::vector<std::byte>& reply) {
  reply.clear();
  // A view into payload, not a copy: it lasts only for this request. evaluate copies the source
  // into the session when it must outlive the request.
  const std::string_view text(reinterpret_cast<const char*>(payload.data()), payload.size());
  // The raw number is compared with each kind, so a value outside the enum lands in default and is
  // answered, not treated as a stream fault.
  switch (request.kind) {
    case static_cast<std::uint16_t>(LispWorkerKind::Handshake):
    case static_cast<std::uint16_t>(LispWorkerKind::Shutdown):
      return LispWorkerStatus::Ok;
    case static_cast<std::uint16_t>(LispWorkerKind::RegisterContext):
      return contexts_.registerContext(payload, request.contextId);
    case static_cast<std::uint16_t>(LispWorkerKind::PointToCell):
    case static_cast<std::uint16_t>(LispWorkerKind::CellToFrame):
    case static_cast<std::uint16_t>(LispWorkerKind::TransformPoint):
      return servePointService(static_cast<LispWorkerKind>(request.kind), contexts_,
                               request.contextId, payload, reply);
    case static_cast<std::uint16_t>(LispWorkerKind::CoordinateListOp):
      // coordinateListOp gets bare pointers without sizes, so both records must have exactly the
      // fixed size before the call.
      if (payload.size() != kLispServiceRecordSize) return LispWorkerStatus::BadPayload;
      reply.resize(kLispServiceRecordSize);
      return coordinateListOp(payload.data(), reply.data());
    case static_cast<std::uint16_t>(LispWorkerKind::Evaluate):
      return evaluate(request, text, reply);
    case static_cast<std::uint16_t>(LispWorkerKind::Resume):
      return resume(request, text, reply);
    case static_cast<std::uint16_t>(LispWorkerKind::Cancel):
      // Erasing an id that is unknown or already finished does nothing, so a repeated or late
      // Cancel also gets Ok.
      if (request.sessionId != 0) sessions_.erase(request.sessionId);
      return LispWorkerStatus::Ok;
    default:
      return LispWorkerStatus::UnknownKind;
  }
}

}  // namespace kv
