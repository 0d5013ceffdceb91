/*
 * Turns solar heights into swept quadrilaterals in two passes, first over single entities, then
 * over block instances. Each height becomes one shadow offset, and each edge of the geometry goes
 * through the sink, which tests the cap and the view box. Both passes fill the same sink, so block
 * instances get only the room the entities left. A block pass walks the nested leaves and gives
 * them all the instance's offset and tag.
 */
#include "render/screen/scene/shadow_quads.h"

#include <cmath>
#include <span>

#include "core/blocks/block_leaf_walk.h"
#include "document/document.h"

namespace kv::ui {
namespace {

constexpr double kDegreesToRadians = 0.017453292519943295;
// Bounds the object's height as well as the computed length.
constexpr double kMaxShadowLength = 1e12;
// A sun this low casts shadows too long to mean anything on a plan.
constexpr double kMinElevationDegrees = 0.5;
constexpr double kMaxElevationDegrees = 90.0;
constexpr std::size_t kInitialQuadCapacity = 256;

bool finite(Vec2 p) {
  return std::isfinite(p.x) && std::isfinite(p.y);
}

bool isText(std::uint8_t kind) {
  return kind == static_cast<std::uint8_t>(EntityKind::kText);
}

// The layer exists, is on and is not frozen.
bool layerShows(const Document& document, std::int32_t layerId) {
  // An entity without a style record is looked up under layer 0 by the callers.
  const LayerRecord* layer = document.layers.findById(static_cast<std::uint32_t>(layerId));
  return layer != nullptr && layer->isOn && !layer->isFrozen;
}

// A closed ring of 4 points gives 3 edges from the loop and 1 closing edge. With 2 points the
// closing edge would only retrace the first, hence the size test.
void addRing(ShadowQuadSink& sink, std::span<const Vec2> points, bool closed, Vec2 offset,
             const AffineFunction2D& placement, std::uint64_t entityId, std::uint64_t tag) {
  for (std::size_t i = 1; i < points.size() && !sink.full(); ++i)
    sink.add(placement.apply(points[i - 1]), placement.apply(points[i]), offset, entityId, tag);
  if (closed && points.size() > 2)
    sink.add(placement.apply(points.back()), placement.apply(points.front()), offset, entityId,
             tag);
}

}  // namespace

void ShadowQuadSink::add(Vec2 a, Vec2 b, Vec2 offset, std::uint64_t entityId, std::uint64_t tag) {
  // The cap is enforced here, so the full() tests in the callers' loops only end the work early.
  if (full() || !finite(a) || !finite(b)) return;
  const Vec2 bShifted{b.x + offset.x, b.y + offset.y};
  const Vec2 aShifted{a.x + offset.x, a.y + offset.y};
  // The test uses the box around the four corners, so a slanted quad can pass although its own
  // area misses the view; none that meets the view is dropped.
  if (viewBox != nullptr) {
    Aabb2 corners = Aabb2::empty();
    for (const Vec2 corner : {a, b, bShifted, aShifted})
      corners.expand(corner);
    if (!corners.intersects(*viewBox)) return;
  }
  // The corners run around the outline; swapping the last two would make the sides cross.
  result.push_back({a, b, bShifted, aShifted, entityId, tag});
}

std::optional<Vec2> shadowOffset(double height, double azimuthDegrees, double elevationDegrees) {
  if (!std::isfinite(height) || !(height > 0.0) || height > kMaxShadowLength) return std::nullopt;
  if (!std::isfinite(azimuthDegrees) || !std::isfinite(elevationDegrees)) return std::nullopt;
  // Exactly 0.5 degrees is refused and exactly 90 accepted. The lower bound also keeps the tangent
  // below away from zero.
  if (!(elevationDegrees > kMinElevationDegrees) || elevationDegrees > kMaxElevationDegrees)
    return std::nullopt;
  // A height of 10 under a sun at 45 degrees gives a length of about 10; near 90 degrees the
  // length shrinks towards 0.
  const double length = height / std::tan(elevationDegrees * kDegreesToRadians);
  if (!std::isfinite(length) || length > kMaxShadowLength) return std::nullopt;
  const double azimuth = azimuthDegrees * kDegreesToRadians;
  // Both signs are negative because the shadow points away from the sun: with length 10, azimuth 0
  // gives (0, -10) and azimuth 90 gives about (-10, 0).
  return Vec2{-std::sin(azimuth) * length, -std::cos(azimuth) * length};
}

void addEntityShadowQuads(ShadowQuadSink& sink, const Document& document, std::uint64_t entityId,
                          Vec2 offset, const AffineFunction2D& placement, std::uint64_t tag) {
  const GeometryStore& store = document.store;
  switch (static_cast<EntityKind>(store.entityKind(entityId))) {
    case EntityKind::kLine: {
      const std::optional<LineRecord> line = store.findLine(entityId);
      // A ray keeps its direction where a line keeps its end: it has no second point to sweep.
      if (!line || line->isRay != 0) return;
      sink.add(placement.apply(line->a), placement.apply(line->b), offset, entityId, tag);
      return;
    }
    case EntityKind::kPolyline:
    case EntityKind::kCurve: {
      const PathRecord* path = store.pathRecord(entityId);
      if (path == nullptr) return;
      addRing(sink, store.pathPoints(entityId), path->closed != 0, offset, placement, entityId,
              tag);
      return;
    }
    case EntityKind::kSurface: {
      const std::uint32_t loops = store.surfaceLoopCount(entityId);
      for (std::uint32_t loop = 0; loop < loops && !sink.full(); ++loop) {
        const std::span<const Vec2> points = store.surfaceLoopPoints(entityId, loop);
        // The modulo joins the last point to the first, so loops need no closed flag: with 4
        // points, j = 3 pairs point 3 with point 0. An empty loop never reaches the modulo.
        for (std::size_t j = 0; j < points.size() && !sink.full(); ++j) {
          sink.add(placement.apply(points[j]), placement.apply(points[(j + 1) % points.size()]),
                   offset, entityId, tag);
        }
      }
      return;
    }
    default:
      return;
  }
}

void visitBlockForShadows(const BlockLeaf& component, BlockShadowContext& context) {
  if (context.sink.full()) return;
  const GeometryStore& store = context.document.store;
  const std::uint8_t kind = store.entityKind(component.entityId);
  if (kind == 0 || isText(kind)) return;
  const EntityStyle* style = store.entityStyle(component.entityId);
  // Unlike collectShadowQuads, this does not test kStyleNotShownAlone: block members are meant to
  // cast their shadows by this route, and testing it would drop them.
  if (style != nullptr && (style->flags & kStyleInvisible) != 0) return;
  if (!layerShows(context.document, style ? style->layerId : 0)) return;
  addEntityShadowQuads(context.sink, context.document, component.entityId, context.offset,
                       component.placement, context.tag);
}

void collectBlockShadowQuads(const BlockTree& tree, std::uint64_t instanceId,
                             BlockShadowContext& context) {
  // The callback returns nothing, so it cannot stop the walk; once the sink is full, each
  // remaining leaf returns at once.
  walkBlockLeaves(tree, instanceId,
                  [&context](const BlockLeaf& leaf) { visitBlockForShadows(leaf, context); });
}

std::vector<ShadowQuad> collectShadowQuads(const Document& document, double azimuthDegrees,
                                           double elevationDegrees, const Aabb2* viewBox) {
  std::vector<ShadowQuad> result;
  result.reserve(kInitialQuadCapacity);
  // The sink refers to result, so the vector must outlive it.
  ShadowQuadSink sink{result, kShadowQuadCap, viewBox};
  const GeometryStore& store = document.store;
  for (const auto& [entityId, height] : document.solarHeights) {
    if (sink.full()) break;
    const std::uint8_t kind = store.entityKind(entityId);
    if (kind == 0 || isText(kind)) continue;
    const EntityStyle* style = store.entityStyle(entityId);
    // Members of a block definition cast their shadows only through the block's instances.
    if (style != nullptr && (style->flags & (kStyleNotShownAlone | kStyleInvisible)) != 0) continue;
    if (!layerShows(document, style ? style->layerId : 0)) continue;
    const std::optional<Vec2> offset = shadowOffset(height, azimuthDegrees, elevationDegrees);
    if (!offset) continue;
    addEntityShadowQuads(sink, document, entityId, *offset, AffineFunction2D{}, 0);
  }
  for (const auto& [instanceId, height] : document.blockSolarHeights) {
    if (sink.full()) break;
    // A height whose instance is not in the block tree is passed over.
    if (document.blocks.findInstance(instanceId) == nullptr) continue;
    const std::optional<Vec2> offset = shadowOffset(height, azimuthDegrees, elevationDegrees);
    if (!offset) continue;
    BlockShadowContext context{document, sink, *offset, instanceId};
    collectBlockShadowQuads(document.blocks, instanceId, context);
  }
  return result;
}

}  // namespace kv::ui
