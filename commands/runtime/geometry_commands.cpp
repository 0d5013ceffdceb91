// Immediate commands that make geometry from the selection: EXPLODE, and PLANARSRF, HATCH,
// HATCHGENERATEBOUNDARY, EDGESRF, JOIN and BOUNDINGBOX once the selection preloaded them.
#include <cmath>
#include <exception>
#include <string>
#include <vector>

#include "commands/editing/join_curves.h"
#include "commands/editing/measurement.h"
#include "commands/editing/surfaces_from_curves.h"
#include "commands/runtime/command_runtime.h"
#include "commands/runtime/creation_rollback.h"
#include "commands/runtime/hatch_selection.h"
#include "commands/runtime/immediate_commands.h"
#include "core/curve/bulge_polyline.h"
#include "core/store/entity_records.h"
#include "document/document.h"

namespace kv {
namespace {

using Reply = CommandReply;

// Shared by JOIN and EDGESRF, so both judge with the same tolerance whether curve ends meet.
constexpr double kJoinTolerance = 1e-6;

bool isPolyline(const Document& drawing, std::uint64_t id) {
  return drawing.store.entityKind(id) == static_cast<std::uint8_t>(EntityKind::kPolyline);
}

// The polyline's vertices with their bulges; a polyline stored from plain points has straight
// segments.
std::vector<PolylineVertex> polylineVertices(const Document& drawing, std::uint64_t id,
                                             const std::optional<PathRecord>& path) {
  // The path record is preferred because its vertices carry the bulges; the plain points hold
  // positions only.
  if (path && !path->vertices.empty()) return path->vertices;
  std::vector<PolylineVertex> vertices;
  for (const Vec2 point : drawing.store.copyPathPoints(id))
    vertices.push_back({point});
  return vertices;
}

// The lines and arc curves that replace one polyline, added to created as they are made.
void explodePolyline(Document& drawing, std::uint64_t id, std::vector<std::uint64_t>& created) {
  const std::optional<PathRecord> path = drawing.store.findPath(id);
  const std::vector<PolylineVertex> vertices = polylineVertices(drawing, id, path);
  const EntityStyle style = drawing.store.entityStyleOrDefault(id);
  // A polyline without a path record counts as open, so no closing segment is made for it.
  const bool closed = path && path->closed != 0;
  const std::size_t n = vertices.size();
  // Besides having no segment to give, an empty list would make the unsigned n - 1 below wrap
  // round to a huge count.
  if (n < 2) return;
  bool bulged = false;
  for (const PolylineVertex& vertex : vertices)
    bulged = bulged || vertex.bulge != 0.0;
  // A closed square with 4 vertices gives 4 segments, an open one 3. Two vertices closed without
  // bulges give 1, since the way back would retrace the same line; with a bulge they give 2,
  // because the two sides can differ.
  const std::size_t segments = closed && (bulged || n >= 3) ? n : n - 1;
  for (std::size_t i = 0; i < segments; ++i) {
    const PolylineVertex& from = vertices[i];
    // The modulo matters only for the closing segment: with n = 4 and i = 3 it leads back to
    // vertex 0. In an open polyline i + 1 stays below n.
    const PolylineVertex& to = vertices[(i + 1) % n];
    if (!bulged || std::abs(from.bulge) < kStraightBulge) {
      Vec2 a = from.point;
      Vec2 b = to.point;
      created.push_back(drawing.store.addLine(a, b, style));
      continue;
    }
    // A segment's bulge sits on its start vertex. The end vertex is passed with its point alone,
    // because its own bulge belongs to the segment that follows.
    const PolylineVertex pair[2] = {from, {to.point}};
    const std::vector<Vec2> points = expandBulgePolyline(pair, false);
    created.push_back(drawing.store.addPath(points, false, EntityKind::kCurve, style));
  }
}

Reply explodeBlocks(CommandRuntime& r) {
  Document& drawing = *r.document;
  // A copy, because the selection is replaced below while the message still needs the number of
  // blocks that were exploded.
  const std::vector<std::uint64_t> instances = drawing.selectedInstances;
  std::vector<std::uint64_t> created;
  if (!drawing.blocks.explodeInstances(instances, drawing.store, &created)) {
    return Reply::failure(
        "EXPLODE aborted: every selected block must be unlocked and top-level. No blocks were "
        "changed.");
  }
  drawing.setInstanceSelection({});
  drawing.setEntitySelection(created);
  return r.finishCommand("EXPLODE: " + std::to_string(instances.size()) + " block(s) -> " +
                             std::to_string(created.size()) + " primitive(s)",
                         true);
}

// Every replacement is made before any original goes, so a store error half way leaves the
// polylines as they were and nothing new behind.
Reply explodePolylines(CommandRuntime& r) {
  Document& drawing = *r.document;
  const std::vector<std::uint64_t> polylines = drawing.selectedEntities;
  // The whole selection is checked before anything is made, so one locked entity or one that is
  // not a polyline refuses the command with the drawing unchanged.
  for (const std::uint64_t id : polylines) {
    if (!drawing.isEntityEditable(id) || !isPolyline(drawing, id)) {
      return Reply::failure("EXPLODE: select editable polylines only.");
    }
  }
  std::vector<std::uint64_t> created;
  const std::vector<std::uint64_t> noInstances;
  const CreationRollback rollback(r, created, noInstances);
  try {
    for (const std::uint64_t id : polylines)
      explodePolyline(drawing, id, created);
  } catch (const std::exception& error) {
    // explodePolyline appends each id as soon as the piece exists, so created also names the
    // pieces of a polyline that failed half way, not just those of the finished ones.
    rollback.rollback();
    return Reply::failure(std::string("EXPLODE: ") + error.what());
  }
  for (const std::uint64_t id : polylines)
    drawing.store.eraseEntity(id);
  drawing.setEntitySelection(created);
  return r.finishCommand("EXPLODE polyline segments: " + std::to_string(created.size()), true);
}

// The new surface or curve in the current layer's style becomes the whole selection.
void selectOnly(Document& drawing, std::vector<std::uint64_t> ids) {
  drawing.clearSelection();
  drawing.setEntitySelection(std::move(ids));
}

// The common end of PLANARSRF and EDGESRF. The caller has already run the builder; an empty id
// means that it made no surface, and the caller's refusal text is returned before style or
// selection is touched.
Reply newSurface(CommandRuntime& r, const std::optional<std::uint64_t>& id, const char* name,
                 const char* refusal) {
  Document& drawing = *r.document;
  if (!id) return Reply::failure(refusal);
  drawing.store.setEntityStyle(*id, drawing.defaultEntityStyle());
  selectOnly(drawing, {*id});
  return r.finishCommand(std::string(name) + " created Surface #" + std::to_string(*id), true);
}

}  // namespace

// Selected blocks take precedence: with blocks and polylines both selected, only the blocks are
// exploded and the polylines stay as they are. With neither, the command keeps running and waits
// for a pick.
ImmediateReply runExplode(CommandRuntime& r) {
  Document& drawing = *r.document;
  if (ImmediateReply refusal = promoteImportedBlockFor(r, "EXPLODE")) return refusal;
  if (!drawing.selectedInstances.empty()) return explodeBlocks(r);
  if (drawing.selectedEntities.empty()) return r.stepReply(false);
  return explodePolylines(r);
}

// Works on the ids held by the command, not on the drawing's current selection, as do the other
// functions below that build from held objects.
Reply planarSurfaceFromSelected(CommandRuntime& r, const char* refusal) {
  Document& drawing = *r.document;
  return newSurface(r, makePlanarSurface(drawing, r.selectedEntityIds), "PLANARSRF", refusal);
}

// Repeats the count check that runPreloadedGeometryCommand makes, so the function also gives a
// proper refusal when it is called from elsewhere with fewer than two objects. Editability is
// checked before joinCurves gets to work on the drawing.
Reply joinSelectedEntities(CommandRuntime& r) {
  Document& drawing = *r.document;
  if (r.selectedEntityIds.size() < 2) return Reply::failure("JOIN requires at least two objects.");
  if (!drawing.allEntitiesEditable(r.selectedEntityIds)) {
    return Reply::failure("Selection contains locked/off/frozen objects or layers.");
  }
  const std::optional<std::uint64_t> id = joinCurves(drawing, r.selectedEntityIds, kJoinTolerance);
  if (!id) return Reply::failure("JOIN requires one unbranched endpoint-connected chain.");
  drawing.setEntitySelection({*id});
  return r.finishCommand("JOIN created #" + std::to_string(*id), true);
}

Reply hatchHeld(CommandRuntime& r, const char* refusal) {
  Document& drawing = *r.document;
  const std::optional<std::uint64_t> id = applyDefaultHatch(drawing, r.selectedEntityIds);
  if (!id) return Reply::failure(refusal);
  selectOnly(drawing, {*id});
  return r.finishCommand("HATCH ANSI31 applied to Surface #" + std::to_string(*id), true);
}

// The held list must not be empty, since front() on an empty vector is undefined;
// runPreloadedGeometryCommand returns early in that case. Only the first held entity is used, and
// further ones are ignored.
Reply hatchBoundaryOfHeld(CommandRuntime& r, const char* refusal) {
  Document& drawing = *r.document;
  const std::uint64_t first = r.selectedEntityIds.front();
  if (drawing.store.entityKind(first) != static_cast<std::uint8_t>(EntityKind::kSurface)) {
    return Reply::failure(refusal);
  }
  std::vector<std::uint64_t> curves = generateHatchBoundary(drawing, first);
  // Counted before the move below, after which the size of curves can no longer be relied on.
  const std::size_t count = curves.size();
  selectOnly(drawing, std::move(curves));
  return r.finishCommand(
      "HATCHGENERATEBOUNDARY created " + std::to_string(count) + " closed curve(s)", true);
}

// The current style goes straight into the builder, so the rectangle needs no restyling
// afterwards, unlike the surfaces that pass through newSurface.
Reply boundingBoxOfHeld(CommandRuntime& r) {
  Document& drawing = *r.document;
  const std::optional<std::uint64_t> id =
      boundingBoxRectangle(drawing, r.selectedEntityIds, drawing.defaultEntityStyle());
  if (!id) return Reply::failure("BOUNDINGBOX requires valid geometry.");
  selectOnly(drawing, {*id});
  return r.finishCommand("BOUNDINGBOX created #" + std::to_string(*id), true);
}

Reply edgeSurfaceFromHeld(CommandRuntime& r, const char* refusal) {
  Document& drawing = *r.document;
  return newSurface(r, makeEdgeSurface(drawing, r.selectedEntityIds, kJoinTolerance), "EDGESRF",
                    refusal);
}

// Runs a command at once when the held objects suffice for it. An empty result is not a refusal:
// it says that nothing was run, either because the name is not handled here or because too few
// objects are held.
ImmediateReply runPreloadedGeometryCommand(CommandRuntime& r, const std::string& name) {
  const std::vector<std::uint64_t>& ids = r.selectedEntityIds;
  if (ids.empty()) return std::nullopt;
  if (name == "PLANARSRF") {
    return planarSurfaceFromSelected(r,
                                     "PLANARSRF requires one or more closed POLYLINE/CURVE loops.");
  }
  if (name == "HATCH") {
    return hatchHeld(
        r, "HATCH requires an editable Surface or one or more closed POLYLINE/CURVE loops.");
  }
  if (name == "HATCHGENERATEBOUNDARY") {
    return hatchBoundaryOfHeld(r, "HATCHGENERATEBOUNDARY requires a Surface.");
  }
  if (name == "BOUNDINGBOX") return boundingBoxOfHeld(r);
  // EDGESRF and JOIN need two objects. With one held they are left unrun instead of failing, while
  // the commands above have already had their chance with a single object.
  if (ids.size() < 2) return std::nullopt;
  if (name == "EDGESRF") {
    return edgeSurfaceFromHeld(r, "EDGESRF requires connected edges forming a closed loop.");
  }
  if (name == "JOIN") return joinSelectedEntities(r);
  return std::nullopt;
}

}  // namespace kv
