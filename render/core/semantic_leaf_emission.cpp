// Imported DWG leaves drawn by the scene renderer: the leaf's visibility, clip stack and style,
// and its line, point, polyline, arc, text, fill or ray.
#include <algorithm>
#include <cmath>
#include <span>
#include <vector>

#include "commands/selection/selection_probe.h"
#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/text_source_frame.h"
#include "core/hatch/hatch_families.h"
#include "core/hatch/hatch_segments.h"
#include "core/polygon/face_edge_mask.h"
#include "core/polygon/ray_box_clip.h"
#include "core/simd/simd_levels.h"
#include "document/document.h"
#include "dwg/dwg_semantic_primitive.h"
#include "render/core/core_scene_renderer.h"
#include "render/core/internal/entity_emission_detail.h"
#include "render/core/internal/scene_pass.h"
#include "render/core/primitive_sink.h"
#include "render/core/scene_boxes.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv::render {
namespace {

constexpr double kMinArcSegments = 8.0;
constexpr double kMaxArcSegments = 4096.0;

// The leaf's box lies wholly away from a kept-inside entry of the stack.
bool clippedAway(const ClipStack& stack, const Aabb2& box) {
  if (stack.withinBudget == 0 || stack.entries.empty() || !box.isValid()) return false;
  // One such entry is enough, since content must pass every entry of the stack. Inverted entries
  // are skipped because they keep what lies outside their boundary, so a box away from them stays
  // visible.
  return std::any_of(stack.entries.begin(), stack.entries.end(), [&](const PreparedClipEntry& e) {
    return e.inverted == 0 && e.bounds.isValid() && !e.bounds.intersects(box);
  });
}

// Bundles what the draw functions below need. It holds references to locals of visitSemanticLeaf
// and must not outlive that call. The placement maps the leaf's own coordinates to frame
// coordinates, and deviceScale is in device pixels per frame unit.
struct LeafDraw {
  const ScenePass& pass;
  const NativeVisit& visit;
  const DwgSemanticLeafView& leaf;
  const DwgSemanticPrimitive& primitive;
  const AffineFunction2D& placement;
  PrimitiveSink& sink;
  const StrokePattern& pattern;
  double deviceScale = 1.0;
};

// Draws the arc as chords of about two device pixels, measured along the more stretched axis of
// the placement. Radius 10, a sweep of pi, no stretch and a deviceScale of 4 give 31.4 * 4 * 0.5 =
// 62.8, so 63 chords; the count is held between 8 and 4096.
void drawArc(const LeafDraw& d) {
  const DwgSemanticPrimitive& p = d.primitive;
  const double sweep = p.endAngle - p.startAngle;
  const double axisX = std::hypot(d.placement.m00, d.placement.m10);
  const double axisY = std::hypot(d.placement.m01, d.placement.m11);
  const double wanted =
      std::ceil(std::fabs(sweep) * p.radius * std::max(axisX, axisY) * d.deviceScale * 0.5);
  // Infinite or NaN input draws nothing; converting a NaN to an integer would be undefined
  // behaviour.
  if (!std::isfinite(wanted)) return;
  const auto n = static_cast<std::uint64_t>(std::clamp(wanted, kMinArcSegments, kMaxArcSegments));
  double distance = 0.0;
  Vec2 previous = p.firstPoint + Vec2{std::cos(p.startAngle), std::sin(p.startAngle)} * p.radius;
  for (std::uint64_t i = 1; i <= n; ++i) {
    // Each angle is computed from the index and not by adding steps, so rounding errors do not
    // pile up towards the end of the arc.
    const double angle = p.startAngle + static_cast<double>(i) * sweep / static_cast<double>(n);
    const Vec2 next = p.firstPoint + Vec2{std::cos(angle), std::sin(angle)} * p.radius;
    d.sink.strokeSegment(previous, next, distance, d.pattern);
    // The length drawn so far, in the leaf's own units, carries the dash pattern on from chord to
    // chord instead of restarting it at each one.
    distance += kv::distance(previous, next);
    previous = next;
  }
}

void drawText(const LeafDraw& d) {
  if (d.pass.options.drawTexts == 0) return;
  const DwgSemanticPrimitive& p = d.primitive;
  const Vec2 position = d.placement.apply(p.firstPoint);
  // Visibility is decided by the insertion point alone: a text is handed over whole or not at all.
  if (!d.sink.isVisible(position)) return;
  TextPrimitive text;
  text.position = position;
  const double stretch = internal::placeTextFrame(text, d.placement, p.textRotation, p.textHeight,
                                                  p.textMetrics.widthFactor);
  // The leaf's attribute text, when present, replaces the primitive's. Both are only viewed, which
  // is enough because drawText runs before this function returns.
  text.text = d.leaf.attributeText != nullptr ? *d.leaf.attributeText : p.text;
  // Reference content uses one fixed font whatever the primitive names; otherwise the primitive's
  // font wins over the drawing's default.
  if (d.sink.style().reference != 0) {
    text.font = kReferenceTextFont;
  } else if (!p.fontReference.empty()) {
    text.font = p.fontReference;
  } else {
    text.font = d.visit.drawing.textFont;
  }
  // A negative width counts as 0, which means no box.
  text.boxWidth = stretch * std::max(p.textWidth, 0.0);
  text.isMText = p.isMText ? 1 : 0;
  text.obliqueAngle = p.textMetrics.oblique;
  text.lineSpacing = sourceLineSpacing(p.textMetrics);
  d.sink.backend().drawText(text, d.sink.style());
}

// Maps both the loops and the line families to frame coordinates, so that the generator can limit
// its work to the view rectangle and to the segment cap.
void drawPatternLines(const LeafDraw& d) {
  const DwgSemanticPrimitive& p = d.primitive;
  std::vector<std::vector<Vec2>> mapped;
  mapped.reserve(p.fillLoops.size());
  for (const std::vector<Vec2>& loop : p.fillLoops) {
    std::vector<Vec2>& out = mapped.emplace_back(loop.size());
    AffineFunction2D::transformPoints(d.placement, loop, out);
  }
  // Works on a copy, because the primitive must keep its untransformed pattern for later draws
  // under other placements.
  SurfaceMaterial material = p.material;
  material.patternLines = transformHatchFamilies(p.material.patternLines, d.placement);
  // Generated in frame coordinates, so the segments are drawn without a further mapping.
  for (const HatchSegment& segment : hatchPatternSegments(mapped, material, &d.pass.frame.viewRect,
                                                          d.pass.options.hatchSegmentCap)) {
    d.sink.mappedSegment(segment.start, segment.end);
  }
}

// Each material kind with its own drawing returns early. Whatever is left gets the outline of
// every loop and, if switched on, its pattern lines, so turning patterns off still leaves the
// outline.
void drawFill(const LeafDraw& d) {
  const DwgSemanticPrimitive& p = d.primitive;
  const std::uint8_t kind = p.material.kind;
  if (kind == kMaterialHiddenWipeout) return;
  // Views into the primitive's loops; no points are copied.
  std::vector<std::span<const Vec2>> loops(p.fillLoops.begin(), p.fillLoops.end());
  if (kind == kSurfaceDwgSolid || kind == kMaterialVisibleWipeout) {
    if (kind == kSurfaceDwgSolid) {
      d.sink.fillRegion(loops);
      return;
    }
    // The wipeout needs another colour than the leaf's style, so it gets a second sink with the
    // same back end, placement, clip stack and plane stack.
    PrimitiveStyle wipeout = d.sink.style();
    wipeout.colour = internal::wipeoutFillColour(&d.pass.options, d.visit.drawing);
    PrimitiveSink fill(d.sink.backend(), wipeout, d.placement, d.sink.clipStack(),
                       d.sink.planeStack());
    fill.fillRegion(loops);
    return;
  }
  if (kind == kMaterialSolidFill) {
    internal::fillSolidSurface(d.sink, p.material, p.style, loops, d.visit.drawing, &d.pass.options,
                               d.visit.plotStyles);
    return;
  }
  if (kind == kSurfaceFace) {
    const std::uint32_t mask = faceInvisibleEdgeMask(p.source.get());
    for (const std::span<const Vec2> loop : loops)
      internal::strokeFaceEdges(d.sink, loop, mask, d.pattern);
    return;
  }
  if (kind == kSurfaceRasterImage) {
    // Only the first loop supplies the image's outline; further loops are ignored.
    if (p.source && !loops.empty()) d.sink.rasterImage(p.source->preview, loops.front());
    return;
  }
  for (const std::span<const Vec2> loop : loops)
    d.sink.strokePolyline(loop, true, d.pattern);
  if (d.pass.options.drawHatchPatterns != 0 && !p.material.patternLines.empty()) {
    drawPatternLines(d);
  }
}

// The second point is a direction, so it is mapped without the translation. Cutting the endless
// ray to the view rectangle gives a finite segment already in frame coordinates, which is why it
// goes to mappedSegment; a ray that misses the view draws nothing.
void drawRay(const LeafDraw& d) {
  const Vec2 base = d.placement.apply(d.primitive.firstPoint);
  const Vec2 direction = d.placement.applyLinear(d.primitive.secondPoint);
  Vec2 entry;
  Vec2 exit;
  if (clipRayToBox(base, direction, d.pass.frame.viewRect, entry, exit)) {
    d.sink.mappedSegment(entry, exit);
  }
}

void drawLeaf(const LeafDraw& d) {
  const DwgSemanticPrimitive& p = d.primitive;
  switch (p.kind) {
    case DwgPrimitiveKind::Segment:
      d.sink.strokeSegment(p.firstPoint, p.secondPoint, 0.0, d.pattern);
      break;
    case DwgPrimitiveKind::Point:
      d.sink.dot(p.firstPoint, kPointDotSize);
      break;
    case DwgPrimitiveKind::Polyline:
      // Only long paths without dashes are batched; a dashed one goes through strokePolyline,
      // which takes the pattern.
      if (p.points.size() >= kBatchedPathPoints && canvasBatchEnabled() &&
          d.pattern.dashes.empty()) {
        d.sink.batchedPolyline(p.points, p.closed);
      } else {
        d.sink.strokePolyline(p.points, p.closed, d.pattern);
      }
      break;
    case DwgPrimitiveKind::Arc:
      drawArc(d);
      break;
    case DwgPrimitiveKind::Text:
      drawText(d);
      break;
    case DwgPrimitiveKind::Fill:
      drawFill(d);
      break;
    case DwgPrimitiveKind::Ray:
      drawRay(d);
      break;
  }
}

}  // namespace

// Runs the cheap rejections first and builds the clip stack only for leaves that pass the layer
// and plane tests. Survivors get a composed placement, a resolved style and a sink, and drawLeaf
// emits them by kind.
void CoreSceneRenderer::visitSemanticLeaf(ScenePass& pass, const NativeVisit& visit,
                                          const DwgSemanticLeafView& leaf) {
  const Document& drawing = visit.drawing;
  // The native copy of a promoted root is drawn instead, without spending budget here.
  if (leaf.instanceKey == 0 && leaf.rootKey == 0 &&
      drawing.dwgEditOverlay.contains(leaf.reference)) {
    return;
  }
  // Asked before the layer, plane and clip tests, so a leaf that those reject still counts as a
  // visit and the count does not depend on their outcome.
  if (!pass.admitVisit()) return;
  if (leaf.primitive == nullptr) return;
  const DwgSemanticPrimitive& primitive = *leaf.primitive;
  const auto layerId = static_cast<std::uint32_t>(primitive.style.layerId);
  const LayerRecord* layer = drawing.layers.findById(layerId);
  // A leaf whose layer does not exist is not drawn, unlike a reference placement, which only an
  // existing layer can hide.
  if (layer == nullptr || !layer->isOn || layer->isFrozen) return;
  if (visit.paperLayer && *visit.paperLayer == layerId) return;
  if (pass.options.plotMode != 0 && !layer->isPlottable) return;

  // Leaves of nested drawings are not shown as selected, even if the source document has them
  // selected.
  const bool selected = !visit.nested && isSemanticLeafSelected(drawing, leaf.reference,
                                                                leaf.instanceKey, leaf.rootKey);
  // The bounds are mapped by the visit's placement alone, without leaf.transform, which is
  // composed in only for the geometry below.
  const Aabb2 box = forwardBox(leaf.bounds, visit.placement);
  if (visit.planeStack != nullptr && !visit.planeStack->boxMayBeVisible(box)) return;

  // The inherited entries come first and the leaf's own are appended with their placements
  // composed, so that all boundaries end up related to the same frame coordinates.
  std::vector<ClipStackEntry> entries(visit.clips.begin(), visit.clips.end());
  for (std::uint64_t i = 0; i < leaf.clipEntryCount && leaf.clipEntries != nullptr; ++i) {
    const ClipStackEntry& entry = leaf.clipEntries[i];
    entries.push_back({entry.boundary, AffineFunction2D::compose(visit.placement, entry.placement),
                       entry.ownerId});
  }
  const ClipStack clipStack = buildClipStack(entries);
  if (clippedAway(clipStack, box)) return;

  const AffineFunction2D placement = AffineFunction2D::compose(visit.placement, leaf.transform);
  // With a pixel ratio of 2 and 0.5 units per pixel this is 4 device pixels per unit. An unset or
  // negative unitsPerPixel falls back to 1 and avoids the division by zero.
  const double deviceScale = pass.frame.unitsPerPixel > 0.0
                                 ? std::max(pass.frame.pixelRatio, 1.0) / pass.frame.unitsPerPixel
                                 : 1.0;
  const ResolvedEntityStyle& resolved =
      pass.styles.resolve(drawing, primitive.style, visit.plotStyles).resolved;
  // Locking comes from the layer or from the primitive's own flag, and reference display from
  // nesting or from a flag, so a top-level leaf can be shown as reference content too.
  const PrimitiveStyle style = internal::primitiveStyleOf(
      resolved, selected, layer->isLocked || (primitive.style.flags & kStyleNotEditable) != 0,
      visit.nested || (primitive.style.flags & kStyleReferenceContent) != 0);
  // A leaf's zero-length dashes are exactly as wide as its stroke.
  const StrokePattern pattern = internal::strokePatternOf(resolved, style.strokeWidth);
  PrimitiveSink sink(pass.backend, style, placement, &clipStack, visit.planeStack);
  drawLeaf({pass, visit, leaf, primitive, placement, sink, pattern, deviceScale});
  // Counts leaves that reached drawLeaf, including those that emitted nothing, such as texts while
  // drawTexts is off.
  ++pass.stats.semanticLeavesDrawn;
}

}  // namespace kv::render
