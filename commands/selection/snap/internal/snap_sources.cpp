/*
 * Breaks entities down into candidate points and straight segments and passes them to the
 * collector, which does the filtering. Block content comes in through walkBlockContentForSnaps,
 * whose visitor checks scope, style and visibility before it calls nativeEntity; imported leaves
 * go to semanticLeaf, which does its own checks. Both then switch on the kind and share the
 * helpers for two-point shapes and rays. Geometry is mapped to world coordinates before it is
 * handed over. The scratch vectors are members reused from shape to shape, so a span over them
 * holds only until the next shape is built.
 */
#include "commands/selection/snap/internal/snap_sources.h"

#include <array>
#include <cmath>
#include <functional>
#include <numbers>
#include <optional>
#include <string_view>

#include "commands/selection/internal/selection_scope.h"
#include "commands/selection/snap/snap_shapes.h"
#include "core/cad_source/text_source_frame.h"
#include "core/polygon/ray_box_clip.h"
#include "document/document.h"
#include "dwg/dwg_semantic_primitive.h"

namespace kv::snap_internal {
namespace {

// Arcs of imported leaves are snapped as chords of at most pi / 24 each, 8 to 96 of them.
constexpr double kArcChordAngle = std::numbers::pi / 24.0;
constexpr double kMinArcChords = 8.0;
// A full turn takes about 48 chords, so this cap bites only beyond two turns, where chords become
// wider than kArcChordAngle.
constexpr double kMaxArcChords = 96.0;

// A null placement stands for the identity, as for top-level entities.
Vec2 place(const AffineFunction2D* placement, Vec2 p) {
  return placement != nullptr ? placement->apply(p) : p;
}

Vec2 midpoint(Vec2 a, Vec2 b) {
  return {(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
}

// The centre is firstPoint and the angle is in radians, in the leaf's own coordinates. Callers
// apply the leaf transform afterwards, so an uneven scale correctly turns the circle into an
// ellipse.
Vec2 arcPoint(const DwgSemanticPrimitive& arc, double angle) {
  return arc.firstPoint + Vec2{std::cos(angle), std::sin(angle)} * arc.radius;
}

// An empty clip stack clips nothing, and is not passed on.
const ClipStack* activeClip(const ClipStack& stack) {
  // The result points into the caller's stack, which must therefore outlive every use of it.
  return stack.entries.empty() ? nullptr : &stack;
}

}  // namespace

// A sweep of 2 radians gives 2 / 0.1309 = 15.3, so 16 chords; a sweep of 0.5 gives 4 and is raised
// to 8. The sign of the sweep does not matter.
std::size_t arcChordCount(double sweep) {
  double chords = std::ceil(std::fabs(sweep) / kArcChordAngle);
  // Written as a negated test because every comparison with NaN is false: NaN lands here and
  // becomes 8, where a plain "less than" would let it reach the integer conversion, which is
  // undefined for it.
  if (!(chords >= kMinArcChords)) chords = kMinArcChords;
  if (chords > kMaxArcChords) chords = kMaxArcChords;
  return static_cast<std::size_t>(chords);
}

// The returned span aliases either the input or scratch, so it goes stale once scratch is filled
// again.
std::span<const Vec2> SnapSources::placed(std::span<const Vec2> points,
                                          const AffineFunction2D* placement,
                                          std::vector<Vec2>& scratch) const {
  if (placement == nullptr) return points;
  scratch.resize(points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    scratch[i] = placement->apply(points[i]);
  return scratch;
}

// A record that cannot be found makes the entity contribute nothing; it is not an error.
void SnapSources::nativeEntity(std::uint64_t id, std::uint64_t owner,
                               const AffineFunction2D* placement, const ClipStack* clip) {
  GeometryStore& store = document_.store;
  switch (static_cast<EntityKind>(store.entityKind(id))) {
    case EntityKind::kLine:
      line(id, owner, placement, clip);
      return;
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
      pathEntity(id, owner, placement, clip);
      return;
    case EntityKind::kSurface:
      // Loops carry no separate vertices or midpoints, so the collector falls back to every point
      // and to chord midpoints. Each turn overwrites points_, so a loop has to be handed over
      // before the next is placed.
      for (std::uint32_t loop = 0; loop < store.surfaceLoopCount(id); ++loop) {
        collector_.path(id, owner, placed(store.surfaceLoopPoints(id, loop), placement, points_),
                        true, clip, {}, {});
      }
      return;
    case EntityKind::kPoint:
      if (const std::optional<PointRecord> point = store.findPoint(id))
        collector_.emit(ObjectSnapKind::Endpoint, id, place(placement, point->position), owner,
                        clip);
      return;
    case EntityKind::kText:
      if (const TextRecord* text = store.textRecord(id)) {
        collector_.emit(ObjectSnapKind::Endpoint, id, place(placement, text->position), owner,
                        clip);
        for (const Vec2 corner : textSnapBox(*text))
          collector_.emit(ObjectSnapKind::Endpoint, id, place(placement, corner), owner, clip);
      }
      return;
    case EntityKind::kDimension:
      // Only p1 and p2 count: a dimension snaps like a plain line between them, midpoint and
      // segment included.
      if (const std::optional<DimensionRecord> dimension = store.findDimension(id))
        twoPointEntity(id, owner, place(placement, dimension->p1), place(placement, dimension->p2),
                       clip);
      return;
    default:
      return;  // legacy hatches and unknown kinds have no snap points
  }
}

void SnapSources::line(std::uint64_t id, std::uint64_t owner, const AffineFunction2D* placement,
                       const ClipStack* clip) {
  const std::optional<LineRecord> record = document_.store.findLine(id);
  if (!record) return;
  if (record->isRay != 0) {
    // A direction takes only the linear part of the placement. Under a shift by (10, 0) the
    // direction (1, 0) must stay (1, 0); apply would make it (11, 0) and bend the ray.
    const Vec2 direction = placement != nullptr ? placement->applyLinear(record->b) : record->b;
    ray(id, owner, place(placement, record->a), direction, clip);
    return;
  }
  twoPointEntity(id, owner, place(placement, record->a), place(placement, record->b), clip);
}

void SnapSources::twoPointEntity(std::uint64_t id, std::uint64_t owner, Vec2 a, Vec2 b,
                                 const ClipStack* clip) {
  collector_.emit(ObjectSnapKind::Endpoint, id, a, owner, clip);
  collector_.emit(ObjectSnapKind::Endpoint, id, b, owner, clip);
  collector_.emit(ObjectSnapKind::Midpoint, id, midpoint(a, b), owner, clip);
  // Index 0 of 1, not closed: the piece has no neighbours in its path.
  collector_.segment(id, owner, a, b, 0, 1, false, clip);
}

void SnapSources::ray(std::uint64_t id, std::uint64_t owner, Vec2 base, Vec2 direction,
                      const ClipStack* clip) {
  collector_.emit(ObjectSnapKind::Endpoint, id, base, owner, clip);
  Vec2 entry;
  Vec2 exit;
  // A ray has no far end, so its segment is the stretch inside Q. The two cut points depend on the
  // query, not on the entity, and are therefore not emitted as endpoints. A ray that misses Q
  // gives no segment.
  if (clipRayToBox(base, direction, collector_.queryBox(), entry, exit))
    collector_.segment(id, owner, entry, exit, 0, 1, false, clip);
}

// Joins two descriptions of one path: pathPoints supplies the points, while the stored vertices
// supply the endpoints and true midpoints. Without stored vertices both lists stay empty and the
// collector derives them from the points.
void SnapSources::pathEntity(std::uint64_t id, std::uint64_t owner,
                             const AffineFunction2D* placement, const ClipStack* clip) {
  const PathRecord* record = document_.store.pathRecord(id);
  if (record == nullptr) return;
  const std::span<const Vec2> points = document_.store.pathPoints(id);
  const bool closed = record->closed != 0;
  const std::vector<PolylineVertex>& stored = record->vertices;
  vertices_.clear();
  midpoints_.clear();
  // Four vertices make 4 segments when closed and 3 when open. The empty case is split off because
  // size() - 1 is unsigned and would wrap round to a huge count.
  const std::size_t vertexSegments =
      stored.empty() ? 0 : (closed ? stored.size() : stored.size() - 1);
  for (const PolylineVertex& vertex : stored)
    vertices_.push_back(place(placement, vertex.point));
  for (std::size_t i = 0; i < vertexSegments; ++i) {
    const PolylineVertex& from = stored[i];
    // The wrap to vertex 0 is reached only by the closing segment of a closed path.
    const Vec2 to = stored[i + 1 < stored.size() ? i + 1 : 0].point;
    // The midpoint is worked out before placement, since a bulge describes a circular arc, and an
    // uneven scale or a mirror would make the stored bulge wrong for the mapped ends.
    midpoints_.push_back(place(placement, bulgeSegmentMidpoint(from.point, from.bulge, to)));
  }
  // All three spans are alive at once, which is why each has its own buffer.
  collector_.path(id, owner, placed(points, placement, points_), closed, clip, vertices_,
                  midpoints_);
}

void SnapSources::semanticLeaf(const DwgSemanticLeafView& leaf) {
  const DwgSemanticPrimitive* primitive = leaf.primitive;
  if (primitive == nullptr) return;
  if (selection_internal::isPromotedWholeSource(document_, leaf)) return;
  if (!selection_internal::isLeafLayerShown(document_, *primitive) ||
      (primitive->style.flags & kStyleNoObjectSnap) != 0) {
    return;
  }
  // Declared outside the switch because clip may point into it until the leaf is done.
  ClipStack clipStack;
  if (leaf.clipEntryCount > 0)
    clipStack =
        buildClipStack(std::span<const ClipStackEntry>(leaf.clipEntries, leaf.clipEntryCount));
  const ClipStack* clip = activeClip(clipStack);
  const AffineFunction2D& map = leaf.transform;
  const std::uint64_t id = leaf.reference;
  const std::uint64_t owner = leaf.instanceKey;
  switch (primitive->kind) {
    case DwgPrimitiveKind::Segment:
      twoPointEntity(id, owner, map.apply(primitive->firstPoint), map.apply(primitive->secondPoint),
                     clip);
      return;
    case DwgPrimitiveKind::Point:
      collector_.emit(ObjectSnapKind::Endpoint, id, map.apply(primitive->firstPoint), owner, clip);
      return;
    case DwgPrimitiveKind::Polyline:
      collector_.path(id, owner, placed(primitive->points, &map, points_), primitive->closed, clip,
                      {}, {});
      return;
    case DwgPrimitiveKind::Arc: {
      const double start = primitive->startAngle;
      const double end = primitive->endAngle;
      collector_.emit(ObjectSnapKind::Endpoint, id, map.apply(arcPoint(*primitive, start)), owner,
                      clip);
      // A closed arc ends where it starts, so its end would repeat the first endpoint.
      if (!primitive->closed)
        collector_.emit(ObjectSnapKind::Endpoint, id, map.apply(arcPoint(*primitive, end)), owner,
                        clip);
      collector_.emit(ObjectSnapKind::Centre, id, map.apply(primitive->firstPoint), owner, clip);
      const std::size_t chords = arcChordCount(end - start);
      // One more point than chords, so both ends are included.
      points_.resize(chords + 1);
      for (std::size_t i = 0; i <= chords; ++i) {
        // Each angle is computed from i rather than by adding steps, so rounding does not build
        // up. From 0 to 2 with 16 chords, i = 8 gives 1; a negative sweep simply runs backwards.
        const double angle =
            start + (end - start) * static_cast<double>(i) / static_cast<double>(chords);
        points_[i] = map.apply(arcPoint(*primitive, angle));
      }
      collector_.path(id, owner, points_, primitive->closed, clip, {}, {});
      return;
    }
    case DwgPrimitiveKind::Text: {
      // Attribute text carried by the leaf takes precedence over the primitive's own, so the box
      // fits the text of this particular insert.
      const std::string_view text =
          leaf.attributeText != nullptr ? std::string_view(*leaf.attributeText) : primitive->text;
      const TextSnapShape shape{primitive->firstPoint,
                                text,
                                primitive->textHeight,
                                primitive->textRotation,
                                primitive->textMetrics.widthFactor,
                                primitive->textWidth,
                                textLineSpacing(primitive->isMText, primitive->textMetrics)};
      collector_.emit(ObjectSnapKind::Endpoint, id, map.apply(primitive->firstPoint), owner, clip);
      for (const Vec2 corner : textSnapBox(shape))
        collector_.emit(ObjectSnapKind::Endpoint, id, map.apply(corner), owner, clip);
      return;
    }
    case DwgPrimitiveKind::Fill:
      for (const std::vector<Vec2>& loop : primitive->fillLoops)
        collector_.path(id, owner, placed(loop, &map, points_), true, clip, {}, {});
      return;
    case DwgPrimitiveKind::Ray:
      // For a ray secondPoint is a direction, unlike for a segment, hence applyLinear.
      ray(id, owner, map.apply(primitive->firstPoint), map.applyLinear(primitive->secondPoint),
          clip);
      return;
  }
}

void walkBlockContentForSnaps(SnapSources& sources, const Aabb2& queryBox) {
  const BlockTree& tree = sources.document().blocks;
  const ObjectSnapBlockVisitor visitor{sources};
  if (queryBox.isValid()) {
    // The visitor is passed by reference and lives in this frame, which is enough as it is needed
    // only during the walk.
    walkCulledBlockLeaves(tree, {queryBox, 0.0}, std::cref(visitor));
    return;
  }
  walkBlockLeaves(tree, 0, std::cref(visitor));
}

}  // namespace kv::snap_internal

namespace kv {

void ObjectSnapBlockVisitor::operator()(const BlockLeaf& leaf) const {
  Document& document = sources.document();
  if (!document.isInWorkingScope(leaf.instanceId)) return;
  // An editScopeRoot of 0 means no in-place edit is open, and then the working scope alone
  // decides.
  if (document.editScopeRoot != 0 && !document.isWithinEditScope(leaf.instanceId)) return;
  const EntityStyle* style = document.store.entityStyle(leaf.entityId);
  if (style == nullptr || (style->flags & kStyleNoObjectSnap) != 0) return;
  if (!selection_internal::isContentShown(document, leaf.entityId)) return;
  ClipStack clipStack;
  if (leaf.clipCount > 0)
    clipStack = buildClipStack(std::span<const ClipStackEntry>(leaf.clipStack, leaf.clipCount));
  // A component keeps the same entity id in every instance of its block, so the instance id goes
  // along as owner to tell the placements apart.
  sources.nativeEntity(leaf.entityId, leaf.instanceId, &leaf.placement,
                       snap_internal::activeClip(clipStack));
}

}  // namespace kv
