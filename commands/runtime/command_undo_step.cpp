// Undo inside a running LINE or POLYLINE: one segment, vertex or pending option per call.
#include "commands/runtime/command_runtime.h"
#include "document/document.h"

namespace kv {
namespace {

// Takes back the newest segment with its end point and grid node. All checks and the erase come
// before the draft lists are shortened, so a refusal leaves them as they were.
CommandReply undoLineSegment(CommandRuntime& runtime) {
  if (runtime.segmentIds.empty()) return CommandReply::failure("No LINE segment to undo.");
  // A chain of 2 segments has 3 points and 3 grid nodes. Since one segment exists at this point,
  // at least one point remains after the pops, which the back() calls below rely on.
  if (runtime.points.size() != runtime.segmentIds.size() + 1 ||
      runtime.vertexGridSnaps.size() != runtime.points.size()) {
    return CommandReply::failure("LINE draft state is inconsistent; press Esc and restart LINE.");
  }
  Document& drawing = *runtime.document;
  const std::uint64_t segment = runtime.segmentIds.back();
  if (!drawing.store.containsEntity(segment)) {
    return CommandReply::failure("LINE state changed; cancel and restart LINE.");
  }
  if (!drawing.eraseInBlockEdit(segment)) {
    return CommandReply::failure("LINE undo failed to unlink the block component.");
  }
  runtime.segmentIds.pop_back();
  runtime.points.pop_back();
  runtime.vertexGridSnaps.pop_back();
  runtime.lastPoint = runtime.points.back();
  drawing.lastLinePoint = runtime.points.back();
  runtime.currentGridSnap = runtime.vertexGridSnaps.back();
  // Undoing the first segment keeps the start point, so LINE can go on from there with nothing
  // selected.
  if (runtime.segmentIds.empty()) {
    drawing.setEntitySelection({});
  } else {
    drawing.setEntitySelection({runtime.segmentIds.back()});
  }
  return CommandReply{};
}

// Takes back the newest pending state first: an open width prompt, then an arc's through point,
// and a vertex when neither is waiting. Each call removes one of them.
CommandReply undoPolylineStep(CommandRuntime& runtime) {
  if (runtime.widthPending) {
    runtime.widthPending = false;
    return CommandReply{};
  }
  if (runtime.arcMidPoint) {
    runtime.arcMidPoint.reset();
    return CommandReply{};
  }
  if (runtime.points.empty()) return CommandReply::failure("No polyline vertex to undo.");
  if (runtime.polylineVertices.size() != runtime.points.size()) {
    return CommandReply::failure("PLINE draft state is inconsistent; press Esc and restart PLINE.");
  }
  runtime.points.pop_back();
  runtime.polylineVertices.pop_back();
  // The first vertex can be undone as well, and then there is no base left for relative points.
  if (runtime.points.empty()) {
    runtime.lastPoint.reset();
  } else {
    runtime.lastPoint = runtime.points.back();
  }
  return CommandReply{};
}

}  // namespace

CommandReply CommandRuntime::undoStep(bool noteInCommandLine) {
  CommandReply undone;
  if (commandActive != 0 && activeName == "LINE") {
    undone = undoLineSegment(*this);
  } else if (commandActive != 0 && activeName == "POLYLINE") {
    undone = undoPolylineStep(*this);
  } else {
    return CommandReply::failure("No active drawing chain.");
  }
  // A failed undo returns before the "U" is noted, so a repeated line replays successful undos
  // alone.
  if (!undone.ok) return undone;
  if (noteInCommandLine) noteCommandText("U");
  return stepReply(true);
}

}  // namespace kv
