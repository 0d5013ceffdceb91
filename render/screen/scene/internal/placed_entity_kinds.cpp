/*
 * Draws one stored entity under a placement, for painters that fill a PlacedEntityDraw and call
 * drawPlacedEntity. That call drops what misses the widened view, then hands the entity to a
 * drawer for its kind, which looks the record up in the document's store by id. Geometry mostly
 * stays in the entity's own coordinates and the stroke places it; texts, point crosses and rays
 * are placed here first, because they need a clip test or a view edge in host coordinates.
 * Dimensions and text records meet in one text routine, and surface fills take their colour
 * through placedColour. Both boxes of the culling test must be in host coordinates.
 */
#include "render/screen/scene/internal/placed_entity_kinds.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <optional>
#include <span>
#include <vector>

#include "core/dimension/dimension_geometry.h"
#include "core/hatch/hatch_segments.h"
#include "core/polygon/ray_box_clip.h"
#include "core/polygon/stroke_outline.h"
#include "core/simd/simd_levels.h"
#include "core/store/entity_records.h"
#include "core/store/geometry_store.h"
#include "core/store/surface_fill.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "render/chrome/theme_colors.h"
#include "render/core/scene_boxes.h"
#include "render/core/surface_loop_views.h"
#include "render/core/view_boxes.h"
#include "render/screen/scene/block_component_painter.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

// Paths with fewer points go one by one through the linetype drawing: 7 points do, 8 may be
// batched.
constexpr std::size_t kPlacedBatchPoints = 8;
// Floor for the divisors in drawPlacedText, so a placement that flattens text does not divide by
// zero.
constexpr double kTinyLength = 1e-18;

constexpr float kCullingSlackPixels = 2.0f;

// An invalid box on either side means "unknown" and keeps the entity drawn; culling needs two
// valid boxes that do not meet.
bool culledByView(const PlacedEntityDraw& d) {
  return d.worldBox.isValid() && d.cullView.isValid() && !d.worldBox.intersects(d.cullView);
}

// Takes a point already placed. It must pass both the stroke's active clipping planes and the clip
// stack; an absent or empty one lets the point through.
bool placedPointShown(const PlacedEntityDraw& d, Vec2 world) {
  const ClippingPlaneStack* planes = activePlanes(d.stroke.planes);
  if (planes != nullptr && !planes->containsPoint(world)) return false;
  return d.clipStack == nullptr || d.clipStack->entries.empty() ||
         d.clipStack->containsPoint(world);
}

// The arms are added after mapping to the screen, so the cross keeps its pixel size whatever the
// zoom or placement. It shows whole or not at all, by its centre.
void drawPlacedCross(const PlacedEntityDraw& d, Vec2 local) {
  const Vec2 world = d.stroke.place(local);
  if (!placedPointShown(d, world)) return;
  const platform::CanvasPoint c = d.stroke.mapping.toScreen(world);
  const float arm = d.pointCrossArm;
  d.stroke.surface.drawLine({c.x - arm, c.y}, {c.x + arm, c.y}, d.stroke.brush,
                            d.stroke.strokeWidth);
  d.stroke.surface.drawLine({c.x, c.y - arm}, {c.x, c.y + arm}, d.stroke.brush,
                            d.stroke.strokeWidth);
}

void drawPlacedLine(const PlacedEntityDraw& d) {
  const std::optional<LineRecord> line = d.document.store.findLine(d.entityId);
  if (!line) return;
  // Plain segments are culled here because drawPlacedEntity exempts the whole kind: a ray has no
  // finite box to test.
  if (line->isRay == 0) {
    if (culledByView(d)) return;
    d.stroke.drawLinetypeSegment(line->a, line->b, 0.0);
    return;
  }
  // A ray keeps its base point and direction: placed, it runs to the edge of the view.
  const AffineFunction2D& placement = *d.stroke.placement;
  Vec2 entry;
  Vec2 exit;
  // For a ray, b is a direction, so it takes the linear part alone; the translation would bend it.
  // False means the ray misses the view.
  if (!clipRayToBox(placement.apply(line->a), placement.applyLinear(line->b), d.viewBox, entry,
                    exit)) {
    return;
  }
  // The clipped ends are in host coordinates while drawLinetypeSegment places what it gets, so
  // they go back through the inverse first. A placement without one uses the call that accepts
  // placed ends.
  if (const std::optional<AffineFunction2D> inverse = placement.inverse()) {
    d.stroke.drawLinetypeSegment(inverse->apply(entry), inverse->apply(exit), 0.0);
    return;
  }
  d.stroke.drawPlacedSegment(entry, exit);
}

// Tries the forms in order: single point, filled wide polyline with its outline, batched centre
// line, linetype polyline. A path without a record still draws its points, as an open line.
void drawPlacedPath(const PlacedEntityDraw& d) {
  const GeometryStore& store = d.document.store;
  const PathRecord* path = store.pathRecord(d.entityId);
  const std::span<const Vec2> points = store.pathPoints(d.entityId);
  if (points.size() == 1) {
    if (d.onePointCross) drawPlacedCross(d, points.front());
    return;
  }
  const bool closed = path != nullptr && path->closed != 0;
  // A refused fill falls through to the centre line, so the path does not vanish.
  if (path != nullptr && polylineHasWidth(path->vertices) && d.stroke.fillWidePolyline(*path)) {
    for (const std::array<Vec2, 2>& line : buildPolylineStrokeOutline(path->vertices, closed).lines)
      d.stroke.drawLinetypeSegment(line[0], line[1], 0.0);
    return;
  }
  // Dashed linetypes must not enter the batch, hence the test for a continuous stroke.
  if (d.batchedCentreLines && points.size() >= kPlacedBatchPoints && canvasBatchEnabled() &&
      d.stroke.continuous()) {
    drawClippedPolyline(*d.stroke.placement, points, closed, d.stroke);
    return;
  }
  d.stroke.drawLinetypePolyline(points, closed);
}

void drawPlacedPoint(const PlacedEntityDraw& d) {
  const std::optional<PointRecord> point = d.document.store.findPoint(d.entityId);
  if (point) drawPointFigure(d.stroke, d.document.pointDisplay, d.stroke.place(point->position));
}

// A text placed at local insertion with rotation theta (radians) and height in local units.
struct PlacedText {
  // A view: the caller's string must outlive the drawPlacedText call.
  std::string_view text;
  Vec2 insertion;
  double rotation = 0.0;
  double height = 0.0;
  bool isMText = false;
  double boxWidth = 0.0;
  // Must be set before drawPlacedText, which reads it without a null test.
  const CadTextOptions* options = nullptr;
  bool wraps = false;
  bool widthFromPlacement = false;
};

// Measures the placement along and across the baseline to get screen height, rotation and width.
// The insertion point alone decides clipping, so text is shown or dropped whole. Callers check
// beforehand that a text drawer is present.
void drawPlacedText(const PlacedEntityDraw& d, const PlacedText& t) {
  if (t.text.empty()) return;
  const AffineFunction2D& placement = *d.stroke.placement;
  const Vec2 world = placement.apply(t.insertion);
  if (!placedPointShown(d, world)) return;
  const Vec2 along = placement.applyLinear({std::cos(t.rotation), std::sin(t.rotation)});
  const Vec2 across = placement.applyLinear({-std::sin(t.rotation), std::cos(t.rotation)});
  // Height follows the stretch across the baseline: height 2.5 under a placement doubling x alone
  // stays 2.5 for unrotated text.
  const double height = length(across) * t.height;
  ScreenText screen;
  screen.text = t.text;
  screen.point = d.stroke.mapping.toScreen(world);
  screen.height = static_cast<float>(height * d.stroke.mapping.scale());
  screen.rotation = static_cast<float>(-std::atan2(along.y, along.x) * 180.0 / std::numbers::pi);
  // The wrap width is in text heights: box width 50, doubled along the baseline, over height 2.5
  // gives 40.
  if (t.wraps && t.isMText && t.boxWidth > 0.0 && height > kTinyLength)
    screen.wrapWidth = static_cast<float>(t.boxWidth * length(along) / height);
  screen.isMText = t.isMText;
  screen.rgb = d.colour;
  screen.options = *t.options;
  // Stretch along relative to across goes into the width factor: doubling x alone turns a factor
  // of 1 into 2.
  if (t.widthFromPlacement)
    screen.options.widthFactor =
        length(along) * screen.options.widthFactor / std::max(length(across), kTinyLength);
  d.drawText(screen);
}

void drawPlacedTextRecord(const PlacedEntityDraw& d) {
  const TextRecord* record = d.document.store.textRecord(d.entityId);
  if (record == nullptr || !d.drawText) return;
  PlacedText text;
  // The replacement changes the words but keeps the record's position, size and slant; an empty
  // one draws nothing.
  text.text = d.overrideText != nullptr ? std::string_view(*d.overrideText) : record->text;
  text.insertion = record->position;
  text.rotation = record->rotation;
  text.height = record->height;
  text.isMText = record->isMText != 0;
  text.boxWidth = record->boxWidth;
  CadTextOptions options = d.textOptions;
  options.widthFactor = record->slant.widthFactor;
  options.obliqueAngle = record->slant.obliqueAngle;
  options.lineSpacing = record->lineSpacing;
  options.alignment = cadLineAlignment(record->lineAlignment);
  text.options = &options;
  text.wraps = d.textWraps;
  text.widthFromPlacement = d.textWidthFromPlacement;
  drawPlacedText(d, text);
}

void drawPlacedDimension(const PlacedEntityDraw& d) {
  const std::optional<DimensionRecord> record = d.document.store.findDimension(d.entityId);
  if (!record) return;
  const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(*record);
  if (!geometry || geometry->valid == 0) return;
  for (const auto& [a, b] : geometry->segments)
    d.stroke.drawLinetypeSegment(a, b, 0.0);
  d.stroke.fillLoops(
      std::vector<std::span<const Vec2>>(geometry->fills.begin(), geometry->fills.end()));
  // Lines and fills are already drawn, so a dimension without a text drawer loses its value but
  // not its figure.
  if (!d.drawText) return;
  const std::string value =
      dimensionText(*record, static_cast<std::int32_t>(d.document.dimStyle.precision));
  PlacedText text;
  text.text = value;
  text.rotation = geometry->textAngle;
  // The record's own height wins when positive, otherwise the drawing's dimension style supplies
  // it. It must be settled before the insertion, which is computed from it.
  text.height = record->metadata.textHeight > 0.0 ? record->metadata.textHeight
                                                  : d.document.dimStyle.textHeight;
  text.insertion = dimensionTextStart(*geometry, value, text.height);
  text.options = &d.dimensionTextOptions;
  text.widthFromPlacement = true;
  drawPlacedText(d, text);
}

// Generated segments lie in the entity's own coordinates: placed, clipped, without a linetype.
void drawPatternSegments(const PlacedEntityDraw& d, const std::vector<HatchSegment>& segments) {
  for (const HatchSegment& segment : segments)
    d.stroke.drawSegment(segment.start, segment.end);
}

void drawCachedPattern(const PlacedEntityDraw& d, const SurfaceMaterial& hatch) {
  if (!hatch.patternLines.empty()) {
    // Pattern lines are generated in the entity's coordinates, so the view is taken back there:
    // under a doubling placement, a view from 0 to 100 becomes 0 to 50. Without an inverse no
    // pattern is drawn.
    const std::optional<AffineFunction2D> inverse = d.stroke.placement->inverse();
    if (!inverse) return;
    const Aabb2 local = render::forwardBox(d.viewBox, *inverse);
    if (!local.isValid()) return;
    drawPatternSegments(d, d.renderer.hatchSegments.componentSurfaceSegments(
                               d.hatchKey, d.document.store.revision, local, d.hatchCap,
                               d.document.store, d.entityId));
    return;
  }
  if (hatch.segments.empty()) return;
  const std::uint64_t stride = d.instanceBoundsEmpty
                                   ? 1
                                   : lodStride(d.instanceBounds, d.stroke.mapping.scale(),
                                               hatch.segments.size(), d.fullDetail);
  // Zero means draw none, and would also keep the loop below from advancing. A stride of 3 draws
  // segments 0, 3, 6 and so on.
  if (stride == 0) return;
  for (std::size_t i = 0; i < hatch.segments.size(); i += stride)
    d.stroke.drawSegment(hatch.segments[i].first, hatch.segments[i].second);
}

// The material decides: a hidden wipeout draws nothing, the two solid kinds fill without an
// outline, and the rest stroke their loops and then add the pattern. A surface without a material
// gets its outline alone.
void drawPlacedSurface(const PlacedEntityDraw& d) {
  const GeometryStore& store = d.document.store;
  const SurfaceMaterial* hatch = store.surfaceHatch(d.entityId);
  if (hatch != nullptr && hatch->kind == kMaterialHiddenWipeout) return;
  const std::uint32_t loopCount = store.surfaceLoopCount(d.entityId);
  if (hatch != nullptr && hatch->kind == kMaterialSolidShape) {
    d.stroke.fillLoops(render::surfaceLoopViews(store, d.entityId));
    return;
  }
  if (hatch != nullptr && hatch->kind == kMaterialSolidFill) {
    const EntityStyle* style = store.entityStyle(d.entityId);
    const SurfaceFill fill = surfaceFill(*hatch, style != nullptr ? *style : EntityStyle{});
    d.stroke.fillLoops(
        render::surfaceLoopViews(store, d.entityId),
        colorWithAlpha(placedColour(fill.color, d.colouring), static_cast<float>(fill.opacity)),
        fill.nonZero ? platform::FillRule::Winding : platform::FillRule::EvenOdd);
    return;
  }
  for (std::uint32_t i = 0; i < loopCount; ++i)
    d.stroke.drawLinetypePolyline(store.surfaceLoopPoints(d.entityId, i), true);
  if (hatch == nullptr) return;
  if (d.pattern == PlacedPattern::Cached) {
    drawCachedPattern(d, *hatch);
    return;
  }
  drawPatternSegments(
      d, hatchPatternSegments(store.surfaceLoops(d.entityId), *hatch, nullptr, kReferenceHatchCap));
}

}  // namespace

// Order matters: a state colour replaces the result of both earlier steps, yet is itself dimmed by
// dim30.
std::uint32_t placedColour(std::uint32_t rgb, const PlacedColouring& colouring) {
  std::uint32_t c = rgb & 0xFFFFFF;
  if (colouring.dim70) c = dimColor70(c);
  // The mask clears bits shifted in from the neighbouring channel: 0xFF8040 becomes 0x7FC020, then
  // 0x7F4020.
  if (colouring.halfBright) c = (c >> 1) & 0x7F7F7F;
  if (colouring.stateColour) c = *colouring.stateColour;
  if (colouring.dim30) c = dimColor30(c);
  return c;
}

// The reach is in pixels, so it is divided by the scale to widen a box in drawing units. An
// invalid view or a scale that is zero, negative or not a number gives the empty box.
Aabb2 strokeCullingBox(const Aabb2& viewBox, double scale, float strokeWidth) {
  if (!viewBox.isValid() || !(scale > 0.0)) return Aabb2::empty();
  const double margin = (strokeWidth * 0.5 + kPointCrossArm + kCullingSlackPixels) / scale;
  return {viewBox.minX - margin, viewBox.minY - margin, viewBox.maxX + margin,
          viewBox.maxY + margin};
}

Aabb2 placedEntityBox(const Document& document, std::uint64_t entityId,
                      const AffineFunction2D& placement) {
  // The store's bounds cache fills on demand; asking it leaves the drawing as it is.
  GeometryStore& store = const_cast<GeometryStore&>(document.store);
  return render::forwardBox(store.entityBounds(entityId), placement);
}

void drawPlacedEntity(const PlacedEntityDraw& draw, std::uint8_t kind) {
  const auto entityKind = static_cast<EntityKind>(kind);
  // These kinds skip the common test: lines decide for themselves, and texts and dimensions can
  // reach beyond their stored box.
  if (entityKind != EntityKind::kLine && entityKind != EntityKind::kText &&
      entityKind != EntityKind::kDimension && culledByView(draw)) {
    return;
  }
  switch (entityKind) {
    case EntityKind::kLine:
      drawPlacedLine(draw);
      return;
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
      drawPlacedPath(draw);
      return;
    case EntityKind::kSurface:
      drawPlacedSurface(draw);
      return;
    case EntityKind::kPoint:
      drawPlacedPoint(draw);
      return;
    case EntityKind::kDimension:
      drawPlacedDimension(draw);
      return;
    case EntityKind::kText:
      drawPlacedTextRecord(draw);
      return;
    // A number that matches no enumerator leaves the switch the same way, drawing nothing.
    case EntityKind::kAbsent:
    case EntityKind::kLegacyHatch:
      return;
  }
}

}  // namespace kv::ui
