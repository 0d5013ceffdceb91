// Styles of entities and the emission of lines, rays, paths, points, dimensions and texts.
#include "render/core/entity_emission.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

#include "core/dimension/dimension_geometry.h"
#include "core/polygon/ray_box_clip.h"
#include "core/polygon/stroke_outline.h"
#include "core/simd/simd_levels.h"
#include "core/store/geometry_store.h"
#include "core/text/default_text_style.h"
#include "document/document.h"
#include "plot/plot_styles/plot_color.h"
#include "render/core/internal/entity_emission_detail.h"
#include "render/core/placed_pairs.h"
#include "render/core/primitive_sink.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv::render {

// The header's extern declaration gives this constant external linkage; without it, a const at
// namespace scope would be private to this file.
const std::string_view kReferenceTextFont = kDefaultUnicodeTextStyle;

namespace {

EntityStyle styleOrDefault(const Document& drawing, std::uint64_t id) {
  const EntityStyle* style = drawing.store.entityStyle(id);
  return style != nullptr ? *style : EntityStyle{};
}

// Missing options count as drawing to the canvas.
StyleMedium mediumOf(const EntityEmission& emission) {
  return emission.options != nullptr && emission.options->plotMode != 0 ? StyleMedium::kPaper
                                                                        : StyleMedium::kCanvas;
}

// A part with a colour of its own draws as an entity of that colour would; any other keeps the
// colour the entity is drawn in, highlights included.
std::uint32_t dimensionPartColour(const EntityEmission& emission, const EntityStyle& entity,
                                  std::int32_t index, std::uint32_t entityColour) {
  // Zero, negative numbers and numbers above 256 name no colour of the part's own; 256 itself is
  // still resolved below.
  if (index < 1 || index > 256) return entityColour;
  const Document& drawing = emission.drawing;
  return resolveEntityStyle(dimensionPartStyle(entity, index, drawing.layers), drawing.layers,
                            drawing.plotStyles.entries.data(), emission.plotStyles, 1.0,
                            mediumOf(emission))
      .rgb;
}

// Lines and rays share one record type. A line is stroked between its two points, while a ray is
// first cut down to the part inside the view box.
void emitLine(const EntityEmission& emission, PrimitiveSink& sink, const StrokePattern& pattern) {
  const std::optional<LineRecord> line = emission.drawing.store.findLine(emission.id);
  if (!line) return;
  if (line->isRay == 0) {
    sink.strokeSegment(line->a, line->b, 0.0, pattern);
    return;
  }
  // A ray has no far end, so without a box to bound it there is nothing finite to stroke.
  if (emission.viewBox == nullptr) return;
  Vec2 entry;
  Vec2 exit;
  // The ray and the box are both in the entity's own coordinates, so the cut comes before the
  // placement is applied.
  if (clipRayToBox(line->a, line->b, *emission.viewBox, entry, exit)) {
    sink.strokeSegment(entry, exit, 0.0, pattern);
  }
}

// Draws the outline's quads as filled areas and its lines as patterned strokes. The quads go
// straight to the back end, so they are mapped and clipped here; the lines are handed to the sink
// in the entity's own coordinates.
void emitWidePolyline(const PathRecord& path, PrimitiveSink& sink, const StrokePattern& pattern) {
  const StrokeOutline outline = buildPolylineStrokeOutline(path.vertices, path.closed != 0);
  std::vector<std::vector<Vec2>> pieces;
  for (const std::array<Vec2, 4>& quad : outline.quads) {
    std::array<Vec2, 4> mapped;
    for (std::size_t i = 0; i < 4; ++i)
      mapped[i] = sink.placement().apply(quad[i]);
    // Emptied for each quad, so that pieces of the one before cannot be filled again.
    pieces.clear();
    sink.clippedPieces(mapped, pieces);
    for (const std::vector<Vec2>& piece : pieces)
      sink.backend().fillPolygon(piece, sink.style());
  }
  for (const std::array<Vec2, 2>& line : outline.lines)
    sink.strokeSegment(line[0], line[1], 0.0, pattern);
}

void emitPath(const EntityEmission& emission, PrimitiveSink& sink, const StrokePattern& pattern) {
  const GeometryStore& store = emission.drawing.store;
  const std::span<const Vec2> points = store.pathPoints(emission.id);
  const PathRecord* path = store.pathRecord(emission.id);
  // A single point has no segment to stroke, so it becomes a dot.
  if (points.size() == 1) {
    sink.dot(points.front(), pattern.dotSize);
    return;
  }
  // Tested before the batched way below, which is given no widths and would draw a wide polyline
  // thin.
  if (path != nullptr && polylineHasWidth(path->vertices)) {
    emitWidePolyline(*path, sink, pattern);
    return;
  }
  // A path without a record is drawn open.
  const bool closed = path != nullptr && path->closed != 0;
  // The batched call takes no pattern, so dashed paths, like short ones, go through
  // strokePolyline.
  if (points.size() >= kBatchedPathPoints && canvasBatchEnabled() && pattern.dashes.empty()) {
    sink.batchedPolyline(points, closed, subPixelStep(emission.pixelSize));
    return;
  }
  sink.strokePolyline(points, closed, pattern);
}

// Draws the segments, then the fills, then the text, each in the colour the dimension's metadata
// gives that part. A record whose geometry cannot be built, or is not valid, draws nothing at all,
// text included.
void emitDimension(const EntityEmission& emission, PrimitiveSink& sink, const EntityStyle& entity) {
  const Document& drawing = emission.drawing;
  const std::optional<DimensionRecord> record = drawing.store.findDimension(emission.id);
  if (!record) return;
  const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(*record);
  if (!geometry || geometry->valid == 0) return;
  const DimensionMetadata& meta = record->metadata;
  const PrimitiveStyle& base = sink.style();
  PrimitiveStyle partStyle = base;
  for (std::size_t i = 0; i < geometry->segments.size(); ++i) {
    // There may be fewer kinds than segments; a segment without a kind takes the dimension line's
    // colour.
    const bool extension =
        i < geometry->kinds.size() && geometry->kinds[i] == kDimensionSegmentExtension;
    partStyle.colour = dimensionPartColour(
        emission, entity, extension ? meta.extLineColor : meta.dimLineColor, base.colour);
    // Each segment gets a sink of its own, built once partStyle holds that segment's colour.
    PrimitiveSink partSink(sink.backend(), partStyle, emission.placement, emission.clipStack,
                           emission.planeStack);
    partSink.segment(geometry->segments[i].first, geometry->segments[i].second);
  }
  if (!geometry->fills.empty()) {
    partStyle.colour = dimensionPartColour(emission, entity, meta.dimLineColor, base.colour);
    PrimitiveSink fillSink(sink.backend(), partStyle, emission.placement, emission.clipStack,
                           emission.planeStack);
    for (const std::vector<Vec2>& fill : geometry->fills) {
      // Each fill is passed as a region with a single loop, so one fill never cuts a hole in
      // another.
      const std::array<std::span<const Vec2>, 1> loop{fill};
      fillSink.fillRegion(loop);
    }
  }
  // Turning texts off leaves the lines and fills drawn above; missing options leave texts on.
  if (emission.options != nullptr && emission.options->drawTexts == 0) return;
  const std::string text =
      dimensionText(*record, static_cast<std::int32_t>(drawing.dimStyle.precision));
  if (text.empty()) return;
  const Vec2 anchor = emission.placement.apply(geometry->textAnchor);
  // The anchor alone decides whether the text is drawn, as a whole or not at all.
  if (!sink.isVisible(anchor)) return;
  const double ownHeight = meta.textHeight > 0.0 ? meta.textHeight : drawing.textHeight;
  TextPrimitive primitive;
  // The start is worked out with the unscaled height, in the dimension's own coordinates, and
  // mapped afterwards; placeTextFrame then scales the height itself.
  primitive.position = emission.placement.apply(dimensionTextStart(*geometry, text, ownHeight));
  internal::placeTextFrame(primitive, emission.placement, geometry->textAngle, ownHeight, 1.0);
  primitive.text = text;
  // The reference flag overrides the dimension's own font, which in turn goes before the
  // drawing's.
  if (base.reference != 0) {
    primitive.font = kReferenceTextFont;
  } else if (!meta.sourceFont.empty()) {
    primitive.font = meta.sourceFont;
  } else if (!drawing.textFont.empty()) {
    primitive.font = drawing.textFont;
  } else {
    primitive.font = kReferenceTextFont;
  }
  primitive.lineSpacing = 0.0;
  partStyle.colour = dimensionPartColour(emission, entity, meta.textColor, base.colour);
  sink.backend().drawText(primitive, partStyle);
}

void emitText(const EntityEmission& emission, PrimitiveSink& sink) {
  if (emission.options != nullptr && emission.options->drawTexts == 0) return;
  const TextRecord* record = emission.drawing.store.textRecord(emission.id);
  if (record == nullptr) return;
  // An override replaces the text even when it is empty, in which case nothing is drawn.
  const std::string& text = emission.textOverride ? *emission.textOverride : record->text;
  if (text.empty()) return;
  const Vec2 position = emission.placement.apply(record->position);
  if (!sink.isVisible(position)) return;
  TextPrimitive primitive;
  primitive.position = position;
  const double stretch = internal::placeTextFrame(primitive, emission.placement, record->rotation,
                                                  record->height, record->slant.widthFactor);
  primitive.text = text;
  // The box width runs along the baseline, so it grows by the stretch in that direction: a width
  // of 10 under a stretch of 2 becomes 20.
  primitive.boxWidth = stretch * record->boxWidth;
  primitive.isMText = record->isMText;
  primitive.obliqueAngle = record->slant.obliqueAngle;
  primitive.lineSpacing = record->lineSpacing;
  primitive.lineAlignment = record->lineAlignment;
  if (sink.style().reference != 0) {
    primitive.font = kReferenceTextFont;
  } else if (!record->font.empty()) {
    primitive.font = record->font;
  } else {
    primitive.font = emission.drawing.textFont;
  }
  sink.backend().drawText(primitive, sink.style());
}

}  // namespace

namespace internal {

PrimitiveStyle primitiveStyleOf(const ResolvedEntityStyle& resolved, bool selected, bool locked,
                                bool reference) {
  PrimitiveStyle result;
  result.colour = resolved.rgb & 0xFFFFFF;
  result.selected = selected ? 1 : 0;
  result.locked = locked ? 1 : 0;
  result.reference = reference ? 1 : 0;
  result.strokeWidth = lineWeightPixels(resolved.plotLineweightMm, kMinimumStrokePixels);
  // Taking the larger value keeps a selected entity with a heavy lineweight from becoming thinner.
  if (selected) result.strokeWidth = std::max(result.strokeWidth, kSelectedStrokePixels);
  return result;
}

StrokePattern strokePatternOf(const ResolvedEntityStyle& resolved, double dotSize) {
  StrokePattern pattern;
  if (resolved.linetype != nullptr) pattern.dashes = resolved.linetype->pattern;
  pattern.scale = resolved.linetypeScale;
  pattern.dotSize = dotSize;
  return pattern;
}

// The mask keeps the low 24 bits, whichever source the colour comes from.
std::uint32_t wipeoutFillColour(const SceneRenderOptions* options, const Document& drawing) {
  const bool overridden = options != nullptr && options->overrideWipeoutColour != 0;
  return (overridden ? options->wipeoutColour : drawing.viewportBackground) & 0xFFFFFF;
}

// Maps unit vectors along and across the baseline to find how the placement turns and stretches
// the text, and returns the stretch along it. With x scaled by 2, y by 3, angle 0, height 1.5 and
// width factor 1, the height becomes 4.5, the factor 2/3 and the result 2.
double placeTextFrame(TextPrimitive& text, const AffineFunction2D& placement, double angle,
                      double height, double widthFactor) {
  const Vec2 along = placement.applyLinear({std::cos(angle), std::sin(angle)});
  const Vec2 across = placement.applyLinear({-std::sin(angle), std::cos(angle)});
  text.rotation = std::atan2(along.y, along.x);
  text.height = length(across) * height;
  // The height already carries the stretch across, so the factor divides it out again. The lower
  // bound avoids dividing by zero when the placement flattens the text.
  text.widthFactor = length(along) * widthFactor / std::max(length(across), 1e-18);
  return length(along);
}

}  // namespace internal

void emitEntityPrimitives(const EntityEmission& emission) {
  const Document& drawing = emission.drawing;
  const EntityKind kind = static_cast<EntityKind>(drawing.store.entityKind(emission.id));
  // Declared at function level because resolved below may refer to it until the end of the
  // drawing.
  std::optional<ResolvedEntityStyle> ownResolution;
  if (emission.resolved == nullptr) {
    ownResolution = resolveEntityStyle(styleOrDefault(drawing, emission.id), drawing.layers,
                                       drawing.plotStyles.entries.data(), emission.plotStyles,
                                       drawing.ltScale, mediumOf(emission));
  }
  const ResolvedEntityStyle& resolved = emission.resolved ? *emission.resolved : *ownResolution;
  // The dot is slightly wider than the stroke but at least 1: a width of 2 gives 2.3, a width of
  // 0.5 gives 1.
  const StrokePattern pattern = internal::strokePatternOf(
      resolved, std::max(static_cast<double>(emission.style.strokeWidth) * 1.15, 1.0));
  // Colour and stroke width come from the caller's style; the resolved style supplies the linetype
  // and, for dimensions, the entity style behind the part colours.
  PrimitiveSink sink(emission.backend, emission.style, emission.placement, emission.clipStack,
                     emission.planeStack);
  switch (kind) {
    case EntityKind::kLine:
      emitLine(emission, sink, pattern);
      break;
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
      emitPath(emission, sink, pattern);
      break;
    case EntityKind::kSurface:
      internal::emitSurface(emission, sink, pattern);
      break;
    case EntityKind::kPoint:
      if (const std::optional<PointRecord> point = drawing.store.findPoint(emission.id)) {
        // The position is mapped beforehand and the view height passed along, since a figure's
        // size can be relative to the view.
        sink.mappedPointFigure(drawing.pointDisplay, emission.placement.apply(point->position),
                               emission.viewHeight);
      }
      break;
    case EntityKind::kDimension:
      emitDimension(emission, sink, resolved.style);
      break;
    case EntityKind::kText:
      emitText(emission, sink);
      break;
    // Any other kind draws nothing.
    default:
      break;
  }
}

}  // namespace kv::render
