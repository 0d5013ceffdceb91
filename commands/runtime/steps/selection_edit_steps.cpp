// MIRROR, DELETE and MATCHPROPERTIES: commands that edit objects chosen by token.
#include <optional>
#include <string>

#include "commands/runtime/command_input.h"
#include "commands/runtime/steps/step_families.h"
#include "commands/runtime/steps/step_support.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// Shown by MIRROR at both of its checks: when the objects are collected and again just before they
// are changed.
constexpr const char* kLockedEditSelection =
    "Selection contains locked/off/frozen objects or layers.";

// The step is not looked at while nothing is held: the token must then collect objects. Once
// either list holds an id, tokens are read as the two points of the mirror line.
Reply mirrorToken(CommandRuntime& r, const std::string& token) {
  if (r.selectedEntityIds.empty() && r.selectedBlockIds.empty()) {
    if (!r.collectSelectionToken(token)) return Reply::failure("Select objects:");
    if (!selectionEditable(r)) return Reply::failure(kLockedEditSelection);
    r.step = 1;
    return r.stepReply(false);
  }
  const std::optional<Vec2> point = r.readPoint(token);
  // Step is still 0 when objects were held before the first token, and 1 after a token collected
  // them. Both mean that the first mirror point is due.
  if (r.step <= 1) {
    if (!point) return Reply::failure("Specify first point of mirror line:");
    r.points = {*point};
    r.lastPoint = *point;
    r.step = 2;
    return r.stepReply(false);
  }
  if (!point) return Reply::failure("Specify second point of mirror line:");
  const Vec2 first = r.points.front();
  // The squared length is compared, so 1e-18 stands for a distance of 1e-9. A shorter line has no
  // usable direction. The step stays at 2, so the next token is read as a second point again.
  if (lengthSquared(*point - first) <= 1e-18) {
    return Reply::failure("Mirror line requires two distinct points:");
  }
  // Layers may have been locked since the objects were chosen.
  if (!selectionEditable(r)) return Reply::failure(kLockedEditSelection);
  Document& drawing = *r.document;
  drawing.transformSelection(r.selectedEntityIds, r.selectedBlockIds,
                             Matrix3::mirrorAbout(first, *point));
  // The held ids are used again after the transform, so the mirrored objects end up selected under
  // the ids they had.
  drawing.setEntitySelection(r.selectedEntityIds);
  drawing.setInstanceSelection(r.selectedBlockIds);
  return r.finishCommand("MIRROR complete", true);
}

// One token both collects and deletes. An entity that cannot be edited or erased is skipped
// without a refusal, so the command also finishes with a count of 0. With three entities held, one
// of them locked, and no instances, it reports 2.
Reply deleteToken(CommandRuntime& r, const std::string& token) {
  if (!r.collectSelectionToken(token)) {
    return Reply::failure("Select objects: CURRENT, ALL, or entity id");
  }
  Document& drawing = *r.document;
  std::uint64_t removed = 0;
  for (const std::uint64_t id : r.selectedEntityIds) {
    if (drawing.isEntityEditable(id) && drawing.eraseInBlockEdit(id)) ++removed;
  }
  for (const std::uint64_t id : r.selectedBlockIds) {
    if (drawing.blocks.removeInstance(id)) ++removed;
  }
  // The drawing's selection could still name erased ids, so it is emptied before the command
  // finishes.
  drawing.clearSelection();
  return r.finishCommand("DELETE removed " + std::to_string(removed) + " logical object(s).", true);
}

Reply matchPropertiesToken(CommandRuntime& r, const std::string& token) {
  Document& drawing = *r.document;
  const std::optional<std::uint64_t> id = parseEntityId(token);
  const bool live = id && drawing.store.containsEntity(*id);
  // An empty list, not the step, shows that the source is due. An object held before the first
  // token therefore counts as the source, and that token is read as the target.
  if (r.selectedEntityIds.empty()) {
    if (!live) return Reply::failure("Select source object:");
    r.selectedEntityIds = {*id};
    r.step = 1;
    return r.stepReply(false);
  }
  if (!live) return Reply::failure("Select target object:");
  if (*id == r.selectedEntityIds.front()) return Reply::failure("Target must differ from source.");
  // Only the target has to be editable; a locked source is accepted.
  if (!drawing.isEntityEditable(*id)) {
    return Reply::failure("Target object or layer is locked/off/frozen.");
  }
  if (!drawing.matchProperties(r.selectedEntityIds.front(), *id)) {
    return Reply::failure("MATCHPROPERTIES failed.");
  }
  drawing.setEntitySelection({*id});
  return r.finishCommand("MATCHPROPERTIES complete", true);
}

}  // namespace

void addSelectionEditSteps(BranchTable& table) {
  table["MIRROR"].handleToken = mirrorToken;
  table["DELETE"].handleToken = deleteToken;
  table["MATCHPROPERTIES"].handleToken = matchPropertiesToken;
}

}  // namespace kv
