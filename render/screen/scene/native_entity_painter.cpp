#include "render/screen/scene/native_entity_painter.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "core/dimension/dimension_geometry.h"
#include "core/layers/layer_table.h"
#include "core/polygon/ray_box_clip.h"
#include "core/polygon/stroke_outline.h"
#include "core/simd/simd_levels.h"
#include "core/store/entity_records.h"
#include "core/store/geometry_store.h"
#include "core/store/surface_fill.h"
#include "core/store/surface_material.h"
#include "document/document.h"
#include "platform/compute/worker_pool.h"
#include "render/chrome/theme_colors.h"
#include "render/core/entity_emission.h"
#include "render/core/internal/resolved_style_memo.h"
#include "render/core/surface_loop_views.h"
#include "render/core/view_boxes.h"
#include "render/geometry/within_distance.h"
#include "render/screen/scene/native_entity_look.h"
#include "render/screen/scene/native_line_plan.h"
#include "render/screen/scene/run_brush.h"
#include "render/screen/scene/scene_colours.h"
#include "render/view/ui_renderer.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv::ui {
namespace {

// Draws a document's own entities onto the canvas in candidate order and returns a count.
// drawNativeEntities queries the view and then either walks the candidates itself or, with workers
// and enough candidates, has the plain lines planned in chunks and draws them between the other
// entities, keeping the same order. Both ways filter through entityLook and pass what is shown to
// drawEntity, which takes a brush, builds the stroke and picks one draw function by entity kind. A
// look must be drawn before the same memo resolves the next one, and a missing brush ends the
// frame.
constexpr std::uint32_t kLightOnDark = 0xE8ECEA;
constexpr double kDarkLuminance = 80.0;
// In drawing units, and small enough to absorb rounding only: an end is hot when the dragged grip
// sits on it, not merely near it.
constexpr double kHotGripTolerance = 1e-9;
// Paths with fewer points go segment by segment even when the batched way could take them.
constexpr std::size_t kBatchedPathPoints = 8;
constexpr float kSurfaceFillAlpha = 0.32f;
constexpr float kSelectedTintAlpha = 0.24f;
constexpr float kMaterialTintAlpha = 0.14f;
constexpr float kTintWidth = 1.0f;
// A selected hatch may ask for four times as many segments as an unselected one, 32768 against
// 8192.
constexpr std::uint64_t kSelectedHatchCap = 32768;
constexpr std::uint64_t kHatchCap = 8192;

// Draws the plane-masked part of a fill: inside the mask when there are planes, as it is
// otherwise; false when planes exist without a mask.
template <typename Draw>
bool insidePlaneMask(const NativeEntityFrame& frame, Draw&& draw) {
  // The result lets each caller choose its own fallback: drawFilledSurface strokes the outlines,
  // drawImageFill leaves the surface to the later rules, and drawSolidFill draws nothing. The clip
  // is popped right after draw, so draw must leave the clip stack as it found it.
  if (frame.planes == nullptr) {
    draw();
    return true;
  }
  if (frame.planeMask.empty()) return false;
  frame.surface.pushClip(frame.planeMask, platform::FillRule::Winding);
  draw();
  frame.surface.popClip();
  return true;
}

// All loops go into one path so that the fill rule sees them together and an inner loop can cut a
// hole. Loops of fewer than three points enclose no area and are left out, so the path may come
// back empty, which the fills check before they draw.
platform::VectorPath loopsPath(std::span<const std::span<const Vec2>> loops,
                               const SceneViewMapping& mapping) {
  platform::VectorPath path;
  for (const std::span<const Vec2> loop : loops) {
    if (loop.size() < 3) continue;
    const platform::CanvasPoint first = mapping.toScreen(loop.front());
    path.moveTo(first.x, first.y);
    for (std::size_t i = 1; i < loop.size(); ++i) {
      const platform::CanvasPoint next = mapping.toScreen(loop[i]);
      path.lineTo(next.x, next.y);
    }
    path.close();
  }
  return path;
}

// One entity's resolved look and the frame it is drawn in.
struct EntityDraw {
  // Most members are references, so this lives only as long as the look and the stroke that
  // drawEntity holds beside it.
  const NativeEntityFrame& frame;
  std::uint64_t id;
  const EntityStyle& style;
  const LayerRecord& layer;
  Aabb2 bounds;
  std::uint32_t colour;
  bool selected;
  bool locked;
  bool inScope;
  SceneStroke& stroke;
  // What turned the resolved colour into colour; fills in colours of their own take it too.
  const NativeColourState& state;
};

void drawLine(const EntityDraw& e) {
  const std::optional<LineRecord> line = e.frame.document.store.findLine(e.id);
  if (!line) return;
  // A ray has no far end, so only its stretch inside the view box is drawn, and nothing when it
  // misses the box. The return comes before the grip markers, so a selected ray shows none.
  if (line->isRay != 0) {
    Vec2 entry;
    Vec2 exit;
    if (clipRayToBox(line->a, line->b, e.frame.viewBox, entry, exit))
      e.stroke.drawLinetypeSegment(entry, exit, 0.0);
    return;
  }
  e.stroke.drawLinetypeSegment(line->a, line->b, 0.0);
  if (!e.selected) return;
  const std::shared_ptr<const platform::SolidBrush> outline =
      e.frame.renderer.solidBrush(colorWithAlpha(kSelectedColour, 1.0f));
  // The markers are filled with the viewport's background colour, so they look hollow inside the
  // magenta outline.
  const std::shared_ptr<const platform::SolidBrush> fill =
      e.frame.renderer.solidBrush(colorWithAlpha(e.frame.document.viewportBackground, 1.0f));
  if (!outline || !fill) return;
  const std::optional<Vec2>& hot = e.frame.hotGripPoint;
  for (const Vec2 end : {line->a, line->b}) {
    const bool isHot = hot.has_value() && render::withinDistance(*hot, end, kHotGripTolerance);
    drawGripMarker(e.frame.surface, e.frame.planes, e.frame.mapping, *outline, *fill, end, isHot);
  }
}

void drawPath(const EntityDraw& e) {
  const GeometryStore& store = e.frame.document.store;
  const PathRecord* path = store.pathRecord(e.id);
  if (path == nullptr) return;
  const std::span<const Vec2> points = store.pathPoints(e.id);
  const bool closed = path->closed != 0;
  // When the wide fill is refused, control falls through and the path is drawn as a thin one. When
  // it succeeds, the outline's lines are stroked on top, each starting its linetype at 0.
  if (polylineHasWidth(path->vertices) && e.stroke.fillWidePolyline(*path)) {
    for (const std::array<Vec2, 2>& line : buildPolylineStrokeOutline(path->vertices, closed).lines)
      e.stroke.drawLinetypeSegment(line[0], line[1], 0.0);
    return;
  }
  // The batched way takes no running distance, so it cannot carry a dash pattern on and is kept
  // for continuous strokes.
  if (points.size() >= kBatchedPathPoints && canvasBatchEnabled() && e.stroke.continuous()) {
    forEachTransformedSegment(AffineFunction2D{}, points, closed, e.frame.surface, e.frame.planes,
                              e.frame.mapping, e.stroke.brush, e.stroke.strokeWidth);
    return;
  }
  // The length covered so far goes into each segment, so dashes run on across the corners instead
  // of starting again. After sides of 3 and 4 the third segment starts at 7.
  double distance = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    e.stroke.drawLinetypeSegment(points[i - 1], points[i], distance);
    distance += kv::distance(points[i - 1], points[i]);
  }
  // With two points the closing side would only retrace the single segment, so at least three are
  // needed. It takes the full open length as its starting distance.
  if (closed && points.size() > 2)
    e.stroke.drawLinetypeSegment(points.back(), points.front(), distance);
}

void drawPoint(const EntityDraw& e) {
  const std::optional<PointRecord> point = e.frame.document.store.findPoint(e.id);
  if (point) drawPointFigure(e.stroke, e.frame.document.pointDisplay, point->position);
}

void drawText(const EntityDraw& e) {
  const TextRecord* text = e.frame.document.store.textRecord(e.id);
  if (text == nullptr) return;
  const double scale = e.frame.mapping.scale();
  // The wrapping width is passed as a multiple of the text height, and 0 stands for no wrapping: a
  // box 50 wide with text 2.5 high gives 20. The height test guards that division, so a text of
  // almost no height is not wrapped.
  const bool wraps = text->isMText != 0 && text->boxWidth > 0.0 && text->height > 1e-18;
  CadTextOptions options;
  options.widthFactor = text->slant.widthFactor;
  options.obliqueAngle = text->slant.obliqueAngle;
  options.lineSpacing = text->lineSpacing;
  options.alignment = cadLineAlignment(text->lineAlignment);
  options.allowSmall = e.selected ? 1 : 0;
  options.collectStatistics = 1;
  // The height is scaled to pixels, and the rotation goes from radians to degrees with its sign
  // turned: pi / 2 is passed as -90.
  e.frame.renderer.drawCadTextOnScreen(
      text->text, e.frame.mapping.toScreen(text->position),
      static_cast<float>(scale * text->height),
      static_cast<float>(-text->rotation * 180.0 / std::numbers::pi),
      wraps ? static_cast<float>(text->boxWidth / text->height) : 0.0f, text->isMText != 0,
      colorWithAlpha(e.colour, 1.0f), &options);
}

void drawDimension(const EntityDraw& e) {
  const Document& document = e.frame.document;
  const std::optional<DimensionRecord> record = document.store.findDimension(e.id);
  if (!record) return;
  const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(*record);
  if (!geometry || geometry->valid == 0) return;
  for (const auto& [a, b] : geometry->segments)
    e.stroke.drawLinetypeSegment(a, b, 0.0);
  e.stroke.fillLoops(
      std::vector<std::span<const Vec2>>(geometry->fills.begin(), geometry->fills.end()));
  // The text is kept or dropped as a whole by its anchor point. The segments and fills are drawn
  // before this test, so a dimension can show its lines without its text.
  if (e.frame.planes != nullptr && !e.frame.planes->containsPoint(geometry->textAnchor)) return;
  const std::string text =
      dimensionText(*record, static_cast<std::int32_t>(document.dimStyle.precision));
  if (text.empty()) return;
  const DimensionMetadata& meta = record->metadata;
  // The dimension's own text height wins; zero or less falls back to the document's dimension
  // style. The same height serves both the start point and the size on screen, which have to
  // agree.
  const double height = meta.textHeight > 0.0 ? meta.textHeight : document.dimStyle.textHeight;
  CadTextOptions options;
  options.allowSmall = e.selected ? 1 : 0;
  options.alwaysDraw = 1;
  options.collectStatistics = 1;
  e.frame.renderer.drawCadTextOnScreen(
      text, e.frame.mapping.toScreen(dimensionTextStart(*geometry, text, height)),
      static_cast<float>(e.frame.mapping.scale() * height),
      static_cast<float>(-geometry->textAngle * 180.0 / std::numbers::pi), 0.0f, false,
      colorWithAlpha(dimensionTextColour(document.dimStyle.color,
                                         {e.style.flags, false, e.selected, e.locked, e.inScope},
                                         meta.textColor),
                     1.0f),
      &options);
}

// The image of a kind-2 material through the loops, fitted to the screen box of the bounds;
// false when nothing was drawn and the later rules apply.
bool drawImageFill(const EntityDraw& e, const SurfaceMaterial& material,
                   std::span<const std::span<const Vec2>> loops) {
  if (material.imagePath.empty()) return false;
  const std::shared_ptr<const platform::CanvasBitmap> image =
      e.frame.renderer.imageBitmap(material.imagePath);
  if (!image) return false;
  const platform::VectorPath path = loopsPath(loops, e.frame.mapping);
  if (path.empty()) return false;
  // Two opposite corners of the bounds. The placement takes the smaller x and the smaller y of the
  // pair, so it starts at the upper left on screen whichever way the mapping turns the axes.
  const platform::CanvasPoint corner = e.frame.mapping.toScreen({e.bounds.minX, e.bounds.maxY});
  const platform::CanvasPoint far = e.frame.mapping.toScreen({e.bounds.maxX, e.bounds.minY});
  // Box and image both count as at least one unit per axis, so a flat box does not collapse the
  // image to nothing and an empty image does not divide by zero. An image 200 wide over a box of
  // 100 pixels gets a scale of 0.5.
  const double sx = std::max(std::abs(far.x - corner.x), 1.0f) / std::max(image->width(), 1);
  const double sy = std::max(std::abs(far.y - corner.y), 1.0f) / std::max(image->height(), 1);
  const platform::CanvasTransform placement{
      sx, 0.0, 0.0, sy, std::min(corner.x, far.x), std::min(corner.y, far.y)};
  const double opacity = std::clamp(material.opacity, 0.0, 1.0);
  return insidePlaneMask(e.frame, [&] {
    e.frame.surface.fillPathWithBitmap(path, platform::FillRule::EvenOdd, *image, placement,
                                       opacity);
    e.frame.surface.strokePath(path, e.stroke.brush.color(), e.stroke.strokeWidth);
  });
}

// 0x200 surfaces: a translucent fill and the outline, or the outlines alone when the fill
// cannot be shown.
void drawFilledSurface(const EntityDraw& e, const SurfaceMaterial& material,
                       std::span<const std::span<const Vec2>> loops) {
  // Selection replaces the material's colour and skips the reference dimming, but the scope
  // dimming after it still applies, so a selected surface out of scope shows a dimmed magenta.
  std::uint32_t fill =
      e.selected ? kSelectedColour
                 : ((e.style.flags & kStyleXrefMember) != 0 ? dimColor70(material.color & 0xFFFFFF)
                                                            : material.color & 0xFFFFFF);
  if (!e.inScope) fill = dimColor30(fill);
  const platform::VectorPath path = loopsPath(loops, e.frame.mapping);
  const platform::FillRule rule = (e.style.flags & kStyleFillEvenOdd) != 0
                                      ? platform::FillRule::EvenOdd
                                      : platform::FillRule::Winding;
  // An empty path short-circuits the test, so both that case and planes without a mask end in the
  // stroked outlines below.
  const bool drawn = !path.empty() && insidePlaneMask(e.frame, [&] {
    e.frame.surface.fillPath(path, colorWithAlpha(fill, kSurfaceFillAlpha), rule);
    e.frame.surface.strokePath(path, e.stroke.brush.color(), e.stroke.strokeWidth);
  });
  if (drawn) return;
  for (const std::span<const Vec2> loop : loops)
    e.stroke.drawLinetypePolyline(loop, true);
}

// A solid fill as every output fills it, without an outline, in the screen's colour for the
// entity's state (magenta when selected, dimmed out of scope).
void drawSolidFill(const EntityDraw& e, const SurfaceMaterial& material,
                   std::span<const std::span<const Vec2>> loops) {
  const SurfaceFill fill = surfaceFill(material, e.style);
  const platform::VectorPath path = loopsPath(loops, e.frame.mapping);
  if (path.empty()) return;
  const platform::CanvasColor colour =
      colorWithAlpha(nativeEntityColour(fill.color, e.state), static_cast<float>(fill.opacity));
  // The result is not used: when planes leave no mask the fill is left out, with no outline in its
  // place.
  insidePlaneMask(e.frame, [&] {
    e.frame.surface.fillPath(
        path, colour, fill.nonZero ? platform::FillRule::Winding : platform::FillRule::EvenOdd);
  });
}

void drawPatternSegments(const EntityDraw& e, const SurfaceMaterial& material) {
  const Document& document = e.frame.document;
  if (!material.patternLines.empty()) {
    // Spreads the entity id over 64 bits to form the key the segments are requested under. The
    // unsigned sums may wrap, which is well defined, and the same id gives the same key in every
    // frame.
    const std::uint64_t h = e.id + 0x9E3779B97F4A7C15ull;
    const std::uint64_t key = h ^ (0xBF58476D1CE4E5B9ull + (h << 7) + (h >> 3));
    const std::vector<HatchSegment>& segments =
        e.frame.renderer.hatchSegments.componentSurfaceSegments(
            key, document.store.revision, e.frame.viewBox,
            e.selected ? kSelectedHatchCap : kHatchCap, document.store, e.id);
    for (const HatchSegment& segment : segments)
      drawClippedSegment(e.frame.surface, e.frame.planes, e.frame.mapping, segment.start,
                         segment.end, e.stroke.brush, e.stroke.strokeWidth);
    return;
  }
  // Thins stored segments by the entity's size on screen: a stride of 4 draws segments 0, 4, 8 and
  // so on. A stride of 0 draws none, and it must return here because the loop below would never
  // advance.
  const std::uint64_t stride =
      lodStride(e.bounds, e.frame.mapping.scale(), material.segments.size(), e.selected);
  if (stride == 0) return;
  for (std::size_t i = 0; i < material.segments.size(); i += stride)
    drawClippedSegment(e.frame.surface, e.frame.planes, e.frame.mapping, material.segments[i].first,
                       material.segments[i].second, e.stroke.brush, e.stroke.strokeWidth);
}

// The rules are tried in order and the first that draws ends the work: hidden wipeout, solid
// shape, image, flagged fill, solid fill. What remains gets its outline, perhaps spokes, and its
// pattern segments. Changing the order changes the picture; a solid fill with kStyleFillNonZero
// set, for example, is taken by the flagged rule first.
void drawSurface(const EntityDraw& e) {
  const GeometryStore& store = e.frame.document.store;
  const SurfaceMaterial* stored = store.surfaceHatch(e.id);
  // A surface without a stored material is drawn by the same rules with default values. It is
  // static because material only refers to it.
  static const SurfaceMaterial kDefaultMaterial{};
  const SurfaceMaterial& material = stored != nullptr ? *stored : kDefaultMaterial;
  if (material.kind == kMaterialHiddenWipeout) return;
  const std::vector<std::span<const Vec2>> loops = render::surfaceLoopViews(store, e.id);
  if (material.kind == kMaterialSolidShape) {
    e.stroke.fillLoops(loops);
    return;
  }
  // An image that cannot be loaded or placed does not end the work, so the surface still shows by
  // one of the rules below.
  if (material.kind == kMaterialImage && drawImageFill(e, material, loops)) return;
  if ((e.style.flags & kStyleFillNonZero) != 0) {
    drawFilledSurface(e, material, loops);
    return;
  }
  if (material.kind == kMaterialSolidFill) {
    drawSolidFill(e, material, loops);
    return;
  }
  std::uint32_t tint = material.color & 0xFFFFFF;
  if ((e.style.flags & kStyleXrefMember) != 0) tint = dimColor70(tint);
  if (!e.inScope) tint = dimColor30(tint);
  // The tint colours only the spokes; the outline and the pattern use the stroke's brush. For a
  // selected surface it starts from the final entity colour, so the dimmed tint worked out above
  // is not used.
  const std::shared_ptr<const platform::SolidBrush> tintBrush =
      e.frame.renderer.solidBrush(e.selected ? colorWithAlpha(e.colour, kSelectedTintAlpha)
                                             : colorWithAlpha(tint, kMaterialTintAlpha));
  const bool spokes = material.kind != kMaterialPlain && material.kind != kMaterialPatternHatch;
  for (const std::span<const Vec2> loop : loops) {
    // Unlike a fill, an outline can show a loop of two points, so only shorter ones are skipped.
    if (loop.size() < 2) continue;
    // The plain average of the corners, not the centre of area, so closely spaced corners pull it
    // towards them.
    Vec2 centroid;
    for (const Vec2 p : loop)
      centroid = centroid + p;
    centroid = centroid * (1.0 / static_cast<double>(loop.size()));
    // Starts again for each loop and then runs on around it, so the linetype is unbroken within a
    // loop and independent between loops.
    double distance = 0.0;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Vec2 a = loop[i];
      // The remainder closes the loop: with four points the last side runs from point 3 back to
      // point 0.
      const Vec2 b = loop[(i + 1) % loop.size()];
      e.stroke.drawLinetypeSegment(a, b, distance);
      distance += kv::distance(a, b);
    }
    if (!spokes || !tintBrush) continue;
    // Takes every second side and draws it pulled halfway in towards the centroid: with the
    // centroid at (0, 0), the side from (4, -2) to (4, 2) gives a line from (2, -1) to (2, 1). A
    // loop of five points uses sides 0-1 and 2-3; the closing side is never used.
    for (std::size_t i = 0; i + 1 < loop.size(); i += 2)
      drawClippedSegment(e.frame.surface, e.frame.planes, e.frame.mapping,
                         (centroid + loop[i]) * 0.5, (centroid + loop[i + 1]) * 0.5, *tintBrush,
                         kTintWidth);
  }
  drawPatternSegments(e, material);
}

}  // namespace

// The order of the steps matters. Selection and locking replace whatever was worked out before
// them, while the scope and in-place dimming come after and so act on magenta and orange too.
std::uint32_t nativeEntityColour(std::uint32_t resolvedRgb, const NativeColourState& state) {
  std::uint32_t c = resolvedRgb & 0xFFFFFF;
  if ((state.flags & kStyleNoPlotStyle) != 0) {
    // Weighted brightness on a scale of 0 to 255. Pure blue gives about 18 and pure red about 54,
    // both below 80 and replaced by the light colour; pure green gives about 182 and stays.
    const double luminance =
        0.2126 * ((c >> 16) & 0xFF) + 0.7152 * ((c >> 8) & 0xFF) + 0.0722 * (c & 0xFF);
    if (luminance < kDarkLuminance) c = kLightOnDark;
  }
  if ((state.flags & kStyleXrefMember) != 0) c = dimColor70(c);
  // Halves all three channels in one shift. The mask clears the bit each channel would pass down
  // into the one below it: 0xFFFFFF becomes 0x7F7F7F.
  if (state.layerFrozen) c = (c >> 1) & 0x7F7F7F;
  if (state.selected) {
    c = kSelectedColour;
  } else if (state.locked) {
    c = kLockedColour;
  }
  // The two dimmings multiply: out of scope during an in-place edit leaves about 9 % of the
  // brightness, so a channel of 200 falls to about 18.
  if (!state.inScope) c = dimColor30(c);
  if (state.inPlaceEdit) c = dimColor30(c);
  return c;
}

std::uint32_t dimensionTextColour(std::uint32_t dimensionRgb, const NativeColourState& state,
                                  std::int32_t colourIndex) {
  std::uint32_t colour = dimensionRgb & 0xFFFFFF;
  if ((state.flags & kStyleXrefMember) != 0) colour = dimColor70(colour);
  if (state.selected) {
    colour = kSelectedColour;
  } else if (state.locked) {
    colour = kLockedColour;
  }
  if (!state.inScope) colour = dimColor30(colour);
  // The index is applied after the dimming and takes none of it, so an indexed text keeps its full
  // colour in reference content and out of scope. Indices 0 and 256 fall outside the range and
  // keep the colour from above.
  if (state.selected || state.locked || colourIndex < 1 || colourIndex > 255) return colour;
  // An index of the part's own names its colour whatever the layers hold.
  static const LayerTable kNoLayers;
  return render::dimensionPartStyle(EntityStyle{}, colourIndex, kNoLayers).color & 0xFFFFFF;
}

platform::VectorPath planeMaskPath(const ClippingPlaneStack* planes, const Aabb2& viewBox,
                                   const SceneViewMapping& mapping) {
  // Empty has two meanings for the caller, no planes at all or nothing kept by them;
  // insidePlaneMask tells them apart by the frame's planes pointer.
  if (activePlanes(planes) == nullptr || !viewBox.isValid()) return {};
  const Aabb2& box = viewBox;
  const std::array<Vec2, 4> corners{
      {{box.minX, box.minY}, {box.maxX, box.minY}, {box.maxX, box.maxY}, {box.minX, box.maxY}}};
  std::vector<Vec2> kept;
  // When the planes cut the view box away, fewer than three corners remain and loopsPath turns
  // them into an empty path.
  planes->clipPolygon(kept, corners);
  const std::array<std::span<const Vec2>, 1> loop{kept};
  return loopsPath(loop, mapping);
}

namespace {

// The shown entity in its look; false when no brush can be had and the frame must stop.
bool drawEntity(const NativeEntityFrame& frame, const EntityCandidate& candidate,
                const EntityLook& look, RunBrush& brushes, std::uint64_t& drawn) {
  const platform::SolidBrush* brush = brushes.forColour(frame.renderer, look.colour);
  // Returning false ends the whole frame, unlike an entity that is only skipped, for which
  // drawEntity returns true.
  if (brush == nullptr) return false;
  const render::ResolvedEntityStyle& resolved = *look.resolved;
  // Built anew for each entity from its look. It carries the frame's planes and scratch, so the
  // draw functions need not pass them to every segment.
  SceneStroke stroke{frame.surface, frame.mapping,          *brush,
                     look.width,    resolved.linetype,      resolved.linetypeScale,
                     nullptr,       frame.planes,           nullptr,
                     frame.scratch, StrokeVariant::TopLevel};
  const EntityDraw entity{
      frame,       candidate.id,        *look.style,       *look.layer,        candidate.bounds,
      look.colour, look.state.selected, look.state.locked, look.state.inScope, stroke,
      look.state};
  switch (static_cast<EntityKind>(frame.document.store.entityKind(candidate.id))) {
    case EntityKind::kLine:
      drawLine(entity);
      break;
    case EntityKind::kText:
      drawText(entity);
      break;
    case EntityKind::kPoint:
      drawPoint(entity);
      break;
    case EntityKind::kDimension:
      drawDimension(entity);
      break;
    case EntityKind::kSurface:
      drawSurface(entity);
      break;
    // The store holds nothing under this id, so it is passed over without being counted and the
    // frame goes on.
    case EntityKind::kAbsent:
      return true;
    // Every kind not named above is drawn as a path, and drawPath returns at once when the store
    // has no path record for it.
    default:
      drawPath(entity);
      break;
  }
  // Counts entities, not strokes: a dimension of ten segments adds one.
  ++drawn;
  return true;
}

// The plain lines of chunks of candidates worked out on the workers, then every chunk drawn in
// order: runs of planned lines at once, the entities between them one by one.
std::uint64_t drawPlannedEntities(const NativeEntityFrame& frame,
                                  std::span<const EntityCandidate> candidates,
                                  const std::unordered_set<std::uint64_t>& selected) {
  // Without a target no brush can be had, and the in-order painter would stop at once.
  if (!frame.renderer.target()) return 0;
  // Rounds up so that the last, shorter chunk is included: 5000 candidates give three chunks of
  // 2048, 2048 and 904. The vector has its full size before the tasks start, so each task writes
  // to its own element and nothing moves under it.
  std::vector<PlannedChunk> chunks((candidates.size() + kPlannedChunkCandidates - 1) /
                                   kPlannedChunkCandidates);
  // The chunks are read straight after this call, so every task must have finished when it
  // returns.
  frame.workers->run(chunks.size(), [&](std::uint64_t c) {
    const std::size_t first = static_cast<std::size_t>(c) * kPlannedChunkCandidates;
    planNativeLines(frame, candidates, first,
                    std::min(kPlannedChunkCandidates, candidates.size() - first), selected,
                    chunks[c]);
  });
  std::uint64_t drawn = 0;
  // This memo and brush serve the drawing thread alone; each planning task resolves styles through
  // a memo of its own.
  render::ResolvedStyleMemo styles;
  RunBrush brushes;
  for (const PlannedChunk& chunk : chunks) {
    const std::span<const platform::CanvasLine> lines(chunk.lines);
    std::size_t drawnLines = 0;
    for (const PlannedChunk::Other& other : chunk.others) {
      frame.surface.drawLines(lines.subspan(drawnLines, other.linesBefore - drawnLines));
      drawnLines = other.linesBefore;
      const EntityCandidate& candidate = candidates[other.candidate];
      EntityLook look;
      // The look is worked out here even for a line the plan has already tested, because the plan
      // keeps only an index. Entities that are not lines reach the plan's list unfiltered, so
      // hidden ones are dropped at this point.
      if (!entityLook(frame, candidate, selected, styles, look)) continue;
      if (!drawEntity(frame, candidate, look, brushes, drawn)) return drawn;
    }
    // The lines after the last other entity, or all of them when the chunk has no others.
    frame.surface.drawLines(lines.subspan(drawnLines));
    drawn += lines.size();
  }
  return drawn;
}

}  // namespace

std::uint64_t drawNativeEntities(const NativeEntityFrame& frame) {
  const Document& document = frame.document;
  if (document.blockEditFrame().isValid()) return 0;
  const std::unordered_set<std::uint64_t>& selectedSet = frame.renderer.selectedSet.get(document);
  const std::span<const EntityCandidate> candidates =
      frame.renderer.sceneEntities.query(document, frame.viewBox);
  // Smaller frames are walked in order on this thread, as are frames without workers.
  if (frame.workers != nullptr && frame.workers->workerCount() > 0 &&
      candidates.size() >= kMinPlannedCandidates)
    return drawPlannedEntities(frame, candidates, selectedSet);
  std::uint64_t drawn = 0;
  render::ResolvedStyleMemo styles;
  RunBrush brushes;
  for (const EntityCandidate& candidate : candidates) {
    EntityLook look;
    if (!entityLook(frame, candidate, selectedSet, styles, look)) continue;
    if (!drawEntity(frame, candidate, look, brushes, drawn)) return drawn;
  }
  return drawn;
}

}  // namespace kv::ui
