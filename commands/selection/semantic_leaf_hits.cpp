/*
 * Tests one imported leaf against a world box for crossing selection, or measures its distance
 * from a world point for picking. Both entry points turn away hidden wipeouts, build the leaf's
 * clip stack and branch on the primitive's kind. Primitive geometry is local to the leaf: its
 * transform carries it into the world, where the box, the point and the clip lie. The pieces
 * vector is scratch space that one call hands to its successive clipped segment tests, so its
 * contents mean nothing between them.
 */
#include "commands/selection/semantic_leaf_hits.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "commands/selection/hit_testing.h"
#include "core/clip/ring_contains_point.h"
#include "core/geometry/segment_box_touch.h"
#include "core/geometry/segment_distance.h"
#include "core/polygon/ray_box_clip.h"

namespace kv {
namespace {

// Stands for no hit; being infinite, it is also the neutral start for the running minimums below.
constexpr double kNoHitDistance = std::numeric_limits<double>::infinity();
constexpr int kPickChords = 64;

ClipStack leafClipStack(const DwgSemanticLeafView& leaf) {
  if (leaf.clipEntries == nullptr || leaf.clipEntryCount == 0) return {};
  return buildClipStack(std::span<const ClipStackEntry>(leaf.clipEntries, leaf.clipEntryCount));
}

bool isHiddenWipeout(const DwgSemanticPrimitive& primitive) {
  return primitive.kind == DwgPrimitiveKind::Fill &&
         primitive.material.kind == kMaterialHiddenWipeout;
}

// The text length that sizes the rectangle; nullopt when the leaf has no text to hit.
std::optional<std::size_t> textLength(const DwgSemanticLeafView& leaf) {
  const std::string& primitiveText = leaf.primitive->text;
  if (primitiveText.empty() && (leaf.attributeText == nullptr || leaf.attributeText->empty()))
    return std::nullopt;
  // Attribute text wins whenever it is present, even if empty: primitive text "ABC" with an empty
  // attribute gives 0, which the sizing code raises to 1. The length counts bytes, not characters.
  return leaf.attributeText != nullptr ? leaf.attributeText->size() : primitiveText.size();
}

// Crossing chords of an arc: ceil(|sweep| * 32), clamped while still a double because imported
// sweeps can be far beyond the integer range.
int crossingChordCount(double sweep) {
  // A half turn gives ceil(100.53) = 101 chords, while a sweep of 0.1 gives 4 and is raised to 16.
  double n = std::ceil(std::fabs(sweep) * 32.0);
  // Written as a negation so that a NaN sweep also ends at 16; converting NaN to int would be
  // undefined.
  if (!(n >= 16.0)) n = 16.0;
  if (n > 2048.0) n = 2048.0;
  return static_cast<int>(n);
}

Vec2 arcPoint(const DwgSemanticPrimitive& arc, double angle) {
  return arc.firstPoint + Vec2{std::cos(angle), std::sin(angle)} * arc.radius;
}

// Visits the chords from start to end angle until the action returns true; an action that returns
// false throughout sees them all. A negative sweep simply runs the other way.
template <typename ChordAction>
bool anyChord(const DwgSemanticPrimitive& arc, int chords, ChordAction&& action) {
  const double sweep = arc.endAngle - arc.startAngle;
  Vec2 previous = arcPoint(arc, arc.startAngle);
  for (int i = 1; i <= chords; ++i) {
    // Each angle is computed afresh from i, so rounding errors do not pile up along the arc.
    const Vec2 next = arcPoint(arc, arc.startAngle + i * sweep / chords);
    if (action(previous, next)) return true;
    previous = next;
  }
  return false;
}

// The text rectangle in leaf coordinates, its corners in ring order so that neighbours form edges.
// Without a stored width it is estimated from the length: height 2.5 and 4 bytes give 0.72 * 2.5 *
// 4 = 7.2.
std::array<Vec2, 4> textCorners(const DwgSemanticPrimitive& text, std::size_t length) {
  const double h = std::max(text.textHeight, 1e-6);
  const double w = text.textWidth > 0.0
                       ? text.textWidth
                       : 0.72 * h * static_cast<double>(std::max<std::size_t>(length, 1));
  const double c = std::cos(text.textRotation);
  const double s = std::sin(text.textRotation);
  const Vec2 p = text.firstPoint;
  return {p, Vec2{p.x + w * c, p.y + w * s}, Vec2{p.x + w * c - h * s, p.y + w * s + h * c},
          Vec2{p.x - h * s, p.y + h * c}};
}

// The edges alone would miss a box lying wholly inside the rectangle, so the box corners are then
// tested against the interior.
bool textTouchesBox(const DwgSemanticLeafView& leaf, const Aabb2& box, const ClipStack* clip,
                    std::vector<ClipSegment>& pieces) {
  const std::optional<std::size_t> length = textLength(leaf);
  if (!length) return false;
  const std::array<Vec2, 4> corners = textCorners(*leaf.primitive, *length);
  for (std::size_t i = 0; i < 4; ++i) {
    if (clippedSegmentTouchesBox(leaf.transform, box, clip, corners[i], corners[(i + 1) % 4],
                                 pieces))
      return true;
  }
  // The box corners are world points, so the rectangle must be placed in the world before the
  // containment test.
  std::array<Vec2, 4> placed;
  for (std::size_t i = 0; i < 4; ++i)
    placed[i] = leaf.transform.apply(corners[i]);
  const std::array<Vec2, 4> boxCorners{Vec2{box.minX, box.minY}, Vec2{box.maxX, box.minY},
                                       Vec2{box.minX, box.maxY}, Vec2{box.maxX, box.maxY}};
  for (const Vec2& corner : boxCorners) {
    if (ringContainsPoint(corner, placed) && (!isClipActive(clip) || clip->containsPoint(corner)))
      return true;
  }
  return false;
}

std::vector<std::vector<Vec2>> placedLoops(const DwgSemanticLeafView& leaf) {
  std::vector<std::vector<Vec2>> rings;
  for (const std::vector<Vec2>& loop : leaf.primitive->fillLoops) {
    // Fewer than three points enclose no area, so such a loop takes no part in the crossing test.
    if (loop.size() < 3) continue;
    std::vector<Vec2>& ring = rings.emplace_back();
    ring.reserve(loop.size());
    for (const Vec2& p : loop)
      ring.push_back(leaf.transform.apply(p));
  }
  return rings;
}

bool fillTouchesBox(const DwgSemanticLeafView& leaf, const Aabb2& box, const ClipStack* clip,
                    std::vector<ClipSegment>& pieces) {
  const std::vector<std::vector<Vec2>> rings = placedLoops(leaf);
  for (const std::vector<Vec2>& ring : rings) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const Vec2 a = ring[i];
      const Vec2 b = ring[(i + 1) % ring.size()];
      // The plain test comes first, so that clip intervals are computed only for edges that reach
      // the box.
      if (!segmentTouchesBox(a, b, box)) continue;
      if (!isClipActive(clip)) return true;
      pieces.clear();
      clip->visibleIntervals(a, b, pieces);
      for (const ClipSegment& piece : pieces) {
        if (segmentTouchesBox(piece[0], piece[1], box)) return true;
      }
    }
  }
  // With no visible edge in the box, the box may still lie inside the filled area, which its
  // corners reveal.
  return boxCornerInRings(box, rings, clip);
}

bool pathTouchesBox(const DwgSemanticLeafView& leaf, const Aabb2& box, const ClipStack* clip,
                    std::vector<ClipSegment>& pieces) {
  const std::vector<Vec2>& points = leaf.primitive->points;
  for (std::size_t i = 1; i < points.size(); ++i) {
    if (clippedSegmentTouchesBox(leaf.transform, box, clip, points[i - 1], points[i], pieces))
      return true;
  }
  // The closing edge needs three points; with two it would only retrace the single segment.
  return leaf.primitive->closed && points.size() >= 3 &&
         clippedSegmentTouchesBox(leaf.transform, box, clip, points.back(), points.front(), pieces);
}

// Yields 0 anywhere within the tolerance-widened text rectangle and infinity elsewhere, so text
// gives no graded distance.
double textPickDistance(const DwgSemanticLeafView& leaf, Vec2 point, double tolerance,
                        const ClipStack* clip) {
  const std::optional<std::size_t> textBytes = textLength(leaf);
  if (!textBytes) return kNoHitDistance;
  // A transform that cannot be inverted leaves no way to bring the point into text coordinates, so
  // the text is not hit.
  const std::optional<AffineFunction2D> inverse = leaf.transform.inverse();
  if (!inverse) return kNoHitDistance;
  const DwgSemanticPrimitive& text = *leaf.primitive;
  const Vec2 q = inverse->apply(point) - text.firstPoint;
  const double c = std::cos(text.textRotation);
  const double s = std::sin(text.textRotation);
  // u runs along the baseline and v up the text height, both from the insertion point, which makes
  // the rectangle 0..w by 0..h.
  const double u = c * q.x + s * q.y;
  const double v = -s * q.x + c * q.y;
  const double h = std::max(text.textHeight, 1e-6);
  // Unlike the crossing rectangle, an estimated width is at least the height: one byte at height
  // 10 gives 7.2, raised to 10.
  const double w =
      text.textWidth > 1e-9
          ? text.textWidth
          : std::max(0.72 * h * static_cast<double>(std::max<std::size_t>(*textBytes, 1)), h);
  // Converts the world tolerance to text units by the smaller of the two axis scales, the more
  // generous choice: scales 2 and 4 with tolerance 6 allow 3 units on both axes. The floor avoids
  // a division by zero.
  const double scale = std::min(length(leaf.transform.applyLinear(Vec2{c, s})),
                                length(leaf.transform.applyLinear(Vec2{-s, c})));
  const double tol = tolerance / std::max(scale, 1e-12);
  if (u < -tol || u > w + tol || v < -tol || v > h + tol) return kNoHitDistance;
  return !isClipActive(clip) || clip->containsPoint(point) ? 0.0 : kNoHitDistance;
}

// Even-odd filling: each loop around the point flips inside. For a square 0..10 with a hole 4..6,
// the point (5,5) flips twice, counts as outside and gets 1, the distance to the hole's edge.
double fillPickDistance(const DwgSemanticLeafView& leaf, Vec2 point, const ClipStack* clip) {
  if (isClipActive(clip) && !clip->containsPoint(point)) return kNoHitDistance;
  bool inside = false;
  double nearest = kNoHitDistance;
  for (const std::vector<Vec2>& loop : leaf.primitive->fillLoops) {
    if (loop.empty()) continue;
    std::vector<Vec2> ring;
    ring.reserve(loop.size());
    for (const Vec2& p : loop)
      ring.push_back(leaf.transform.apply(p));
    // Loops of one or two points enclose nothing but still count towards the nearest edge.
    if (ring.size() >= 3 && ringContainsPoint(point, ring)) inside = !inside;
    for (std::size_t i = 0; i < ring.size(); ++i)
      nearest = std::min(nearest, distanceToSegment(point, ring[i], ring[(i + 1) % ring.size()]));
  }
  return inside ? 0.0 : nearest;
}

double rayPickDistance(const DwgSemanticLeafView& leaf, Vec2 point, double tolerance,
                       const ClipStack* clip, std::vector<ClipSegment>& pieces) {
  const Vec2 origin = leaf.transform.apply(leaf.primitive->firstPoint);
  // The second point of a ray is a direction, so it is transformed without the translation.
  const Vec2 direction = leaf.transform.applyLinear(leaf.primitive->secondPoint);
  if (!isClipActive(clip)) {
    const double len2 = lengthSquared(direction);
    // A direction of almost no length would make the division below meaningless; the ray is then
    // measured as its origin.
    if (len2 <= 1e-30) return length(point - origin);
    // Clamping at 0 keeps the nearest point from falling behind the origin: origin (0,0),
    // direction (2,0) and point (-3,4) give t = 0 and distance 5.
    const double t = std::max(dot(point - origin, direction) / len2, 0.0);
    return length(point - (origin + direction * t));
  }
  // The clip works on finite segments, so the endless ray is first cut to the pick box; parts
  // outside that box are not measured.
  const Aabb2 pickBox = pickBoxAround(point, tolerance);
  Vec2 entry;
  Vec2 exit;
  if (!clipRayToBox(origin, direction, pickBox, entry, exit)) return kNoHitDistance;
  pieces.clear();
  clip->visibleIntervals(entry, exit, pieces);
  double nearest = kNoHitDistance;
  for (const ClipSegment& piece : pieces)
    nearest = std::min(nearest, distanceToSegment(point, piece[0], piece[1]));
  return nearest;
}

}  // namespace

bool semanticLeafTouchesBox(const DwgSemanticLeafView& leaf, const Aabb2& box) {
  // The bounds test spares leaves far from the box the cost of building a clip stack.
  if (leaf.primitive == nullptr || !leaf.bounds.intersects(box) || isHiddenWipeout(*leaf.primitive))
    return false;
  const ClipStack stack = leafClipStack(leaf);
  // A null clip means unclipped throughout the helpers; the pointer refers to the local stack and
  // must not outlive this call.
  const ClipStack* clip = stack.entries.empty() ? nullptr : &stack;
  if (clip != nullptr && !clip->boxMayBeVisible(box)) return false;
  const DwgSemanticPrimitive& primitive = *leaf.primitive;
  std::vector<ClipSegment> pieces;
  switch (primitive.kind) {
    case DwgPrimitiveKind::Segment:
      return clippedSegmentTouchesBox(leaf.transform, box, clip, primitive.firstPoint,
                                      primitive.secondPoint, pieces);
    case DwgPrimitiveKind::Point: {
      const Vec2 p = leaf.transform.apply(primitive.firstPoint);
      // The comparisons include equality, so a point exactly on the box edge counts as touching.
      return p.x >= box.minX && p.x <= box.maxX && p.y >= box.minY && p.y <= box.maxY &&
             (clip == nullptr || clip->containsPoint(p));
    }
    case DwgPrimitiveKind::Polyline:
      return pathTouchesBox(leaf, box, clip, pieces);
    case DwgPrimitiveKind::Arc:
      // Chords are formed in leaf coordinates and transformed afterwards, so an unevenly scaled
      // arc is followed as the ellipse it becomes.
      return anyChord(primitive, crossingChordCount(primitive.endAngle - primitive.startAngle),
                      [&](Vec2 a, Vec2 b) {
                        return clippedSegmentTouchesBox(leaf.transform, box, clip, a, b, pieces);
                      });
    case DwgPrimitiveKind::Text:
      return textTouchesBox(leaf, box, clip, pieces);
    case DwgPrimitiveKind::Fill:
      return fillTouchesBox(leaf, box, clip, pieces);
    case DwgPrimitiveKind::Ray: {
      // The clip stack is not applied to rays: they reach beyond any boundary.
      Vec2 entry;
      Vec2 exit;
      return clipRayToBox(leaf.transform.apply(primitive.firstPoint),
                          leaf.transform.applyLinear(primitive.secondPoint), box, entry, exit);
    }
  }
  return false;
}

// The tolerance reaches only text and rays, and an unclipped ray ignores it. A finite result may
// therefore exceed the tolerance, and the caller has to compare the two.
double semanticLeafPickDistance(const DwgSemanticLeafView& leaf, Vec2 point, double tolerance) {
  if (leaf.primitive == nullptr || isHiddenWipeout(*leaf.primitive)) return kNoHitDistance;
  const ClipStack stack = leafClipStack(leaf);
  const ClipStack* clip = stack.entries.empty() ? nullptr : &stack;
  const DwgSemanticPrimitive& primitive = *leaf.primitive;
  std::vector<ClipSegment> pieces;
  switch (primitive.kind) {
    case DwgPrimitiveKind::Segment:
      return clippedSegmentDistance(leaf.transform, clip, point, primitive.firstPoint,
                                    primitive.secondPoint, pieces);
    case DwgPrimitiveKind::Point: {
      const Vec2 p = leaf.transform.apply(primitive.firstPoint);
      // A point has no extent, so the clip shows it entirely or hides it.
      if (clip != nullptr && !clip->containsPoint(p)) return kNoHitDistance;
      return length(point - p);
    }
    case DwgPrimitiveKind::Polyline: {
      const std::vector<Vec2>& points = primitive.points;
      double nearest = kNoHitDistance;
      for (std::size_t i = 1; i < points.size(); ++i)
        nearest = std::min(nearest, clippedSegmentDistance(leaf.transform, clip, point,
                                                           points[i - 1], points[i], pieces));
      if (primitive.closed && points.size() >= 3)
        nearest = std::min(nearest, clippedSegmentDistance(leaf.transform, clip, point,
                                                           points.back(), points.front(), pieces));
      return nearest;
    }
    case DwgPrimitiveKind::Arc: {
      double nearest = kNoHitDistance;
      // The action returns false on purpose: the nearest chord is known only after all of them
      // have been measured, so the result of anyChord is not used.
      anyChord(primitive, kPickChords, [&](Vec2 a, Vec2 b) {
        nearest =
            std::min(nearest, clippedSegmentDistance(leaf.transform, clip, point, a, b, pieces));
        return false;
      });
      return nearest;
    }
    case DwgPrimitiveKind::Text:
      return textPickDistance(leaf, point, tolerance, clip);
    case DwgPrimitiveKind::Fill:
      return fillPickDistance(leaf, point, clip);
    case DwgPrimitiveKind::Ray:
      return rayPickDistance(leaf, point, tolerance, clip, pieces);
  }
  return kNoHitDistance;
}

}  // namespace kv
