/*
 * Turns points in an entity's or drawing's coordinates into clipped lines and fills on a
 * ScreenSurface. A segment is split into dashes first, in the entity's own coordinates, then
 * placed, cut by the planes, cut by the clip stack and finally mapped to pixels. Fills take a
 * similar path, but gather their pieces in one path so that a single fill rule decides the result.
 * The methods share the scratch vectors of the stroke, so the contents of one last only until the
 * next step that uses it. Functions that take already placed points must not be given unplaced
 * ones, and the reverse.
 */
#include "render/screen/scene/scene_stroke.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "core/polygon/stroke_outline.h"
#include "core/store/entity_records.h"
#include "render/core/placed_pairs.h"

namespace kv::ui {
namespace {

constexpr float kDotStrokeFactor = 0.72f;
constexpr float kMinimumDotRadius = 1.2f;
constexpr float kReferenceDotRadius = 1.35f;
constexpr float kHotGripHalfSide = 5.0f;
constexpr float kGripHalfSide = 3.8f;
constexpr float kHotGripBorder = 2.0f;
constexpr float kGripBorder = 1.5f;

void drawScreenLine(ScreenSurface& surface, const SceneViewMapping& mapping, Vec2 a, Vec2 b,
                    const platform::SolidBrush& brush, float width) {
  surface.drawLine(mapping.toScreen(a), mapping.toScreen(b), brush, width);
}

// Needs at least one point, because it reads the front without a test; the callers here pass three
// or more.
void addFigure(platform::VectorPath& path, std::span<const Vec2> points,
               const SceneViewMapping& mapping) {
  const platform::CanvasPoint first = mapping.toScreen(points.front());
  path.moveTo(first.x, first.y);
  for (std::size_t i = 1; i < points.size(); ++i) {
    const platform::CanvasPoint next = mapping.toScreen(points[i]);
    path.lineTo(next.x, next.y);
  }
  path.close();
}

// Passes on the size of one pixel in drawing units: at 4 pixels per unit that is 0.25. A scale of
// zero or below gives 0 and avoids the division.
double subPixelStep(const SceneViewMapping& mapping) {
  const double scale = mapping.scale();
  return scale > 0.0 ? render::subPixelStep(1.0 / scale) : 0.0;
}

}  // namespace

const ClippingPlaneStack* activePlanes(const ClippingPlaneStack* planes) {
  return planes != nullptr && !planes->planes.empty() ? planes : nullptr;
}

// For points already in drawing coordinates. Only the planes cut here; a clip stack is handled by
// SceneStroke::drawPlacedSegment.
void drawClippedSegment(ScreenSurface& surface, const ClippingPlaneStack* planes,
                        const SceneViewMapping& mapping, Vec2 a, Vec2 b,
                        const platform::SolidBrush& brush, float width) {
  if (activePlanes(planes) != nullptr) {
    std::array<Vec2, 2> kept;
    if (!planes->clipSegment(a, b, kept)) return;
    a = kept[0];
    b = kept[1];
  }
  drawScreenLine(surface, mapping, a, b, brush, width);
}

void drawGripMarker(ScreenSurface& surface, const ClippingPlaneStack* planes,
                    const SceneViewMapping& mapping, const platform::SolidBrush& outline,
                    const platform::SolidBrush& fill, Vec2 point, bool hot) {
  // Only the centre is tested, so a grip is drawn whole or not at all. Its size is added after the
  // mapping, in pixels, and so stays the same at every zoom.
  if (activePlanes(planes) != nullptr && !planes->containsPoint(point)) return;
  const platform::CanvasPoint centre = mapping.toScreen(point);
  const float h = hot ? kHotGripHalfSide : kGripHalfSide;
  const platform::CanvasRect square{centre.x - h, centre.y - h, centre.x + h, centre.y + h};
  surface.fillRect(square, hot ? outline : fill);
  platform::VectorPath border;
  border.moveTo(square.left, square.top);
  border.lineTo(square.right, square.top);
  border.lineTo(square.right, square.bottom);
  border.lineTo(square.left, square.bottom);
  border.close();
  surface.strokePath(border, outline.color(), hot ? kHotGripBorder : kGripBorder);
}

// A stroke 3 pixels wide gives 2.16, while one of 1.15 gives 0.83 and is raised to 1.2. Reference
// strokes ignore their width.
float SceneStroke::dotRadius() const {
  if (variant == StrokeVariant::Reference) return kReferenceDotRadius;
  return std::max(kDotStrokeFactor * strokeWidth, kMinimumDotRadius);
}

// The planes shorten the segment first and the clip stack then works on what they left. The stack
// can split it into several intervals, each drawn as a line of its own.
void SceneStroke::drawPlacedSegment(Vec2 a, Vec2 b) {
  if (activePlanes(planes) != nullptr) {
    std::array<Vec2, 2> kept;
    if (!planes->clipSegment(a, b, kept)) return;
    a = kept[0];
    b = kept[1];
  }
  if (clipStack == nullptr || clipStack->entries.empty()) {
    drawScreenLine(surface, mapping, a, b, brush, strokeWidth);
    return;
  }
  // The vector is shared by the whole frame and still holds the intervals of an earlier segment.
  scratch.intervals.clear();
  clipStack->visibleIntervals(a, b, scratch.intervals);
  for (const ClipSegment& piece : scratch.intervals)
    drawScreenLine(surface, mapping, piece[0], piece[1], brush, strokeWidth);
}

// The point is placed already, so the strokes go through drawPlacedSegment; drawSegment would
// apply the placement a second time.
void drawPointFigure(SceneStroke& stroke, const PointDisplay& display, Vec2 world) {
  const PointFigure figure = pointFigure(display, world, stroke.mapping.viewHeight());
  for (const std::vector<Vec2>& points : figure.strokes) {
    for (std::size_t i = 1; i < points.size(); ++i)
      stroke.drawPlacedSegment(points[i - 1], points[i]);
  }
  if (!figure.dot) return;
  if (activePlanes(stroke.planes) != nullptr && !stroke.planes->containsPoint(world)) return;
  if (stroke.clipStack != nullptr && !stroke.clipStack->entries.empty() &&
      !stroke.clipStack->containsPoint(world))
    return;
  // The pixel the point falls in, whole, so that it shows at full strength.
  const platform::CanvasPoint c = stroke.mapping.toScreen(world);
  // Floor also holds left of zero: 10.7 gives the pixel from 10 to 11, and -0.3 the one from -1 to
  // 0, where truncation would pick 0 to 1.
  const float left = std::floor(c.x);
  const float top = std::floor(c.y);
  stroke.surface.fillRect({left, top, left + 1.0f, top + 1.0f}, stroke.brush);
}

void SceneStroke::drawSegment(Vec2 a, Vec2 b) {
  drawPlacedSegment(place(a), place(b));
}

void SceneStroke::drawLinetypeSegment(Vec2 a, Vec2 b, double startDistance) {
  if (continuous()) {
    drawSegment(a, b);
    return;
  }
  // Split in the entity's own coordinates, so dash lengths scale with the placement.
  scratch.pieces.clear();
  render::appendDashedSegment(scratch.pieces, a, b, linetype->pattern, startDistance,
                              linetypeScale);
  const bool clipped = clipStack != nullptr && !clipStack->entries.empty();
  for (const render::DashPiece& piece : scratch.pieces) {
    // A dot has no length to clip, so its centre alone decides whether it shows. The radius is in
    // pixels and doesn't grow with the placement.
    if (!piece.isDot) {
      drawSegment(piece.start, piece.end);
      continue;
    }
    const Vec2 centre = place(piece.start);
    if (activePlanes(planes) != nullptr && !planes->containsPoint(centre)) continue;
    if (clipped && !clipStack->containsPoint(centre)) continue;
    const float radius = dotRadius();
    surface.fillEllipse({mapping.toScreen(centre), radius, radius}, brush);
  }
}

// The distance is measured between unplaced points, the same units the dashes are split in. For a
// closed run (0,0), (3,0), (3,4) the pieces start at 0 and 3, and the closing one at 7.
void SceneStroke::drawLinetypePolyline(std::span<const Vec2> points, bool closed) {
  double distance = 0.0;
  for (std::size_t i = 1; i < points.size(); ++i) {
    drawLinetypeSegment(points[i - 1], points[i], distance);
    distance += kv::distance(points[i - 1], points[i]);
  }
  if (closed && points.size() > 2) drawLinetypeSegment(points.back(), points.front(), distance);
}

// The outline is built from the vertices before placement and each corner is placed afterwards, so
// widths scale and shear with the placement.
bool SceneStroke::fillWidePolyline(const PathRecord& path) {
  const StrokeOutline outline = buildPolylineStrokeOutline(path.vertices, path.closed != 0);
  const bool clipped = clipStack != nullptr && !clipStack->entries.empty();
  platform::VectorPath figures;
  for (const std::array<Vec2, 4>& quad : outline.quads) {
    std::array<Vec2, 4> corners;
    for (std::size_t i = 0; i < 4; ++i)
      corners[i] = place(quad[i]);
    std::span<const Vec2> polygon(corners);
    if (activePlanes(planes) != nullptr) {
      planes->clipPolygon(scratch.clipped, polygon);
      if (scratch.clipped.size() < 3) continue;
      polygon = scratch.clipped;
    }
    if (!clipped) {
      addFigure(figures, polygon, mapping);
      continue;
    }
    scratch.polygons.clear();
    // Nothing has been painted at this point, so a failure leaves the surface untouched even when
    // earlier quads were already added to the path.
    if (!clipStack->clipPolygon(polygon, scratch.polygons)) return false;
    for (const std::vector<Vec2>& piece : scratch.polygons)
      if (piece.size() >= 3) addFigure(figures, piece, mapping);
  }
  // Quadrilaterals and join triangles overlap at corners; their union is the stroke.
  if (!figures.empty()) surface.fillPath(figures, brush.color(), platform::FillRule::Winding);
  return true;
}

void SceneStroke::fillLoops(std::span<const std::span<const Vec2>> loops) {
  fillLoops(loops, brush.color(), platform::FillRule::EvenOdd);
}

// All loops go into one path, since the rule can only cut holes among figures filled together.
// Here the clip stack comes before the planes, the other way round from segments.
void SceneStroke::fillLoops(std::span<const std::span<const Vec2>> loops,
                            platform::CanvasColor colour, platform::FillRule rule) {
  const bool clipped = clipStack != nullptr && !clipStack->entries.empty();
  platform::VectorPath figures;
  const auto addPiece = [&](std::span<const Vec2> piece) {
    // Writes to scratch.clipped and not to scratch.polygons, because the piece may be a view into
    // the latter while the loop below still walks it.
    if (activePlanes(planes) != nullptr) {
      planes->clipPolygon(scratch.clipped, piece);
      piece = scratch.clipped;
    }
    if (piece.size() >= 3) addFigure(figures, piece, mapping);
  };
  for (const std::span<const Vec2> loop : loops) {
    // The transform writes into a span, which can't grow, so the vector needs its full size
    // beforehand.
    scratch.polygon.resize(loop.size());
    AffineFunction2D::transformPoints(placement ? *placement : AffineFunction2D{}, loop,
                                      scratch.polygon);
    if (!clipped) {
      addPiece(scratch.polygon);
      continue;
    }
    scratch.polygons.clear();
    if (!clipStack->clipPolygon(scratch.polygon, scratch.polygons)) continue;
    for (const std::vector<Vec2>& piece : scratch.polygons)
      addPiece(piece);
  }
  if (!figures.empty()) surface.fillPath(figures, colour, rule);
}

// The pairs arrive already placed, which is what drawClippedSegment expects. A closed list of two
// points isn't closed, as that would only draw the same line back again.
void forEachTransformedSegment(const AffineFunction2D& placement, std::span<const Vec2> points,
                               bool closed, ScreenSurface& surface,
                               const ClippingPlaneStack* planes, const SceneViewMapping& mapping,
                               const platform::SolidBrush& brush, float width) {
  render::forEachPlacedPair(
      placement, points, closed && points.size() > 2, subPixelStep(mapping),
      [&](Vec2 a, Vec2 b) { drawClippedSegment(surface, planes, mapping, a, b, brush, width); });
}

// Draws every pair as a continuous line and never looks at the stroke's linetype, so a caller with
// a dashed stroke has to use drawLinetypePolyline. The placement used is the argument, not the one
// in the stroke.
void drawClippedPolyline(const AffineFunction2D& placement, std::span<const Vec2> points,
                         bool closed, SceneStroke& stroke) {
  // The closing pair is placed already, like every other pair: it must not be placed again.
  render::forEachPlacedPair(placement, points, closed && points.size() >= 3,
                            subPixelStep(stroke.mapping),
                            [&](Vec2 a, Vec2 b) { stroke.drawPlacedSegment(a, b); });
}

}  // namespace kv::ui
