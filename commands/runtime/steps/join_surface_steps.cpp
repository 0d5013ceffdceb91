// JOIN and PLANARSRF as token steps: they collect objects (typed, or picked on the canvas) and
// finish on the next token.
#include <string>

#include "commands/runtime/immediate_commands.h"
#include "commands/runtime/steps/step_families.h"

namespace kv {
namespace {

using Reply = CommandReply;

Reply joinToken(CommandRuntime& r, const std::string& token) {
  if (r.selectedEntityIds.empty() && !r.collectSelectionToken(token)) {
    return Reply::failure("Select endpoint-connected objects [CURRENT]:");
  }
  return joinSelectedEntities(r);
}

Reply planarSurfaceToken(CommandRuntime& r, const std::string& token) {
  if (!r.collectSelectionToken(token)) {
    return Reply::failure("Select closed curves (CURRENT recommended):");
  }
  return planarSurfaceFromSelected(r, "PLANARSRF requires closed POLYLINE/CURVE loops.");
}

}  // namespace

void addJoinSurfaceSteps(BranchTable& table) {
  table["JOIN"].handleToken = joinToken;
  table["PLANARSRF"].handleToken = planarSurfaceToken;
}

}  // namespace kv
