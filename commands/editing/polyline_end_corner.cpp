// Fillets and chamfers between a polyline end and another object, through a scratch store.
#include "commands/editing/polyline_end_corner.h"

#include <array>
#include <cmath>
#include <vector>

#include "commands/editing/chamfer_lines_arcs.h"
#include "commands/editing/curve_sampling.h"
#include "commands/editing/internal/plane_geometry.h"
#include "commands/editing/new_records.h"
#include "commands/editing/polyline_end_segment.h"
#include "core/store/geometry_store.h"

namespace kv {

namespace {

using Piece = std::array<PolylineVertex, 2>;

// The tolerance has to stay the one addEndSegment uses: what passes here is stored as a line in
// the scratch store, and runChamfer picks the kernel for the stored copy from this answer.
bool isStraightSegment(const PolylineEndSegment& end) {
  return end.isLine || std::fabs(end.segment[0].bulge) <= kStraightBulge;
}

// The pair is one this kernel finishes: a polyline end, or a straight polyline segment.
bool takesPart(const PolylineEndSegment& end) {
  // A LINE or a two-vertex polyline with a bulge does not qualify by itself; it can still be the
  // partner of an object that does.
  return end.isMultiSegment || (!end.isLine && isStraightSegment(end));
}

// The order is the caller's and carries meaning: the first object lends its style to the new
// corner, and its kept part comes first in the spliced vertex list.
struct WorkingPair {
  PolylineEndSegment first;
  PolylineEndSegment second;
};

std::optional<WorkingPair> workingPair(const GeometryStore& store, std::uint64_t firstId,
                                       std::uint64_t secondId, std::optional<Vec2> firstPick,
                                       std::optional<Vec2> secondPick) {
  // Two ends of the same polyline are refused here, since the corner is stitched between two
  // separate objects that are both erased afterwards.
  if (firstId == secondId) return std::nullopt;
  std::optional<PolylineEndSegment> first = polylineEndSegment(store, firstId, firstPick);
  std::optional<PolylineEndSegment> second = polylineEndSegment(store, secondId, secondPick);
  // A missing pick ends here too, because polylineEndSegment gives nothing without one.
  if (!first || !second || !(takesPart(*first) || takesPart(*second))) return std::nullopt;
  return WorkingPair{std::move(*first), std::move(*second)};
}

// The two working segments copied into a store of their own, where the corner kernels may cut
// them without touching the drawing.
struct ScratchPair {
  GeometryStore store;
  std::uint64_t first = 0;
  std::uint64_t second = 0;
};

// The ids stored in the result belong to the scratch store and mean nothing in the drawing. The
// segments go in with their own styles, but the styles of the final records come from the pair.
ScratchPair scratchCopies(const WorkingPair& pair) {
  ScratchPair scratch;
  scratch.first = addEndSegment(scratch.store, pair.first);
  scratch.second = addEndSegment(scratch.store, pair.second);
  return scratch;
}

// Spliced vertices 0 .. cornerIndex, the last one closing the piece.
std::vector<PolylineVertex> firstPart(const SplicedCorner& spliced) {
  // The end iterator is one past cornerIndex, so a cornerIndex of 3 copies the four vertices 0 to
  // 3.
  std::vector<PolylineVertex> part(
      spliced.vertices.begin(),
      spliced.vertices.begin() + static_cast<long>(spliced.cornerIndex) + 1);
  // In the spliced list this vertex carries the bulge and widths of the corner segment that
  // follows it. Here nothing follows, so they are cleared.
  part.back().bulge = 0.0;
  part.back().startWidth = 0.0;
  part.back().endWidth = 0.0;
  return part;
}

// Starts at the second tangent or chamfer point. The segment from cornerIndex to cornerIndex + 1
// falls in neither part, which is why the callers add the arc or chamfer line as a record of its
// own.
std::vector<PolylineVertex> secondPart(const SplicedCorner& spliced) {
  return {spliced.vertices.begin() + static_cast<long>(spliced.cornerIndex) + 1,
          spliced.vertices.end()};
}

// A two-vertex piece left in the scratch store by a chamfer kernel.
std::optional<Piece> scratchPiece(const GeometryStore& scratch, std::uint64_t id) {
  // A straight working segment was stored as a line, so it comes back without bulge or widths;
  // spliceCornerBridge puts the widths back later.
  if (const std::optional<LineRecord> line = scratch.findLine(id)) {
    return Piece{PolylineVertex{line->a, 0.0, 0.0, 0.0}, PolylineVertex{line->b, 0.0, 0.0, 0.0}};
  }
  const PathRecord* path = scratch.pathRecord(id);
  if (!path || path->closed || path->vertices.size() != 2) return std::nullopt;
  return Piece{path->vertices[0], path->vertices[1]};
}

// Bulge and widths sit on the vertex that starts a segment, so swapping the two points alone would
// leave them on the wrong end and bend an arc the other way.
Piece reversedPiece(const Piece& piece) {
  std::vector<PolylineVertex> run(piece.begin(), piece.end());
  reversePolylineVertices(run);
  return {run[0], run[1]};
}

// Chooses the kernel by the shape of the two segments. The distances belong to the objects, so
// wherever the objects are swapped, their distances and picks must be swapped with them.
bool runChamfer(GeometryStore& scratch, const WorkingPair& pair, std::uint64_t firstId,
                std::uint64_t secondId, double firstDistance, double secondDistance,
                std::uint64_t& chamferId) {
  const bool firstStraight = isStraightSegment(pair.first);
  const bool secondStraight = isStraightSegment(pair.second);
  if (firstStraight && secondStraight) {
    return chamferLines(scratch, firstId, secondId, firstDistance, secondDistance, chamferId);
  }
  if (firstStraight) {
    return chamferLineArc(scratch, firstId, secondId, firstDistance, secondDistance,
                          pair.first.steeringPick, pair.second.steeringPick, chamferId);
  }
  // chamferLineArc takes the line first, so the second object leads here with its own distance and
  // pick. The chamfer may then run from the second object to the first, which chamferBridge sorts
  // out by position.
  if (secondStraight) {
    return chamferLineArc(scratch, secondId, firstId, secondDistance, firstDistance,
                          pair.second.steeringPick, pair.first.steeringPick, chamferId);
  }
  return chamferArcs(scratch, firstId, secondId, firstDistance, secondDistance,
                     pair.first.steeringPick, pair.second.steeringPick, chamferId);
}

// The bridge of a chamfer from the two kept pieces and the chamfer line in the scratch store.
std::optional<CornerBridge> chamferBridge(GeometryStore& scratch, const WorkingPair& pair,
                                          std::uint64_t chamferId) {
  // Rebuilds the order first object, chamfer, second object from geometry alone. Ids of the kept
  // pieces are not relied on: whatever is in the scratch store besides the chamfer counts as a
  // piece, and there must be exactly two.
  const std::optional<LineRecord> chamfer = scratch.findLine(chamferId);
  if (!chamfer) return std::nullopt;
  std::vector<Piece> pieces;
  for (const std::uint64_t id : scratch.entityIds()) {
    if (id == chamferId) continue;
    const std::optional<Piece> piece = scratchPiece(scratch, id);
    if (!piece) return std::nullopt;
    pieces.push_back(*piece);
  }
  if (pieces.size() != 2) return std::nullopt;
  const Vec2 firstAnchor = pair.first.anchor;
  const Vec2 secondAnchor = pair.second.anchor;
  // The piece with an end closer to the first anchor is taken as the first object's.
  if (endpointDistance(pieces[1], firstAnchor) < endpointDistance(pieces[0], firstAnchor)) {
    std::swap(pieces[0], pieces[1]);
  }
  Piece first = pieces[0];
  Piece second = pieces[1];
  // Each kept piece must still reach its anchor. If the kernel kept the other side of a segment,
  // the rest of the polyline could not be attached, so the chamfer is refused.
  if (endpointDistance(first, firstAnchor) > 1e-7 ||
      endpointDistance(second, secondAnchor) > 1e-7) {
    return std::nullopt;
  }
  // The first piece has to run from its anchor to the corner, and the second from the corner to
  // its anchor, so that the four bridge vertices follow one direction.
  if (distance(first[0].point, firstAnchor) > distance(first[1].point, firstAnchor)) {
    first = reversedPiece(first);
  }
  if (distance(second[1].point, secondAnchor) > distance(second[0].point, secondAnchor)) {
    second = reversedPiece(second);
  }
  // The tolerance grows with the distance from the anchors to the chamfer and has a floor of 2e-6.
  // With distances of 50 and 30 it is 50 * 2e-6 = 1e-4.
  const double u = std::fmax(std::fmax(1.0, distance(firstAnchor, chamfer->a)),
                             distance(secondAnchor, chamfer->b)) *
                   2e-6;
  const auto nearChamfer = [&](Vec2 p) {
    return distance(p, chamfer->a) <= u || distance(p, chamfer->b) <= u;
  };
  if (!nearChamfer(first[1].point) || !nearChamfer(second[0].point)) return std::nullopt;
  // The chamfer line may run either way, so its end nearer the first piece becomes the first
  // corner point.
  const bool startNearFirst =
      distance(chamfer->a, first[1].point) <= distance(chamfer->b, first[1].point);
  const Vec2 c1 = startNearFirst ? chamfer->a : chamfer->b;
  const Vec2 c2 = startNearFirst ? chamfer->b : chamfer->a;
  // The corner points come from the chamfer line itself, so the parts and the chamfer share exact
  // ends. The first corner point has no bulge or width because it starts the chamfer; the second
  // takes over the data of the second piece.
  return CornerBridge{first[0], PolylineVertex{c1, 0.0, 0.0, 0.0},
                      PolylineVertex{c2, second[0].bulge, second[0].startWidth, second[0].endWidth},
                      second[1]};
}

}  // namespace

bool filletWithPolyline(GeometryStore& store, std::uint64_t firstId, std::uint64_t secondId,
                        const FilletOptions& options, std::optional<Vec2> firstPick,
                        std::optional<Vec2> secondPick, FilletResult& result) {
  // Cleared before any check, so a refusal leaves no ids from an earlier call.
  result = {};
  // The negated comparison refuses zero and negative radii.
  if (!std::isfinite(options.radius) || !(options.radius > 0.0)) return false;
  const std::optional<WorkingPair> pair =
      workingPair(store, firstId, secondId, firstPick, secondPick);
  if (!pair) return false;
  ScratchPair scratch = scratchCopies(*pair);
  // The scratch run trims and joins whatever the caller asked for, because the bridge is read from
  // one joined polyline. The caller's own settings decide further down which records are made.
  FilletOptions joined = options;
  joined.trim = true;
  joined.join = true;
  FilletResult scratchResult;
  if (!filletCurves(scratch.store, scratch.first, scratch.second, joined, pair->first.steeringPick,
                    pair->second.steeringPick, scratchResult)) {
    return false;
  }
  const PathRecord* bridgePath = scratch.store.pathRecord(scratchResult.filletId);
  // Two single segments joined by an arc give four vertices: kept end, two tangent points, kept
  // end. Any other count cannot be read as a bridge.
  if (!bridgePath || bridgePath->vertices.size() != 4) return false;
  std::vector<PolylineVertex> bridge = bridgePath->vertices;
  // The fillet of an ARC and a LINE runs from the LINE to the ARC: turned so it runs from the
  // first object to the second.
  if (!isStraightSegment(pair->first) && isStraightSegment(pair->second)) {
    reversePolylineVertices(bridge);
  }
  const std::optional<SplicedCorner> spliced = spliceCornerBridge(
      pair->first, pair->second, CornerBridge{bridge[0], bridge[1], bridge[2], bridge[3]});
  if (!spliced) return false;
  const std::size_t corner = spliced->cornerIndex;
  // The vertex at the corner index carries the arc's bulge; the closing vertex starts no segment
  // and is zeroed.
  const PolylineVertex arc[] = {spliced->vertices[corner],
                                PolylineVertex{spliced->vertices[corner + 1].point, 0.0, 0.0, 0.0}};
  FilletResult made;
  // The ids are gathered in a local and copied to the result after the erasures, so an exception
  // from an adder leaves the result empty.
  NewRecords added(store);
  added.addAll([&](NewRecords& records) {
    if (!options.trim) {
      made.filletId = records.openPolyline(arc, pair->first.style);
      return;
    }
    // One polyline can have one style, so the second object's style is dropped when joining.
    if (options.join) {
      made.filletId = records.openPolyline(spliced->vertices, pair->first.style);
      return;
    }
    made.firstPieceId = records.openPolyline(firstPart(*spliced), pair->first.style);
    made.secondPieceId = records.openPolyline(secondPart(*spliced), pair->second.style);
    made.filletId = records.openPolyline(arc, pair->first.style);
  });
  // Erasing after all additions keeps the picked objects in the drawing if an addition throws. The
  // parts are built from the pair's own vertices and styles.
  if (options.trim) {
    store.eraseEntity(firstId);
    store.eraseEntity(secondId);
  }
  // For a join this is the id of the whole polyline, otherwise that of the separate arc.
  made.resultId = made.filletId;
  result = made;
  return true;
}

bool chamferWithPolyline(GeometryStore& store, std::uint64_t firstId, std::uint64_t secondId,
                         double firstDistance, double secondDistance, std::optional<Vec2> firstPick,
                         std::optional<Vec2> secondPick, std::uint64_t& chamferId) {
  chamferId = 0;
  // Both cuts must be longer than 1e-9, so distances of 0 and 5 are refused rather than treated as
  // a cut on one side.
  if (!std::isfinite(firstDistance) || !std::isfinite(secondDistance) || !(firstDistance > 1e-9) ||
      !(secondDistance > 1e-9)) {
    return false;
  }
  const std::optional<WorkingPair> pair =
      workingPair(store, firstId, secondId, firstPick, secondPick);
  if (!pair) return false;
  ScratchPair scratch = scratchCopies(*pair);
  std::uint64_t scratchChamfer = 0;
  if (!runChamfer(scratch.store, *pair, scratch.first, scratch.second, firstDistance,
                  secondDistance, scratchChamfer)) {
    return false;
  }
  const std::optional<CornerBridge> bridge = chamferBridge(scratch.store, *pair, scratchChamfer);
  if (!bridge) return false;
  // The result is never joined, yet it is spliced as a whole first: this attaches the rest of each
  // polyline and checks every vertex before anything is added.
  const std::optional<SplicedCorner> spliced =
      spliceCornerBridge(pair->first, pair->second, *bridge);
  if (!spliced) return false;
  const std::size_t corner = spliced->cornerIndex;
  std::uint64_t made = 0;
  NewRecords added(store);
  added.addAll([&](NewRecords& records) {
    // The ids of the two parts are not handed back; the caller learns the chamfer line's id alone.
    records.openPolyline(firstPart(*spliced), pair->first.style);
    records.openPolyline(secondPart(*spliced), pair->second.style);
    made = records.line(spliced->vertices[corner].point, spliced->vertices[corner + 1].point,
                        pair->first.style);
  });
  store.eraseEntity(firstId);
  store.eraseEntity(secondId);
  chamferId = made;
  return true;
}

}  // namespace kv
