/*
 * Draws one leaf of an imported drawing on the screen surface. drawSemanticLeaf first rejects
 * leaves that are replaced, on a hidden layer or outside the clips, then settles colour, width and
 * linetype, and hands a LeafDraw to the painter for the primitive's kind. Most geometry stays in
 * the leaf's own coordinates until SceneStroke places it; texts, rasters, points and hatch
 * segments are placed before they are drawn. Clip stacks are kept in a cache, so leaves with the
 * same entries share one.
 */
#include "render/screen/scene/semantic_leaf_painter.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <vector>

#include "commands/selection/selection_probe.h"
#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/text_source_frame.h"
#include "core/polygon/face_edge_mask.h"
#include "core/polygon/ray_box_clip.h"
#include "core/simd/simd_levels.h"
#include "core/store/surface_fill.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "dwg/dwg_semantic_primitive.h"
#include "render/chrome/theme_colors.h"
#include "render/screen/scene/scene_colours.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv::ui {
namespace {

// Shorter polylines go through the linetype path one segment at a time, even when they are
// continuous.
constexpr std::size_t kBatchedPolylinePoints = 8;
constexpr double kChordPixels = 6.0;
constexpr double kMinimumChords = 8.0;
constexpr double kMaximumChords = 512.0;
constexpr float kBudgetedTextPixels = 8.0f;
constexpr std::size_t kClipStackReserve = 128;

// Everything a painter needs for one leaf. It holds references to locals of drawSemanticLeaf, so
// it must not outlive that call.
struct LeafDraw {
  SemanticLeafPass& pass;
  const DwgSemanticLeafView& leaf;
  const DwgSemanticPrimitive& primitive;
  const ClipStack* clipStack;
  bool selected;
  std::uint32_t colour;
  SceneStroke& stroke;
  // The shown colour of a solid fill's own colour.
  std::uint32_t fillColour;
};

// Takes a point in drawing coordinates, already placed. A null clip stack or null planes hide
// nothing.
bool pointShown(const LeafDraw& d, Vec2 mapped) {
  if (d.pass.planes != nullptr && !d.pass.planes->containsPoint(mapped)) return false;
  return d.clipStack == nullptr || d.clipStack->containsPoint(mapped);
}

// Placed here because drawPointFigure expects drawing coordinates and won't apply the stroke's
// placement to the point.
void drawPoint(const LeafDraw& d) {
  drawPointFigure(d.stroke, d.pass.document.pointDisplay,
                  d.leaf.transform.apply(d.primitive.firstPoint));
}

void drawPolyline(const LeafDraw& d) {
  const DwgSemanticPrimitive& p = d.primitive;
  // The batch path draws solid lines only, so a dashed stroke must not take it whatever its number
  // of points.
  if (p.points.size() >= kBatchedPolylinePoints && canvasBatchEnabled() && d.stroke.continuous()) {
    drawClippedPolyline(d.leaf.transform, p.points, p.closed, d.stroke);
    return;
  }
  d.stroke.drawLinetypePolyline(p.points, p.closed);
}

// The chords are computed on the untransformed circle and placed one by one, so an uneven
// placement turns the arc into an elliptical one without a special case.
void drawArc(const LeafDraw& d) {
  const DwgSemanticPrimitive& p = d.primitive;
  const AffineFunction2D& m = d.leaf.transform;
  // The mean stretch of the two axes: a placement that scales by 2 and 4 counts as 3. It only sets
  // how finely the arc is divided, not its shape.
  const double axes = (std::hypot(m.m00, m.m10) + std::hypot(m.m01, m.m11)) / 2.0;
  const double sweep = p.endAngle - p.startAngle;
  const std::uint32_t count = arcChordCount(sweep, p.radius, axes, d.pass.mapping.scale());
  Vec2 previous = p.firstPoint + Vec2{std::cos(p.startAngle), std::sin(p.startAngle)} * p.radius;
  double distance = 0.0;
  for (std::uint32_t i = 1; i <= count; ++i) {
    // Each angle is worked out from the start and not added up, so rounding doesn't build up and
    // the last chord ends at the end angle. A negative sweep simply runs the other way.
    const double angle = p.startAngle + i * sweep / count;
    const Vec2 next = p.firstPoint + Vec2{std::cos(angle), std::sin(angle)} * p.radius;
    d.stroke.drawLinetypeSegment(previous, next, distance);
    distance += kv::distance(previous, next);
    previous = next;
  }
}

// Works out the screen text from the placed baseline and height directions. Only the insertion
// point is tested against the clips, so a text is passed on whole or not at all.
void drawText(const LeafDraw& d) {
  const DwgSemanticPrimitive& p = d.primitive;
  const AffineFunction2D& m = d.leaf.transform;
  const Vec2 position = m.apply(p.firstPoint);
  if (!pointShown(d, position) || !d.pass.drawText) return;
  const double theta = p.textRotation;
  // Directions go through the linear part alone; the translation would distort their length and
  // angle. Their lengths then carry the placement's scale along and across the text.
  const Vec2 along = m.applyLinear({std::cos(theta), std::sin(theta)});
  const Vec2 across = m.applyLinear({-std::sin(theta), std::cos(theta)});
  const double worldHeight = length(across) * p.textHeight;
  // The leaf's attribute text, when present, takes the place of the primitive's own, even if it is
  // empty, and then nothing is drawn.
  const std::string_view text =
      d.leaf.attributeText ? std::string_view(*d.leaf.attributeText) : std::string_view(p.text);
  if (text.empty()) return;
  ScreenText screen;
  screen.text = text;
  screen.point = d.pass.mapping.toScreen(position);
  screen.height = static_cast<float>(worldHeight * d.pass.mapping.scale());
  // The sign is turned round: a baseline at 90 degrees in the drawing is passed as -90.
  screen.rotation = static_cast<float>(-std::atan2(along.y, along.x) * 180.0 / std::numbers::pi);
  // The wrap width is given in text heights, not pixels: a width of 50 on a text 2.5 high gives
  // 20. The height test keeps the division away from zero.
  if (p.isMText && p.textWidth > 0.0 && worldHeight > 1e-18)
    screen.wrapWidth = static_cast<float>(p.textWidth * length(along) / worldHeight);
  screen.isMText = p.isMText;
  screen.rgb = d.colour;
  // A placement that stretches the baseline by 3 and the height by 1.5 doubles the width factor.
  // The floor on the divisor covers a height flattened to zero.
  screen.options.widthFactor =
      length(along) * p.textMetrics.widthFactor / std::max(length(across), 1e-18);
  screen.options.obliqueAngle = p.textMetrics.oblique;
  screen.options.lineSpacing = sourceLineSpacing(p.textMetrics);
  screen.options.allowSmall = d.selected ? 1 : 0;
  // Selected texts are never budgeted, and the others only below 8 pixels.
  screen.options.budgeted = !d.selected && screen.height < kBudgetedTextPixels ? 1 : 0;
  screen.options.collectStatistics = 1;
  d.pass.drawText(screen);
}

// A set bit hides its edge. Every edge begins the linetype pattern afresh, so a hidden edge
// doesn't shift the dashes of the next.
void drawFaceEdges(const LeafDraw& d) {
  const std::uint32_t mask = faceInvisibleEdgeMask(d.primitive.source.get());
  for (const std::vector<Vec2>& loop : d.primitive.fillLoops) {
    const std::size_t n = loop.size();
    for (std::size_t i = 0; i < n; ++i) {
      // A triangle's closing edge keeps the bit of a quadrilateral's fourth edge.
      const std::size_t bit = n == 3 && i == 2 ? 3 : i;
      // With mask 8, a triangle loses the edge from its third point back to the first, because
      // that edge reads bit 3. Edges from index 32 on have no bit and are drawn; the test also
      // keeps the shift within the mask's width.
      if (bit < 32 && ((mask >> bit) & 1u) != 0) continue;
      d.stroke.drawLinetypeSegment(loop[i], loop[(i + 1) % n], 0.0);
    }
  }
}

// Needs a source with a preview and a first loop of exactly four points, which become the image's
// corners.
void drawRaster(const LeafDraw& d) {
  const DwgSemanticPrimitive& p = d.primitive;
  if (!p.source || !p.source->preview || p.fillLoops.empty() || p.fillLoops.front().size() != 4)
    return;
  if (!d.pass.drawRaster) return;
  render::RasterCorners corners;
  for (std::size_t i = 0; i < 4; ++i)
    corners[i] = d.leaf.transform.apply(p.fillLoops.front()[i]);
  std::vector<std::vector<Vec2>> polygons;
  if (d.clipStack != nullptr) {
    if (!d.clipStack->clipPolygon(corners, polygons)) return;
  } else {
    polygons.emplace_back(corners.begin(), corners.end());
  }
  for (std::vector<Vec2>& polygon : polygons) {
    if (d.pass.planes != nullptr) {
      std::vector<Vec2> kept;
      d.pass.planes->clipPolygon(kept, polygon);
      polygon = std::move(kept);
    }
    // The uncut corners go along with the cut polygon, since the polygon alone no longer tells
    // where the whole image lies.
    if (polygon.size() >= 3) d.pass.drawRaster(p.source->preview, corners, polygon);
  }
}

// Draws the loops as closed outlines in the leaf's linetype and then the pattern lines, if the
// material has any. Every material kind without a case of its own in drawFill ends up here.
void drawPattern(const LeafDraw& d) {
  SemanticLeafPass& pass = d.pass;
  for (const std::vector<Vec2>& loop : d.primitive.fillLoops)
    if (loop.size() >= 2) d.stroke.drawLinetypePolyline(loop, true);
  if (d.primitive.material.patternLines.empty()) return;
  const std::vector<HatchSegment>& segments = pass.renderer.hatchSegments.semanticLeafSegments(
      leafHatchKey(d.leaf.reference, d.leaf.instanceKey), pass.viewBox,
      pass.document.semanticStore.get(), d.leaf);
  // Generated in drawing coordinates: clipped and drawn without the placement or a linetype.
  for (const HatchSegment& segment : segments) {
    // The same order as in drawPlacedSegment: the planes cut first, then the clip stack divides
    // the rest into visible intervals.
    Vec2 a = segment.start;
    Vec2 b = segment.end;
    if (pass.planes != nullptr) {
      std::array<Vec2, 2> kept;
      if (!pass.planes->clipSegment(a, b, kept)) continue;
      a = kept[0];
      b = kept[1];
    }
    if (d.clipStack == nullptr) {
      pass.surface.drawLine(pass.mapping.toScreen(a), pass.mapping.toScreen(b), d.stroke.brush,
                            d.stroke.strokeWidth);
      continue;
    }
    pass.scratch.intervals.clear();
    d.clipStack->visibleIntervals(a, b, pass.scratch.intervals);
    for (const ClipSegment& piece : pass.scratch.intervals)
      pass.surface.drawLine(pass.mapping.toScreen(piece[0]), pass.mapping.toScreen(piece[1]),
                            d.stroke.brush, d.stroke.strokeWidth);
  }
}

void drawFill(const LeafDraw& d) {
  const DwgSemanticPrimitive& p = d.primitive;
  // Only views are copied; the points stay in the primitive, which must remain alive during the
  // fill.
  std::vector<std::span<const Vec2>> loops(p.fillLoops.begin(), p.fillLoops.end());
  switch (p.material.kind) {
    case kMaterialSolidShape:
      d.stroke.fillLoops(loops);
      return;
    case kMaterialSolidFill: {
      const SurfaceFill fill = surfaceFill(p.material, p.style);
      // The colour comes from fillColour and not from the stroke's brush, because a solid fill can
      // have a colour of its own. Selection, locking and dimming are already worked into it.
      d.stroke.fillLoops(loops, colorWithAlpha(d.fillColour, static_cast<float>(fill.opacity)),
                         fill.nonZero ? platform::FillRule::Winding : platform::FillRule::EvenOdd);
      return;
    }
    case kMaterialHiddenWipeout:
      return;
    // Covers what was drawn before it with the opaque viewport background, so its place in the
    // drawing order decides what it hides. The second stroke keeps the placement and clips and
    // changes only the brush and the linetype.
    case kMaterialVisibleWipeout: {
      const std::shared_ptr<const platform::SolidBrush> background =
          d.pass.renderer.solidBrush(colorWithAlpha(d.pass.document.viewportBackground, 1.0f));
      if (!background) return;
      const SceneStroke& s = d.stroke;
      SceneStroke wipeout{s.surface,   s.mapping, *background, s.strokeWidth, nullptr,  1.0,
                          s.placement, s.planes,  s.clipStack, s.scratch,     s.variant};
      wipeout.fillLoops(loops);
      return;
    }
    case kMaterialFace:
      drawFaceEdges(d);
      return;
    case kMaterialOleFrame:
      drawRaster(d);
      return;
    default:
      drawPattern(d);
      return;
  }
}

// A ray has no end, so it is cut to the visible box in drawing coordinates and only the part
// inside is drawn.
void drawRay(const LeafDraw& d) {
  const AffineFunction2D& m = d.leaf.transform;
  Vec2 entry;
  Vec2 exit;
  if (!clipRayToBox(m.apply(d.primitive.firstPoint), m.applyLinear(d.primitive.secondPoint),
                    d.pass.viewBox, entry, exit)) {
    return;
  }
  // drawLinetypeSegment places its points, so the cut ends are taken back to the leaf's
  // coordinates first or the placement would count twice. A placement without an inverse draws
  // nothing.
  const std::optional<AffineFunction2D> inverse = m.inverse();
  if (!inverse) return;
  d.stroke.drawLinetypeSegment(inverse->apply(entry), inverse->apply(exit), 0.0);
}

// Selection wins over locking, and locking over the leaf's own colour. The two dimming steps are
// independent, so a leaf out of scope during an in-place edit is dimmed twice, and a selected one
// is dimmed as well.
std::uint32_t leafColour(const SemanticLeafPass& pass, std::uint32_t resolved, bool selected,
                         bool locked, bool inScope, std::uint16_t flags) {
  std::uint32_t c = selected ? kSelectedColour : locked ? kLockedColour : resolved & 0xFFFFFF;
  if (!inScope) c = dimColor30(c);
  // Reference content stays at full strength while a drawing is edited in place.
  if (pass.document.editScopeRoot != 0 && (flags & kStyleXrefMember) == 0) c = dimColor30(c);
  return c;
}

}  // namespace

SceneClipStackCache::SceneClipStackCache() {
  // Set before the reserve, which works out its bucket count from the load factor.
  stacks_.max_load_factor(1.0f);
  stacks_.reserve(kClipStackReserve);
}

// Null means no clipping, both for an empty list and for a stack that comes out without entries.
// The latter stays in the cache, so it isn't built again for the next leaf.
const ClipStack* SceneClipStackCache::cachedClipStack(std::span<const ClipStackEntry> entries) {
  if (entries.empty()) return nullptr;
  const std::uint64_t hash = ClipStack::computeHash(entries);
  auto found = stacks_.find(hash);
  if (found == stacks_.end())
    found = stacks_.emplace(hash, buildClipStack(entries, kNoClipEntryLimit)).first;
  return found->second.entries.empty() ? nullptr : &found->second;
}

// One chord for about every 6 pixels of arc, from 8 to 512. A quarter circle of radius 100 at
// scale 2 is 314 pixels long and gets 53; below 48 pixels the minimum holds, and above 3072 the
// maximum.
std::uint32_t arcChordCount(double sweep, double radius, double axisScale, double scale) {
  const double wanted = std::ceil(std::fabs(sweep) * radius * axisScale * scale / kChordPixels);
  // Clamped before any conversion: a sweep without a number, or one too large for an integer,
  // must not reach the cast.
  if (std::isnan(wanted)) return static_cast<std::uint32_t>(kMinimumChords);
  return static_cast<std::uint32_t>(std::clamp(wanted, kMinimumChords, kMaximumChords));
}

// Mixes both numbers into one key; the unsigned arithmetic wraps by definition. The arguments play
// different parts, so swapping them generally gives another key.
std::uint64_t leafHatchKey(std::uint64_t sourceId, std::uint64_t leafId) {
  const std::uint64_t seed = sourceId + (leafId << 6) + (leafId >> 2) + 0x9E3779B97F4A7C15ull;
  return seed ^ ((seed << 7) + leafId + (seed >> 3) + 0xBF58476D1CE4E5B9ull);
}

// The tests run before any drawing state is built, so a leaf that won't show costs little.
void drawSemanticLeaf(SemanticLeafPass& pass, const DwgSemanticLeafView& leaf) {
  const Document& document = pass.document;
  // The native copy of a replaced root is drawn instead.
  if (leaf.instanceKey == 0 && leaf.rootKey == 0 &&
      document.dwgEditOverlay.contains(leaf.reference))
    return;
  // Counted ahead of the layer and clip tests, so the totals include leaves that are then not
  // drawn.
  if (pass.profiling) {
    ++pass.leafCount;
    if (leaf.primitive != nullptr && leaf.primitive->kind == DwgPrimitiveKind::Text)
      ++pass.textLeafCount;
  }
  if (leaf.primitive == nullptr) return;
  const DwgSemanticPrimitive& primitive = *leaf.primitive;
  const render::ResolvedStyleEntry& style =
      pass.styles.resolve(document, primitive.style, document.plotStyleDisplay != 0);
  const LayerRecord* layer = style.layer;
  if (layer == nullptr || !layer->isOn || layer->isFrozen) return;
  const render::ResolvedEntityStyle& resolved = style.resolved;
  const float width = render::lineWeightPixels(resolved.plotLineweightMm, kMinimumStrokeWidth);
  const bool locked = (primitive.style.flags & kStyleNotEditable) != 0 || layer->isLocked;
  // Without an entry array the count is taken as 0 whatever the leaf says, which yields no clip
  // stack.
  const ClipStack* clipStack = pass.clipStacks.cachedClipStack(
      {leaf.clipEntries, leaf.clipEntries != nullptr ? leaf.clipEntryCount : 0});
  // The box tests only weed out leaves that can't show; one that passes may still be cut away
  // entirely by the exact clipping in the painters.
  if (pass.planes != nullptr && !pass.planes->boxMayBeVisible(leaf.bounds)) return;
  if (clipStack != nullptr && !clipStack->boxMayBeVisible(leaf.bounds)) return;
  const bool selected =
      isSemanticLeafSelected(document, leaf.reference, leaf.instanceKey, leaf.rootKey);
  // A leaf out of scope is still drawn, only dimmer.
  const bool inScope = pass.peers.mayTouch(leaf.bounds);
  const std::uint32_t colour =
      leafColour(pass, resolved.rgb, selected, locked, inScope, primitive.style.flags);
  const platform::SolidBrush* brush = pass.brushes.forColour(pass.renderer, colour);
  if (brush == nullptr) return;
  // Filled by position, so the order has to follow the members of SceneStroke.
  SceneStroke stroke{pass.surface,    pass.mapping,         *brush,
                     width,           resolved.linetype,    resolved.linetypeScale,
                     &leaf.transform, pass.planes,          clipStack,
                     pass.scratch,    StrokeVariant::Placed};
  // Only solid fills resolve a second colour, by the same rules as the stroke's; all other leaves
  // reuse the stroke colour.
  const std::uint32_t fillColour =
      primitive.kind == DwgPrimitiveKind::Fill && primitive.material.kind == kMaterialSolidFill
          ? leafColour(pass, surfaceFill(primitive.material, primitive.style).color, selected,
                       locked, inScope, primitive.style.flags)
          : colour;
  const LeafDraw d{pass, leaf, primitive, clipStack, selected, colour, stroke, fillColour};
  switch (primitive.kind) {
    case DwgPrimitiveKind::Segment:
      stroke.drawLinetypeSegment(primitive.firstPoint, primitive.secondPoint, 0.0);
      break;
    case DwgPrimitiveKind::Point:
      drawPoint(d);
      break;
    case DwgPrimitiveKind::Polyline:
      drawPolyline(d);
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

}  // namespace kv::ui
