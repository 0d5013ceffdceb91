// TRIM and EXTEND: one boundary, then any number of targets, each with the point that says which
// part goes or which end grows.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "commands/runtime/command_input.h"
#include "commands/runtime/steps/step_families.h"
#include "core/store/entity_records.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// takeTarget and applyTrimExtend both give this reply, so a target refused on either check reads
// the same.
constexpr const char* kLockedTarget = "Target object or layer is locked/off/frozen.";

// A LINE that ends at both sides (a ray does not), or an open two-vertex polyline whose one
// segment bulges: the boundaries the kernels cut against.
bool isFiniteBoundary(const GeometryStore& store, std::uint64_t id) {
  // A LINE record settles the answer here, so the polyline test below is reached only for ids that
  // are not lines.
  if (const std::optional<LineRecord> line = store.findLine(id)) return line->isRay == 0;
  if (!store.isKind(id, EntityKind::kPolyline)) return false;
  const std::optional<PathRecord> path = store.findPath(id);
  // Only the front bulge counts, because in an open path the last vertex starts no segment. A
  // straight two-vertex polyline fails the 1e-12 test, and one with three vertices fails on its
  // size whatever its bulges are.
  return path && path->closed == 0 && path->vertices.size() == 2 &&
         std::abs(path->vertices.front().bulge) > 1e-12;
}

// The count is of accepted edits, raised once per applyTrimExtend, so one line trimmed at both
// ends adds two.
Reply finish(CommandRuntime& r) {
  return r.finishCommand(
      r.activeName + " complete: " + std::to_string(r.operationCount) + " target(s) updated", true);
}

Reply takeBoundary(CommandRuntime& r, const std::string& token) {
  if (token.empty()) return Reply::failure("Select a finite boundary LINE or native ARC first:");
  const std::optional<std::uint64_t> id = parseEntityId(token);
  if (!id) return Reply::failure("Select finite boundary LINE or native ARC id:");
  if (!isFiniteBoundary(r.document->store, *id)) {
    return Reply::failure("Boundary requires finite LINE or native ARC:");
  }
  // The boundary takes slot 0 and replaces whatever the list held. Everything after this reads
  // front() as the boundary and back() as the target being edited.
  r.selectedEntityIds = {*id};
  r.step = 1;
  return r.stepReply(false);
}

// Step 1. Enter, DONE or EXIT ends the command. A refused target changes neither the step nor the
// list, so the boundary stays in use for the next try.
Reply takeTarget(CommandRuntime& r, const std::string& token) {
  const std::string word = asciiUpperCopy(token);
  if (token.empty() || word == "DONE" || word == "EXIT") return finish(r);
  const GeometryStore& store = r.document->store;
  const std::optional<std::uint64_t> id = parseEntityId(token);
  if (!id || !(store.isKind(*id, EntityKind::kLine) || store.isKind(*id, EntityKind::kPolyline))) {
    return Reply::failure("Select target LINE or PLINE [Enter to finish]:");
  }
  if (*id == r.selectedEntityIds.front()) {
    return Reply::failure(r.activeName + ": target cannot be its own boundary.");
  }
  if (!r.document->isEntityEditable(*id)) return Reply::failure(kLockedTarget);
  // Picked in the window: the pick point says where.
  if (r.pickPoint) return r.applyTrimExtend(*id, *r.pickPoint);
  // Cutting back to the boundary before the push keeps the list at exactly boundary then target,
  // which takePickPoint relies on when it reads back().
  r.selectedEntityIds.resize(1);
  r.selectedEntityIds.push_back(*id);
  r.step = 2;
  return r.stepReply(false);
}

// Step 2, reached only when the target came without a pick point. Enter ends the whole command
// here, while NEXT or SKIP gives up just this target.
Reply takePickPoint(CommandRuntime& r, const std::string& token) {
  if (token.empty()) return finish(r);
  const std::string word = asciiUpperCopy(token);
  if (word == "NEXT" || word == "SKIP") {
    // Drops the target from slot 1 and keeps the boundary in slot 0 for the next one.
    r.selectedEntityIds.resize(1);
    r.step = 1;
    return r.stepReply(false);
  }
  const std::optional<Vec2> point = r.readPoint(token);
  if (!point) {
    return Reply::failure(r.activeName == "EXTEND" ? "Pick endpoint to extend [Next]:"
                                                   : "Pick side to trim [Next]:");
  }
  // If the edit is refused, the step and the boundary and target pair stay as they are, so another
  // point can be given for the same target.
  return r.applyTrimExtend(r.selectedEntityIds.back(), *point);
}

Reply trimExtendToken(CommandRuntime& r, const std::string& token) {
  // The test for an empty list guards the front() and resize(1) calls of the later steps, which
  // need a boundary in slot 0.
  if (r.step == 0 || r.selectedEntityIds.empty()) return takeBoundary(r, token);
  if (r.step == 1) return takeTarget(r, token);
  return takePickPoint(r, token);
}

}  // namespace

// Reached from step 1 with a window pick or from step 2 with a typed point. The checks are
// repeated here because the document may have changed since the boundary or target was accepted.
CommandReply CommandRuntime::applyTrimExtend(std::uint64_t targetId, Vec2 pick) {
  const std::string& name = activeName;
  Document& drawing = *document;
  if (selectedEntityIds.empty() || !drawing.store.containsEntity(selectedEntityIds.front())) {
    return Reply::failure(name + ": boundary no longer exists; cancel and restart.");
  }
  const std::uint64_t boundaryId = selectedEntityIds.front();
  if (targetId == boundaryId) {
    return Reply::failure(name + ": target cannot be its own boundary.");
  }
  if (!drawing.isEntityEditable(targetId)) return Reply::failure(kLockedTarget);
  // Any active name other than EXTEND trims. The pick chooses the side to cut or the end to grow.
  const bool changed = name == "EXTEND" ? drawing.extendToBoundary(targetId, boundaryId, pick)
                                        : drawing.trimAtBoundary(targetId, boundaryId, pick);
  if (!changed) {
    return Reply::failure(name +
                          " rejected: requires one unambiguous transverse crossing; LINE and "
                          "single ARC boundaries supported; originals unchanged.");
  }
  // The edited target leaves the document selection; the other selected entities stay.
  std::vector<std::uint64_t> kept = drawing.selectedEntities;
  std::erase(kept, targetId);
  drawing.setEntitySelection(std::move(kept));
  // Back to the boundary alone at step 1, so the next token is a new target against the same
  // boundary. The step and count are set before updatePrompt because the reply below quotes the
  // prompt.
  selectedEntityIds.resize(1);
  step = 1;
  ++operationCount;
  updatePrompt();
  Reply reply;
  reply.changed = true;
  reply.message = name + " updated " + std::to_string(operationCount) + " target(s). " + prompt;
  return reply;
}

void addTrimExtendSteps(BranchTable& table) {
  // Both commands share one handler; activeName tells them apart where the edit and its prompts
  // differ.
  table["TRIM"].handleToken = trimExtendToken;
  table["EXTEND"].handleToken = trimExtendToken;
}

}  // namespace kv
