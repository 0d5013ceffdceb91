// ARRAY and ARRAYCURVE: copies of a selection into a grid of rows and columns, or along a path
// by count or by spacing.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "commands/editing/path_array.h"
#include "commands/editing/rectangular_array.h"
#include "commands/runtime/command_input.h"
#include "commands/runtime/creation_rollback.h"
#include "commands/runtime/steps/step_families.h"
#include "core/text/ascii_upper.h"
#include "core/text/parse_double.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// Collects the answers to two multi-step commands and copies the selected objects from them. Each
// handler call takes one token, and whatever must last until the next call is kept in the
// CommandRuntime: the step, the selection, the grid counts, the path, the base point and the
// alignment flag. ARRAY goes from objects to rows, columns and spacing, then runs. ARRAYCURVE goes
// from sources to a path, then waits at step 2 for options until a count or a spacing starts the
// run. Editability is checked again before copying, because the drawing may change between tokens.
// A successful run selects the new copies.
constexpr const char* kArraySelectionLocked =
    "Selection contains locked/off/frozen objects or layers.";

// ARRAY

// The copies a grid makes, counted in doubles so that no count is ever converted out of range.
double gridCopies(double rows, double columns, std::size_t sources) {
  // The sources already fill one cell, hence the minus one: 3 rows by 4 columns of 2 objects make
  // (12 - 1) * 2 = 22 copies. Truncating here matches the int casts in runArray, so 2.9 rows count
  // as 2.
  return (std::trunc(rows) * std::trunc(columns) - 1.0) * static_cast<double>(sources);
}

Reply takeGridCount(CommandRuntime& r, const std::string& token) {
  const bool rows = r.step == 1;
  const char* prompt = rows ? "Rows:" : "Columns:";
  const std::optional<double> value = parseDouble(token);
  // Written as a negated comparison so that NaN is refused as well; a plain "less than 1" would
  // let it through.
  if (!value || !(*value >= 1.0)) return Reply::failure(prompt);
  // The row count is tried against a single column, the smallest grid it could belong to. A row
  // count that can never fit is thus refused before columns are asked for, and the column step
  // tests the real product.
  const double copies = rows ? gridCopies(*value, 1.0, r.selectedEntityIds.size())
                             : gridCopies(r.gridCounts.front(), *value, r.selectedEntityIds.size());
  if (copies > static_cast<double>(kMaxArrayCopies)) {
    return Reply::failure("ARRAY makes at most " + std::to_string(kMaxArrayCopies) + " copies. " +
                          prompt);
  }
  r.rememberNumber(*value);
  // Stored in order, rows then columns, still untruncated; runArray reads them by index.
  r.gridCounts.push_back(*value);
  ++r.step;
  return r.stepReply(false);
}

Reply runArray(CommandRuntime& r, Vec2 spacing) {
  Document& drawing = *r.document;
  // Objects collected earlier may have been erased or locked since.
  if (!drawing.allEntitiesEditable(r.selectedEntityIds)) {
    return Reply::failure(kArraySelectionLocked);
  }
  // Both counts passed the copy limit, so they fit an int.
  const int rows = static_cast<int>(r.gridCounts[0]);
  const int columns = static_cast<int>(r.gridCounts[1]);
  const std::vector<std::uint64_t> copies =
      arrayRectangular(drawing.store, r.selectedEntityIds, rows, columns, spacing);
  // Widened before multiplying, so the product is not formed in int. A 2 by 3 grid of 4 objects
  // expects (6 - 1) * 4 = 20 ids.
  const std::size_t expected =
      (static_cast<std::size_t>(rows) * static_cast<std::size_t>(columns) - 1) *
      r.selectedEntityIds.size();
  // Too few ids means that some copies were not made. Those that were are erased, so no partial
  // grid stays in the drawing. The step and counts are left as they were.
  if (copies.size() < expected) {
    for (const std::uint64_t id : copies)
      drawing.store.eraseEntity(id);
    return Reply::failure("ARRAY failed to copy selected objects; originals preserved.");
  }
  drawing.setEntitySelection(copies);
  return r.finishCommand("ARRAY created " + std::to_string(copies.size()) + " object(s)", true);
}

// The first token has two possible meanings. With nothing selected it names the objects; with a
// selection already made it is the row count, and step 0 is moved on to 1.
Reply arrayToken(CommandRuntime& r, const std::string& token) {
  if (r.selectedEntityIds.empty()) {
    if (!r.collectSelectionToken(token)) return Reply::failure("Select objects:");
    if (!r.document->allEntitiesEditable(r.selectedEntityIds)) {
      return Reply::failure(kArraySelectionLocked);
    }
    r.step = 1;
    return r.stepReply(false);
  }
  // Objects collected before the first token: that token is the row count.
  if (r.step == 0) r.step = 1;
  if (r.step <= 2) return takeGridCount(r, token);
  // Spacing is an offset, not a place in the drawing, so the origin is passed as the reference
  // point.
  const std::optional<Vec2> spacing = parsePointText(token, Vec2{0.0, 0.0});
  if (!spacing) return Reply::failure("Spacing x,y:");
  return runArray(r, *spacing);
}

// ARRAYCURVE

bool sourcesEditable(const CommandRuntime& r) {
  const Document& drawing = *r.document;
  // Entities and block instances are tested separately because either list may be empty while the
  // other is not. Called when the sources are collected and again before the run.
  return drawing.allEntitiesEditable(r.selectedEntityIds) &&
         drawing.allInstancesUnlocked(r.selectedBlockIds);
}

bool isFiniteBox(const Aabb2& box) {
  // A single infinite bound would spoil the centre that blockArrayBase works out, so all four are
  // tested.
  return box.isValid() && std::isfinite(box.minX) && std::isfinite(box.minY) &&
         std::isfinite(box.maxX) && std::isfinite(box.maxY);
}

Reply arrayEntitiesAlongPath(CommandRuntime& r, const ArrayPathOptions& options) {
  Document& drawing = *r.document;
  std::vector<std::uint64_t> copies =
      arrayAlongPath(drawing, r.selectedEntityIds, *r.pathId, options);
  // An empty list is the only sign of failure this function looks at, so one message covers every
  // cause.
  if (copies.empty()) {
    return Reply::failure(
        "ARRAYPATH: invalid path, spacing or unsupported source objects; originals preserved.");
  }
  // Counted first, because the list is moved into the selection before the message is built.
  const std::size_t count = copies.size();
  drawing.setEntitySelection(std::move(copies));
  return r.finishCommand(
      "ARRAYPATH placed " + std::to_string(count) + " new object(s); source and path retained.",
      true);
}

// The source point that lands on the path: the typed base, else the centre of the box of the
// entities' bounds and the instances' insertion points.
std::optional<Reply> blockArrayBase(CommandRuntime& r, Vec2& base) {
  Document& drawing = *r.document;
  Aabb2 box;
  // Runs even when a base point was typed: the loops also refuse sources that cannot be arrayed,
  // and the box is then simply not used.
  for (const std::uint64_t id : r.selectedEntityIds) {
    const Aabb2 bounds = drawing.store.entityBounds(id);
    if (!isFiniteBox(bounds)) {
      return Reply::failure("ARRAYPATH: source geometry has no finite bounds.");
    }
    box.expand({bounds.minX, bounds.minY});
    box.expand({bounds.maxX, bounds.maxY});
  }
  for (const std::uint64_t id : r.selectedBlockIds) {
    const BlockInstance* instance = drawing.blocks.findInstance(id);
    if (!instance || instance->parentInstanceId != 0) {
      return Reply::failure("ARRAYPATH: only top-level BLOCK/INSERT instances may be arrayed.");
    }
    // An instance adds only its insertion point, its local origin in world coordinates, and not
    // its extent. An entity box from 0,0 to 4,2 with an instance inserted at 10,6 gives a base of
    // 5,3.
    const Vec2 insertion = drawing.blocks.instanceWorldTransform(id).apply({0.0, 0.0});
    if (!std::isfinite(insertion.x) || !std::isfinite(insertion.y)) {
      return Reply::failure("ARRAYPATH: invalid block transform.");
    }
    box.expand(insertion);
  }
  base = r.arrayBasePoint.value_or(Vec2{(box.minX + box.maxX) * 0.5, (box.minY + box.maxY) * 0.5});
  return std::nullopt;
}

Reply arrayWithInstancesAlongPath(CommandRuntime& r, const ArrayPathOptions& options) {
  Document& drawing = *r.document;
  Vec2 base;
  // An empty result means success, with base filled in; a reply is a refusal to pass on.
  if (std::optional<Reply> refused = blockArrayBase(r, base)) return *refused;
  const std::optional<std::vector<Matrix3>> placements =
      arrayPathBlockPlacements(drawing, *r.pathId, options, base);
  const std::size_t sources = r.selectedEntityIds.size() + r.selectedBlockIds.size();
  // Dividing the limit avoids a product that could overflow. If the limit were 10, three
  // placements would allow 10 / 3 = 3 sources, or 9 copies. The empty test must come first, as it
  // keeps the divisor from being zero.
  if (!placements || placements->empty() || sources > kMaxArrayCopies / placements->size()) {
    return Reply::failure("ARRAYPATH: invalid path or too many placements.");
  }
  std::vector<std::uint64_t> newEntityIds;
  std::vector<std::uint64_t> newInstanceIds;
  const CreationRollback rollback(r, newEntityIds, newInstanceIds);
  const auto undo = [&](const char* message) {
    rollback.rollback();
    return Reply::failure(message);
  };
  try {
    for (const Matrix3& placement : *placements) {
      for (const std::uint64_t id : r.selectedEntityIds) {
        const std::uint64_t copy = drawing.store.duplicateTransformed(id, placement);
        if (copy == 0) return undo("ARRAYPATH: geometry clone failed; originals preserved.");
        // Recorded straight after the copy is made, so a later failure finds the id in the list to
        // be undone.
        newEntityIds.push_back(copy);
      }
      // Entities take the placement as a matrix and instances take it as an affine map. It is the
      // same for every instance, so it is converted once per placement.
      const AffineFunction2D map = AffineFunction2D::fromMatrix3(placement);
      for (const std::uint64_t id : r.selectedBlockIds) {
        const std::uint64_t copy = drawing.blocks.copyInstance(id, map);
        if (copy == 0) return undo("ARRAYPATH: block clone failed; originals preserved.");
        newInstanceIds.push_back(copy);
      }
    }
  } catch (...) {
    // Undoes the copies and then passes the exception on, so the caller still learns of it.
    rollback.rollback();
    throw;
  }
  // Summed before the two lists are moved into the selections.
  const std::size_t total = newEntityIds.size() + newInstanceIds.size();
  drawing.setEntitySelection(std::move(newEntityIds));
  drawing.setInstanceSelection(std::move(newInstanceIds));
  return r.finishCommand(
      "ARRAYPATH placed " + std::to_string(total) + " new object(s); sources retained.", true);
}

Reply runArrayAlongPath(CommandRuntime& r, ArrayPathOptions options) {
  if (!sourcesEditable(r)) return Reply::failure("ARRAYPATH: selection is no longer editable.");
  // Alignment and base point are filled in here, so the count and spacing entries both honour them
  // and need to set only their own fields.
  options.alignToTangent = r.tangentAlignment;
  if (r.arrayBasePoint) {
    options.basePoint = *r.arrayBasePoint;
    options.hasBasePoint = true;
  }
  // Only a selection without blocks takes the plain entity route. A mixed selection goes to the
  // other function, which copies its entities too.
  if (r.selectedBlockIds.empty()) return arrayEntitiesAlongPath(r, options);
  return arrayWithInstancesAlongPath(r, options);
}

Reply takeSources(CommandRuntime& r, const std::string& token) {
  if (!r.collectSelectionToken(token)) return Reply::failure("Select source objects:");
  if (!sourcesEditable(r)) {
    return Reply::failure("ARRAYPATH: selection contains locked/off/frozen objects.");
  }
  r.step = 1;
  return r.stepReply(false);
}

Reply takePath(CommandRuntime& r, const std::string& token) {
  const std::optional<std::uint64_t> id = parseEntityId(token);
  // The path is resolved here just to test it. Only its id is kept, and the run looks the entity
  // up again.
  if (!id || !arrayPathFromEntity(*r.document, *id)) {
    return Reply::failure("ARRAYPATH: select a non-degenerate LINE, ARC, PLINE or CURVE.");
  }
  for (const std::uint64_t source : r.selectedEntityIds) {
    if (source == *id) {
      return Reply::failure("ARRAYPATH: the reference path cannot also be a source object.");
    }
  }
  r.pathId = *id;
  r.step = 2;
  return r.stepReply(false);
}

Reply takeItemCount(CommandRuntime& r, const std::string& token) {
  const std::optional<double> count = parseDouble(token);
  // The negated range also refuses NaN. A fraction such as 7.5 is refused here, whereas ARRAY
  // drops the fraction of its counts.
  if (!count || !(*count >= 2.0 && *count <= kMaxPathArrayItems) || *count != std::floor(*count)) {
    return Reply::failure("ARRAYPATH: item count must be an integer from 2 to 10000.");
  }
  r.rememberNumber(*count);
  ArrayPathOptions options;
  options.itemCount = static_cast<std::int32_t>(*count);
  return runArrayAlongPath(r, options);
}

Reply takeItemSpacing(CommandRuntime& r, const std::string& token) {
  const std::optional<double> spacing = parseDouble(token);
  if (!spacing || !(*spacing > 0.0)) {
    return Reply::failure("ARRAYPATH: spacing must be greater than zero.");
  }
  r.rememberNumber(*spacing);
  ArrayPathOptions options;
  options.useSpacing = true;
  options.spacing = *spacing;
  return runArrayAlongPath(r, options);
}

Reply pathOptionOrCount(CommandRuntime& r, const std::string& token) {
  const std::string word = asciiUpperCopy(token);
  if (word == "A" || word == "ALIGN") {
    // The word flips the setting and takes no answer. The step stays at 2, so the next token may
    // be another option or the count.
    r.tangentAlignment = !r.tangentAlignment;
    r.updatePrompt();
    Reply reply;
    reply.message = std::string("ARRAYPATH tangent alignment ") +
                    (r.tangentAlignment ? "ON. " : "OFF. ") + r.prompt;
    return reply;
  }
  if (word == "B" || word == "BASE") {
    // Steps 3, 4 and 5 wait for the option's value in the next token. The base point then returns
    // to step 2, while spacing and count start the run.
    r.step = 3;
  } else if (word == "S" || word == "SPACING") {
    r.step = 4;
  } else if (word == "C" || word == "COUNT") {
    r.step = 5;
  } else {
    // Any word that is not an option is read as a count, so "12" at step 2 places the array at
    // once.
    return takeItemCount(r, token);
  }
  return r.stepReply(false);
}

Reply arrayCurveToken(CommandRuntime& r, const std::string& token) {
  if (r.selectedEntityIds.empty() && r.selectedBlockIds.empty()) return takeSources(r, token);
  // Objects collected before the first token: that token is the path.
  if (r.step == 0) r.step = 1;
  // Step 2 has no case of its own and is handled by the default branch.
  switch (r.step) {
    case 1:
      return takePath(r, token);
    case 3: {
      const std::optional<Vec2> base = parsePointText(token, std::nullopt);
      if (!base) return Reply::failure("ARRAYPATH: specify source base point x,y.");
      r.arrayBasePoint = *base;
      // Back to the options, since a base point alone does not say how many copies to make.
      r.step = 2;
      return r.stepReply(false);
    }
    case 4:
      return takeItemSpacing(r, token);
    case 5:
      return takeItemCount(r, token);
    default:
      return pathOptionOrCount(r, token);
  }
}

}  // namespace

void addArraySteps(BranchTable& table) {
  table["ARRAY"].handleToken = arrayToken;
  table["ARRAYCURVE"].handleToken = arrayCurveToken;
}

}  // namespace kv
