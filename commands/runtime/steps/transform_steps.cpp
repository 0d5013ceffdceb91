// MOVE, COPY, ROTATE and SCALE: a selection of entities and top-level instances, a base point,
// then the displacement, angle or factor.
#include <array>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "commands/runtime/block_edit_inverse.h"
#include "commands/runtime/command_input.h"
#include "commands/runtime/creation_rollback.h"
#include "commands/runtime/steps/step_families.h"
#include "commands/runtime/steps/step_support.h"
#include "core/geometry/quantize.h"
#include "core/text/ascii_upper.h"
#include "core/text/parse_double.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

constexpr double kPi = 3.141592653589793;
constexpr const char* kMoveCopySelect =
    "Select objects: CURRENT, ALL, or entity id (STRETCH: Crossing)";
constexpr const char* kLockedTransformSelection =
    "One or more selected objects/layers are locked/off/frozen.";
constexpr const char* kSecondPoint = "Specify second point:";

bool hasSelection(const CommandRuntime& r) {
  return !r.selectedEntityIds.empty() || !r.selectedBlockIds.empty();
}

// Steps 0 and 1, shared by the four commands: the objects, then the base point. Empty once the
// base point is known and the token belongs to the command's own step.
std::optional<Reply> selectionOrBasePoint(CommandRuntime& r, const std::string& token,
                                          const char* selectRefusal) {
  // Editability is not tested here. Each command tests it when its last value arrives, so a lock
  // set in between is noticed.
  if (!hasSelection(r)) {
    if (!r.collectSelectionToken(token)) return Reply::failure(selectRefusal);
    r.step = 1;
    return r.stepReply(false);
  }
  // Objects picked on the canvas before the first token: that token is the base point.
  if (r.step == 0) r.step = 1;
  // From step 2 on the commands read the base point as points.front(), so they must not touch
  // points before this returns empty.
  if (r.step >= 2) return std::nullopt;
  const std::optional<Vec2> point = r.readPoint(token);
  if (!point) return Reply::failure("Specify base point:");
  r.points.push_back(*point);
  r.lastPoint = *point;
  r.step = 2;
  return r.stepReply(false);
}

// The rounded values are dropped. What counts is whether quantizing gives a value for both
// coordinates.
bool fitsCoordinateRange(Vec2 point) {
  return quantizeRoundHalfEven(point.x, 1e-6) && quantizeRoundHalfEven(point.y, 1e-6);
}

bool boxImageFits(const Aabb2& box, const Matrix3& matrix) {
  if (!(box.minX <= box.maxX && box.minY <= box.maxY)) return true;  // nothing to carry
  const std::array<Vec2, 4> corners{
      {{box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY}, {box.minX, box.maxY}}};
  // Two opposite corners would not be enough. Turning the box from (0,0) to (10,10) by 45 degrees
  // about the origin sends those two to x = 0, but the other two to x = 7.07 and -7.07.
  for (const Vec2 corner : corners) {
    if (!fitsCoordinateRange(matrix.apply(corner))) return false;
  }
  return true;
}

// Whether the transform keeps every stored coordinate of the selection readable as a typed
// point: an affine map carries a box into the hull of its corners' images. A ray reaches out
// without end, so its base stands for it.
bool selectionStaysInRange(CommandRuntime& r, const Matrix3& matrix) {
  Document& drawing = *r.document;
  // Holds a value while a block definition is being edited: the same transform, expressed in the
  // definition's own coordinates.
  const std::optional<Matrix3> inDefinition = blockEditSpaceMatrix(drawing, matrix);
  for (const std::uint64_t id : r.selectedEntityIds) {
    // A component of the edited block is stored in the definition's coordinates, so it needs the
    // converted matrix. Other selected entities are tested with the plain one, even during block
    // editing.
    const Matrix3& map = inDefinition && blockEditComponentOf(drawing, id) ? *inDefinition : matrix;
    const std::optional<LineRecord> line = drawing.store.findLine(id);
    if (line && line->isRay) {
      if (!fitsCoordinateRange(map.apply(line->a))) return false;
    } else if (!boxImageFits(drawing.store.entityBounds(id), map)) {
      return false;
    }
  }
  for (const std::uint64_t id : r.selectedBlockIds) {
    const BlockInstance* instance = drawing.blocks.findInstance(id);
    // An id without an instance or a definition has no extent to test, so it does not refuse the
    // transform.
    if (!instance) continue;
    const BlockDefinition* definition = drawing.blocks.findDefinition(instance->definitionId);
    if (!definition) continue;
    // The definition's bounds are in its own coordinates, so their corners are placed in the world
    // first. The upright box around them can be larger than the placed block: a unit square turned
    // by 45 degrees gets a box 1.41 wide. The check can thus be stricter than the block's real
    // outline.
    const AffineFunction2D world = drawing.blocks.instanceWorldTransform(id);
    Aabb2 placed;
    const auto& b = definition->bounds;
    placed.expand(world.apply({b[0], b[1]}));
    placed.expand(world.apply({b[2], b[1]}));
    placed.expand(world.apply({b[2], b[3]}));
    placed.expand(world.apply({b[0], b[3]}));
    if (!boxImageFits(placed, matrix)) return false;
  }
  return true;
}

Reply transformAndFinish(CommandRuntime& r, const Matrix3& matrix, const char* message) {
  r.document->transformSelection(r.selectedEntityIds, r.selectedBlockIds, matrix);
  return r.finishCommand(message, true);
}

Reply moveToken(CommandRuntime& r, const std::string& token) {
  if (std::optional<Reply> reply = selectionOrBasePoint(r, token, kMoveCopySelect)) return *reply;
  const std::optional<Vec2> point = r.readPoint(token);
  if (!point) return Reply::failure(kSecondPoint);
  // Tested only after the second point is valid. A refusal keeps the selection and the base point.
  if (!selectionEditable(r)) return Reply::failure(kLockedTransformSelection);
  // The displacement is the second point minus the base: from (2,3) to (5,7) the objects move by
  // (3,4).
  return transformAndFinish(r, Matrix3::translation(*point - r.points.front()), "MOVE complete");
}

// One COPY placement, all or nothing. Inside BLOCKEDIT a copied component is mapped in the
// definition's own coordinates and shown by the definition, as the moved original would be.
Reply placeCopies(CommandRuntime& r, Vec2 displacement) {
  Document& drawing = *r.document;
  const Matrix3 matrix = Matrix3::translation(displacement);
  const std::optional<Matrix3> inDefinition = blockEditSpaceMatrix(drawing, matrix);
  std::vector<std::uint64_t> newEntityIds;
  std::vector<std::uint64_t> newInstanceIds;
  // Both lists are still empty here. Every copy must be added to them as soon as it exists, or the
  // rollback would miss it.
  const CreationRollback rollback(r, newEntityIds, newInstanceIds);
  // Attached copies also live in the edited definition, which the rollback does not see.
  std::optional<BlockTree> savedBlocks;
  // The whole tree is copied only during block editing, since only then are copies attached to a
  // definition.
  if (inDefinition) savedBlocks = drawing.blocks;
  const auto undoPlacement = [&] {
    rollback.rollback();
    // Put back after the rollback, so the tree ends exactly as saved whatever the rollback changed
    // in it.
    if (savedBlocks) drawing.blocks = std::move(*savedBlocks);
  };
  const auto undo = [&](const char* message) {
    undoPlacement();
    return Reply::failure(message);
  };
  constexpr const char* kCloneFailed = "COPY failed to clone selected object; originals preserved.";
  try {
    for (const std::uint64_t id : r.selectedEntityIds) {
      const bool component = inDefinition && blockEditComponentOf(drawing, id).has_value();
      const std::uint64_t copy =
          drawing.store.duplicateTransformed(id, component ? *inDefinition : matrix);
      // An id of 0 means that no copy was made. If the third object fails, the copies of the first
      // two are removed as well.
      if (copy == 0) return undo(kCloneFailed);
      // Recorded before the attach, so that a failed attach also removes this copy.
      newEntityIds.push_back(copy);
      if (component && !drawing.attachToBlockEdit(copy)) return undo(kCloneFailed);
    }
    for (const std::uint64_t id : r.selectedBlockIds) {
      const BlockInstance* instance = drawing.blocks.findInstance(id);
      // An instance nested in another one is refused, and the copies made so far are undone.
      if (!instance || instance->parentInstanceId != 0) {
        return undo("COPY requires top-level editable block instances.");
      }
      const std::uint64_t copy =
          drawing.blocks.copyInstance(id, AffineFunction2D::translation(displacement));
      if (copy == 0) return undo("COPY failed to clone block; originals preserved.");
      newInstanceIds.push_back(copy);
    }
  } catch (...) {
    undoPlacement();
    throw;
  }
  // The command keeps running with the same originals and base point, so each placement is
  // measured from the base and not from the last copy. With the base at (0,0), the points (5,0)
  // and (9,0) place copies shifted by 5 and by 9.
  ++r.operationCount;
  // The prompt is renewed after the count has changed and before the message below includes it.
  r.updatePrompt();
  Reply reply;
  reply.changed = true;
  reply.message = "COPY placed " + std::to_string(newEntityIds.size() + newInstanceIds.size()) +
                  " object(s). " + r.prompt;
  return reply;
}

Reply copyToken(CommandRuntime& r, const std::string& token) {
  if (std::optional<Reply> reply = selectionOrBasePoint(r, token, kMoveCopySelect)) return *reply;
  // An empty token or EXIT in any letter case ends the command, but only after at least one
  // placement. Before that it is answered with the second-point prompt.
  if (token.empty() || asciiUpperCopy(token) == "EXIT") {
    if (r.operationCount == 0) return Reply::failure(kSecondPoint);
    // Ending places nothing itself; the copies were made and reported by the earlier tokens.
    return r.finishCommand("COPY completed " + std::to_string(r.operationCount) + " placement(s)",
                           false);
  }
  const std::optional<Vec2> point = r.readPoint(token);
  if (!point) return Reply::failure(kSecondPoint);
  if (!selectionEditable(r)) return Reply::failure(kLockedTransformSelection);
  return placeCopies(r, *point - r.points.front());
}

Reply rotateToken(CommandRuntime& r, const std::string& token) {
  constexpr const char* kAngle = "Specify rotation angle:";
  if (std::optional<Reply> reply = selectionOrBasePoint(r, token, "Select objects:")) return *reply;
  const std::optional<double> degrees = parseDouble(token);
  if (!degrees) return Reply::failure(kAngle);
  const double radians = *degrees * kPi / 180.0;
  // A finite angle can still overflow in the product: 1e308 times pi is beyond the range of a
  // double and becomes infinite.
  if (!std::isfinite(radians)) return Reply::failure(kAngle);
  const Matrix3 matrix = Matrix3::rotationAbout(r.points.front(), radians);
  // Tested before rememberNumber, so an angle that would carry the selection out of range is not
  // remembered. An angle refused only because of a lock is.
  if (!selectionStaysInRange(r, matrix)) return Reply::failure(kAngle);
  r.rememberNumber(*degrees);
  if (!selectionEditable(r)) return Reply::failure(kLockedTransformSelection);
  return transformAndFinish(r, matrix, "ROTATE complete");
}

Reply scaleToken(CommandRuntime& r, const std::string& token) {
  constexpr const char* kFactor = "Specify scale factor:";
  if (std::optional<Reply> reply = selectionOrBasePoint(r, token, "Select objects:")) return *reply;
  const std::optional<double> factor = parseDouble(token);
  // Zero would collapse the selection onto the base point. Negative factors and NaN are refused by
  // the same test.
  if (!factor || !(*factor > 0.0)) return Reply::failure(kFactor);
  // The base point stays fixed and distances from it are multiplied: a factor of 3 about (1,1)
  // carries (2,1) to (4,1).
  const Matrix3 matrix = Matrix3::scalingAbout(r.points.front(), *factor);
  // A large factor can push far corners out of range even when the base is near the origin, so the
  // result is tested before anything is changed.
  if (!selectionStaysInRange(r, matrix)) return Reply::failure(kFactor);
  r.rememberNumber(*factor);
  if (!selectionEditable(r)) return Reply::failure(kLockedTransformSelection);
  return transformAndFinish(r, matrix, "SCALE complete");
}

}  // namespace

void addTransformSteps(BranchTable& table) {
  table["MOVE"].handleToken = moveToken;
  table["COPY"].handleToken = copyToken;
  table["ROTATE"].handleToken = rotateToken;
  table["SCALE"].handleToken = scaleToken;
}

}  // namespace kv
