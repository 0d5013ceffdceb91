// The quick LINE continuation: with one editable LINE selected and no command running, a click
// adds a LINE from the nearer end of it to the click (in the edited definition inside
// BLOCKEDIT).
#include <cmath>
#include <string>

#include "commands/runtime/block_edit_inverse.h"
#include "commands/runtime/command_input.h"
#include "commands/runtime/command_runtime.h"
#include "core/geometry/quantize.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// Compared with squared distances, so the limit on the distance itself is 1e-9.
constexpr double kSamePointSquared = 1e-18;

double squaredDistance(Vec2 a, Vec2 b) {
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  return dx * dx + dy * dy;
}

// The LINE's ends in world coordinates.
std::optional<std::pair<Vec2, Vec2>> worldEnds(const Document& drawing, const LineRecord& line) {
  // Outside BLOCKEDIT the stored ends are already world coordinates. Inside it they are definition
  // coordinates and go through the edited instance's world transform; a line that is not a
  // component of the edited block, or a transform without an inverse, gives nothing, because a new
  // line could not be mapped back.
  const std::uint64_t edited = drawing.activeBlockEditInstance();
  if (edited == 0) return std::make_pair(line.a, line.b);
  if (!blockEditComponentOf(drawing, line.id) || !blockEditInverse(drawing)) return std::nullopt;
  const AffineFunction2D world = drawing.blocks.instanceWorldTransform(edited);
  return std::make_pair(world.apply(line.a), world.apply(line.b));
}

}  // namespace

// Finds the end a continuation would start from and leaves the document as it is. The result is in
// world coordinates, like the point it is compared with. At equal distances the strict comparison
// keeps the line's first end.
std::optional<Vec2> CommandRuntime::quickLineAnchor(Vec2 point) const {
  const Document& drawing = *document;
  if (commandActive != 0 || !drawing.selectedInstances.empty() ||
      drawing.selectedEntities.size() != 1 || !fitsCoordinateStep(point)) {
    return std::nullopt;
  }
  const std::uint64_t id = drawing.selectedEntities.front();
  if (!drawing.isEntityEditable(id)) return std::nullopt;
  const std::optional<LineRecord> line = drawing.store.findLine(id);
  if (!line) return std::nullopt;
  const std::optional<std::pair<Vec2, Vec2>> ends = worldEnds(drawing, *line);
  if (!ends || !isFinite(ends->first) || !isFinite(ends->second)) return std::nullopt;
  return squaredDistance(ends->second, point) < squaredDistance(ends->first, point) ? ends->second
                                                                                    : ends->first;
}

// Works in two coordinate systems: the checks against the anchor use world coordinates, the stored
// line uses definition coordinates when a block is being edited. The caller's point is replaced by
// its quantised value, and it stays replaced even if a later step fails.
CommandReply CommandRuntime::continueLine(Vec2& point) {
  const std::optional<Vec2> anchor = quickLineAnchor(point);
  if (!anchor) {
    return Reply::failure(
        "Quick LINE continuation requires one editable LINE and a valid canvas coordinate.");
  }
  point = quantizePoint(point);
  if (squaredDistance(point, *anchor) <= kSamePointSquared) {
    return Reply::failure("Continuation point is too close to the LINE endpoint.");
  }
  Document& drawing = *document;
  const std::uint64_t sourceId = drawing.selectedEntities.front();
  const std::optional<LineRecord> source = drawing.store.findLine(sourceId);
  if (!source) return Reply::failure("Selected object is not a LINE.");
  EntityStyle style = drawing.store.entityStyleOrDefault(sourceId);
  Vec2 start = *anchor;
  Vec2 end = point;
  if (const std::uint64_t edited = drawing.activeBlockEditInstance(); edited != 0) {
    const std::optional<AffineFunction2D> inverse = blockEditInverse(drawing);
    if (!inverse) return Reply::failure("BLOCKEDIT: invalid instance transform.");
    const AffineFunction2D world = drawing.blocks.instanceWorldTransform(edited);
    // The anchor is a world point, but the new line must begin at a definition point. Mapping both
    // stored ends forward and taking the one that lands nearer the anchor recovers the stored end
    // itself, free of the rounding a trip through the inverse would add.
    start = squaredDistance(world.apply(source->b), *anchor) <
                    squaredDistance(world.apply(source->a), *anchor)
                ? source->b
                : source->a;
    // The click has no stored counterpart, so it does go through the inverse. The range is tested
    // again because the mapped point can be far larger than the clicked one.
    const Vec2 mapped = inverse->apply(point);
    if (!fitsCoordinateStep(mapped)) {
      return Reply::failure("BLOCKEDIT: transformed LINE point exceeds the CAD coordinate range.");
    }
    end = quantizePoint(mapped);
    // An instance that enlarges its definition shrinks the click's offset on the way back, so a
    // segment long enough in world coordinates can still collapse to a point once quantised.
    if (squaredDistance(end, start) <= kSamePointSquared) {
      return Reply::failure("BLOCKEDIT: continuation would create a zero-length definition LINE.");
    }
    style.flags |= kStyleNotShownAlone;
  }
  std::uint64_t id = 0;
  try {
    id = drawing.store.addLine(start, end, style);
  } catch (const std::exception&) {
    return Reply::failure("Could not create continuation LINE.");
  }
  bool attached = false;
  try {
    attached = drawing.attachToBlockEdit(id);
  } catch (const std::exception&) {
    attached = false;
  }
  // The line enters the store before it is attached, so a refusal or an exception has to erase it
  // again, or a stray line would remain. The attach call is made outside BLOCKEDIT too, and the
  // command relies on it returning true there.
  if (!attached) {
    drawing.store.eraseEntity(id);
    return Reply::failure("BLOCKEDIT: failed to attach continued LINE to block definition.");
  }
  drawing.clearSelection();
  // Selecting just the new line meets quickLineAnchor's demand for a single selected entity, so
  // the next click can continue from it.
  drawing.setEntitySelection({id});
  // Keeps the world point, not the definition point held in end.
  drawing.lastLinePoint = point;
  Reply reply;
  reply.changed = true;
  reply.message = "LINE continued #" + std::to_string(id) + " from #" + std::to_string(sourceId);
  return reply;
}

}  // namespace kv
