// The frame around the block instance under BLOCKEDIT: a rounded quadrilateral a little outside
// the instance's corners, stroked six times for a soft shadow, a dark body, a green gradient
// band and two thin edge lines.
#include <algorithm>
#include <array>
#include <cmath>

#include "app/shell/layout/layout.h"
#include "document/document.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/canvas_scopes.h"
#include "platform/gfx/vector_path.h"
#include "render/chrome/panel_geometry.h"
#include "render/screen/scene_view_mapping.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

using platform::CanvasPoint;

// Corners are in screen units by the time this applies: an instance whose shortest edge is under 3
// gets no frame at all.
constexpr float kSmallestEdge = 3.0f;
// The outward shift is 3.5 % of the shortest edge, held between 10 and 18: an edge of 400 gives
// 14, one of 100 would give 3.5 and is raised to 10.
constexpr float kOffsetShare = 0.035f;
constexpr float kMinOffset = 10.0f;
constexpr float kMaxOffset = 18.0f;
constexpr float kRadiusShare = 0.085f;
constexpr float kMinRadius = 8.0f;
constexpr float kMaxRadius = 18.0f;
// A corner is rounded at most this share of either edge that meets it.
constexpr float kCornerEdgeShare = 0.28f;
// Corners this close to the centroid have no outward direction.
constexpr float kMinCentroidDistance = 1e-5f;

using Quad = std::array<CanvasPoint, 4>;

float distance(CanvasPoint a, CanvasPoint b) {
  return std::hypot(b.x - a.x, b.y - a.y);
}

// Sizes the frame by its tightest side, so a long, thin block does not get an offset or radius fit
// only for its long edges.
float shortestEdge(const Quad& q) {
  float shortest = 1e9f;
  for (std::size_t i = 0; i < 4; ++i)
    shortest = std::min(shortest, distance(q[i], q[(i + 1) % 4]));
  return shortest;
}

// Pushes each corner along its ray from the centroid, so an edge moves by less than the offset: on
// a square, 14 along the diagonals shifts each side by about 9.9. The centroid is taken before the
// loop, so corners already moved do not affect it.
Quad movedOutward(const Quad& q, float offset) {
  const CanvasPoint centroid{(q[0].x + q[1].x + q[2].x + q[3].x) / 4.0f,
                             (q[0].y + q[1].y + q[2].y + q[3].y) / 4.0f};
  Quad out = q;
  for (CanvasPoint& corner : out) {
    const float d = distance(centroid, corner);
    // Avoids dividing by a vanishing distance; written negated so that a NaN distance also leaves
    // the corner where it is.
    if (!(d > kMinCentroidDistance)) continue;
    corner.x += (corner.x - centroid.x) / d * offset;
    corner.y += (corner.y - centroid.y) / d * offset;
  }
  return out;
}

// The extreme of one coordinate along a quadratic Bezier, when it lies inside the curve.
void widenByQuadratic(float p0, float c, float p1, float& low, float& high) {
  // The derivative is zero at t = (p0 - c) / (p0 - 2c + p1). With p0 = 0, c = 10, p1 = 0 that is
  // -10 / -20 = 0.5, and the curve reaches 5, not the control's 10. A zero denominator means the
  // coordinate runs linearly, so its extremes are the end points, which the caller must have
  // counted.
  const float denominator = p0 - 2.0f * c + p1;
  if (denominator == 0.0f) return;
  const float t = (p0 - c) / denominator;
  if (!(t > 0.0f && t < 1.0f)) return;
  const float value = (1 - t) * (1 - t) * p0 + 2 * t * (1 - t) * c + t * t * p1;
  low = std::min(low, value);
  high = std::max(high, value);
}

struct RoundedQuad {
  platform::VectorPath path;
  platform::CanvasRect bounds;
};

// Replaces each corner with a quadratic curve whose control point is the corner itself, and
// gathers the tight box of the outline on the way.
RoundedQuad roundedQuad(const Quad& q) {
  const float radius = std::clamp(kRadiusShare * shortestEdge(q), kMinRadius, kMaxRadius);
  // Each corner's tangent point on the edge from its previous corner and on the edge to its
  // next one.
  std::array<CanvasPoint, 4> incoming;
  std::array<CanvasPoint, 4> outgoing;
  for (std::size_t i = 0; i < 4; ++i) {
    const CanvasPoint previous = q[(i + 3) % 4];
    const CanvasPoint next = q[(i + 1) % 4];
    // The 0.28 share keeps the two tangent points of an edge apart: together they use at most 56 %
    // of it, so a straight piece remains even where the 8 minimum is too large.
    const float rounding = std::min({radius, kCornerEdgeShare * distance(previous, q[i]),
                                     kCornerEdgeShare * distance(q[i], next)});
    incoming[i] = pointToward(q[i], previous, rounding);
    outgoing[i] = pointToward(q[i], next, rounding);
  }
  RoundedQuad out;
  out.path.moveTo(outgoing[0].x, outgoing[0].y);
  float left = outgoing[0].x, right = outgoing[0].x, top = outgoing[0].y, bottom = outgoing[0].y;
  // The path starts behind corner 0, so the steps visit corners 1, 2, 3 and then 0, whose curve
  // ends at the starting point.
  for (std::size_t step = 1; step <= 4; ++step) {
    const std::size_t i = step % 4;
    const CanvasPoint from = outgoing[(i + 3) % 4];
    out.path.lineTo(incoming[i].x, incoming[i].y);
    out.path.quadTo(q[i].x, q[i].y, outgoing[i].x, outgoing[i].y);
    for (const CanvasPoint p : {from, incoming[i], outgoing[i]}) {
      left = std::min(left, p.x);
      right = std::max(right, p.x);
      top = std::min(top, p.y);
      bottom = std::max(bottom, p.y);
    }
    // The corner is a control point the curve does not reach, so the box takes the curve's own
    // extreme instead of the corner.
    widenByQuadratic(incoming[i].x, q[i].x, outgoing[i].x, left, right);
    widenByQuadratic(incoming[i].y, q[i].y, outgoing[i].y, top, bottom);
  }
  out.path.close();
  out.bounds = {left, top, right, bottom};
  return out;
}

platform::CanvasColor rgba(int red, int green, int blue, double alpha) {
  return {red / 255.0, green / 255.0, blue / 255.0, alpha};
}

}  // namespace

void UiRenderer::drawBlockEditFrame(const Layout& layout, const Document& document, double scale,
                                    Vec2 centre) {
  platform::ImageCanvas* canvas = target();
  // The negated test turns away a NaN scale as well as zero and negative ones.
  if (!canvas || !(scale > 1e-12)) return;
  const BlockEditFrame frame = document.blockEditFrame();
  if (!frame.isValid()) return;
  const SceneViewMapping mapping(layout.canvas, centre, scale);
  Quad corners;
  for (std::size_t i = 0; i < 4; ++i)
    corners[i] = mapping.toScreen(frame.corners[i]);
  const float shortest = shortestEdge(corners);
  if (!std::isfinite(shortest) || shortest < kSmallestEdge) return;
  // Offset and radius are worked out after mapping to the screen, so their limits hold at any
  // zoom.
  const RoundedQuad outline = roundedQuad(
      movedOutward(corners, std::clamp(kOffsetShare * shortest, kMinOffset, kMaxOffset)));

  const platform::CanvasTransform base = dipTransform();
  // The translations below replace the whole transform; the caller gets its own back.
  const platform::ScopedTransform restore(*canvas);
  // Painting order matters: each later, narrower stroke covers the middle of the wider ones. The
  // 6.8 body under the 4.8 band leaves a dark rim of 1 on either side.
  canvas->strokePath(outline.path, 10.0, rgba(10, 59, 46, 0.3));
  // Each shift is built from the base transform, so shifts do not add up from stroke to stroke.
  canvas->setTransform(base.translatedBefore(2.2, 2.7));
  canvas->strokePath(outline.path, 7.6, rgba(2, 12, 9, 0.88));
  canvas->setTransform(base);
  canvas->strokePath(outline.path, 6.8, rgba(7, 31, 24, 1.0));
  const std::array<platform::GradientStop, 5> band{{{0.0, rgba(141, 225, 196, 0.96)},
                                                    {0.14, rgba(60, 155, 125, 0.98)},
                                                    {0.43, rgba(18, 67, 55, 1.0)},
                                                    {0.76, rgba(12, 48, 39, 1.0)},
                                                    {1.0, rgba(3, 17, 13, 1.0)}}};
  // The gradient runs across the outline's box from its least to its greatest coordinates, light
  // at the top left and dark at the bottom right.
  canvas->strokePathWithGradient(outline.path, 4.8, {outline.bounds.left, outline.bounds.top},
                                 {outline.bounds.right, outline.bounds.bottom}, band);
  // The light edge line is shifted towards the gradient's light end and the dark one towards its
  // dark end, which makes the band look raised.
  canvas->setTransform(base.translatedBefore(-0.65, -0.8));
  canvas->strokePath(outline.path, 1.15, rgba(199, 247, 231, 0.54));
  canvas->setTransform(base.translatedBefore(0.7, 0.9));
  canvas->strokePath(outline.path, 1.25, rgba(0, 16, 11, 0.78));
  canvas->setTransform(base);
}

}  // namespace kv::ui
