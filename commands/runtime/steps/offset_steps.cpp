// OFFSET: one object, a distance, then the side the parallel copy goes to.
#include <cmath>
#include <optional>
#include <string>

#include "commands/editing/offset.h"
#include "commands/runtime/command_input.h"
#include "commands/runtime/steps/step_families.h"
#include "commands/runtime/steps/step_support.h"
#include "core/text/parse_double.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// Makes a parallel copy of one entity in three steps counted by r.step: the object, the distance,
// then the side. The distance is held without a sign in r.distances, and the side pick later
// supplies the sign. The source is only read from the selection, and the copy becomes the new
// selection. A refused token leaves the step unchanged, so the same question can be answered
// again.
constexpr double kSideTolerance = 1e-9;

Reply selectObject(CommandRuntime& r, const std::string& token) {
  if (!r.collectSelectionToken(token)) return Reply::failure("Select object to offset:");
  // Instances are no offset source; only the entity list counts.
  if (r.selectedEntityIds.size() != 1) return Reply::failure("OFFSET requires one object.");
  // Checked before the distance is asked for, so a locked, switched-off or frozen object is
  // refused at the start.
  if (!r.document->isEntityEditable(r.selectedEntityIds.front())) {
    return Reply::failure("Object or layer is locked/off/frozen.");
  }
  r.step = 1;
  return r.stepReply(false);
}

Reply takeDistance(CommandRuntime& r, const std::string& token) {
  const std::optional<double> value = parseDouble(token);
  // The size is tested without its sign, and the negated comparison refuses NaN as well as values
  // too close to zero.
  if (!value || !(std::abs(*value) > 1e-12)) {
    return Reply::failure("Specify positive offset distance:");
  }
  // The sign is dropped because the side decides the direction: -5 is taken as 5.
  const double distance = std::abs(*value);
  r.rememberNumber(distance);
  // The list is replaced, not added to, so offsetToSide can read the distance with front().
  r.distances = {distance};
  r.step = 2;
  return r.stepReply(false);
}

Reply offsetToSide(CommandRuntime& r, const std::string& token) {
  std::optional<Vec2> side = r.readPoint(token);
  // Enter offsets toward where the pointer is.
  if (!side && token.empty()) side = r.cursorPoint;
  if (!side) return Reply::failure("Pick the side to offset with the mouse:");
  Document& drawing = *r.document;
  const std::uint64_t source = r.selectedEntityIds.front();
  // No sign comes back when the point does not settle a side, and the command then asks for a
  // clearer pick and creates nothing.
  const std::optional<std::int32_t> sign = offsetSide(drawing, source, *side, kSideTolerance);
  if (!sign) return Reply::failure("Move the pointer clearly to one side of the object:");
  // The side and the distance are joined into one signed number: a sign of -1 with distance 5 asks
  // for -5. A positive sign is reported as the left side below.
  const std::optional<std::uint64_t> created =
      offsetEntity(drawing, source, *sign * r.distances.front());
  if (!created) {
    return Reply::failure(
        "OFFSET could not produce valid geometry; compound polyline arcs require analytical "
        "joins (source unchanged).");
  }
  drawing.setEntitySelection({*created});
  return r.finishCommand(
      "OFFSET created " + idText(*created) + (*sign > 0 ? " (left side)" : " (right side)"), true);
}

// The object step also runs whenever no entity is held, whatever the step number, so the two later
// steps can count on a first entity.
Reply offsetToken(CommandRuntime& r, const std::string& token) {
  // A single selected entity is taken at the start and the command begins at the distance.
  if (r.step == 0 || r.selectedEntityIds.empty()) return selectObject(r, token);
  if (r.step == 1) return takeDistance(r, token);
  return offsetToSide(r, token);
}

}  // namespace

void addOffsetSteps(BranchTable& table) {
  table["OFFSET"].handleToken = offsetToken;
}

}  // namespace kv
