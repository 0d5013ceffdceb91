/*
 * Finds strokes that would run together on paper, strokes drawn twice with different widths, and
 * strokes inside a contour that are at least as heavy as its outline. The pair check sweeps the
 * strokes from left to right, so that each is compared only with near neighbours. The inner-stroke
 * check first filters the contours, then looks for the smallest one around each stroke. Geometry
 * is in drawing units and widths are in millimetres of paper, with unitsPerMm converting between
 * them. Both checks add to the caller's review and stop once it is incomplete.
 */
#include "plot/preflight/stroke_geometry_checks.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <set>
#include <utility>
#include <vector>

#include "core/geometry/aabb2.h"
#include "core/polygon/polygon_self_intersects.h"

namespace kv {
namespace {

// Strokes whose end points lie this close to each other's line are the same stroke drawn twice.
constexpr double kCoincidentDistance = 1e-7;
// A share of the shorter stroke: for lengths 10 and 4, the common part must reach 3.8.
constexpr double kCoincidentOverlapShare = 0.95;
constexpr double kCoincidentWidthDifferenceMm = 0.01;
constexpr double kMinContourArea = 1e-10;

// The precomputed frame of one stroke for the pair sweep.
struct StrokeFrame {
  Aabb2 box;
  double length = 0.0;
  Vec2 direction;  // unit
};

// The length must be above zero, as the direction is divided by it.
StrokeFrame frameOf(const PlotPreflightStroke& stroke) {
  StrokeFrame frame;
  frame.box.expand(stroke.start);
  frame.box.expand(stroke.end);
  const Vec2 d = stroke.end - stroke.start;
  frame.length = std::hypot(d.x, d.y);
  frame.direction = d * (1.0 / frame.length);
  return frame;
}

// A contour that passed the filter. The points carry no repeated closing point, and the area is
// positive whatever the winding.
struct ContourCandidate {
  std::uint64_t entityId = 0;
  double area = 0.0;
  Aabb2 box;
  std::vector<Vec2> points;
};

// The contours the topology check may use; marks the review for contours over the vertex limit.
std::vector<ContourCandidate> contourCandidates(
    std::span<const PlotPreflightContour> contours,
    const std::unordered_map<std::uint64_t, double>& entityWidths,
    const PlotPreflightOptions& options, PlotPreflightReview& review) {
  std::vector<ContourCandidate> candidates;
  for (const PlotPreflightContour& contour : contours) {
    // Without a stroke in scope the entity has no width to compare. This test is also what lets
    // checkInnerStrokes look up a container's width with at() and not throw.
    if (!entityWidths.contains(contour.entityId) || contour.points.size() < 3) continue;
    // Tested before the copy and the self-intersection test, so that an oversized contour costs
    // neither.
    if (contour.points.size() > options.maxContourVertices) {
      review.incomplete = true;
      review.reason = kContourVertexLimitReason;
      continue;
    }
    std::vector<Vec2> points = contour.points;
    // A repeated closing point would form an edge of zero length, and isPointStrictlyInsidePolygon
    // answers false for any polygon with such an edge that it reaches.
    if (points.front() == points.back()) points.pop_back();
    if (polygonSelfIntersects(points.size(), points)) continue;
    double twiceArea = 0.0;
    Aabb2 box;
    bool finite = true;
    for (std::size_t i = 0; i < points.size(); ++i) {
      const Vec2 p = points[i];
      const Vec2 q = points[(i + 1) % points.size()];
      // Shoelace sum, whose sign depends on the winding. A 4 by 3 rectangle from the origin adds
      // 0, 12, 12 and 0, which gives 24 and an area of 12.
      twiceArea += p.x * q.y - q.x * p.y;
      finite = finite && std::isfinite(p.x) && std::isfinite(p.y);
      box.expand(p);
    }
    const double area = std::fabs(twiceArea) * 0.5;
    if (!finite || !std::isfinite(area) || area <= kMinContourArea) continue;
    candidates.push_back({contour.entityId, area, box, std::move(points)});
  }
  return candidates;
}

bool strictlyContainsBox(const Aabb2& outer, const Aabb2& inner) {
  return outer.minX < inner.minX && outer.maxX > inner.maxX && outer.minY < inner.minY &&
         outer.maxY > inner.maxY;
}

}  // namespace

// Even-odd test with a ray towards positive x: each edge crossed to the right of the point flips
// the answer. For a square from 0 to 10 and the point (5,5), only the edge at x = 10 counts, so
// the point is inside. Points on the outline are outside.
bool isPointStrictlyInsidePolygon(Vec2 point, std::span<const Vec2> polygon) {
  // Shorter edges have no usable direction; the answer would be noise.
  constexpr double kMinEdgeLength = 1e-14;
  // A point this close to an edge lies on it.
  constexpr double kOnEdgeDistance = 1e-7;
  if (polygon.empty()) return false;
  bool inside = false;
  // j trails i and starts at the last point, so the closing edge is tested too.
  for (std::size_t i = 0, j = polygon.size() - 1; i < polygon.size(); j = i++) {
    const Vec2 pi = polygon[i];
    const Vec2 pj = polygon[j];
    const Vec2 edge = pj - pi;
    const double length = std::hypot(edge.x, edge.y);
    if (length <= kMinEdgeLength) return false;
    const Vec2 fromI = point - pi;
    const double edgeDistance = std::fabs(edge.x * fromI.y - edge.y * fromI.x) / length;
    // The two dot products confine the test to the edge itself; a point on its extension beyond
    // either end is not on the outline.
    if (edgeDistance < kOnEdgeDistance && dot(fromI, edge) >= 0.0 &&
        dot(point - pj, pi - pj) >= 0.0) {
      return false;
    }
    // Comparing both ends with the same strict test skips horizontal edges, which keeps the
    // divisor from being zero, and counts a vertex passed by the ray once rather than twice.
    if ((pi.y > point.y) != (pj.y > point.y) &&
        point.x < pi.x + (point.y - pi.y) * (pj.x - pi.x) / (pj.y - pi.y)) {
      inside = !inside;
    }
  }
  return inside;
}

void checkStrokePairs(std::span<const PlotPreflightStroke> strokes,
                      const PlotPreflightOptions& options, PlotPreflightReview& review) {
  std::vector<StrokeFrame> frames;
  frames.reserve(strokes.size());
  double widest = 0.0;
  for (const PlotPreflightStroke& stroke : strokes) {
    frames.push_back(frameOf(stroke));
    widest = std::max(widest, stroke.widthMm);
  }
  std::vector<std::size_t> order(strokes.size());
  std::iota(order.begin(), order.end(), std::size_t{0});
  // The stable sort keeps the input order for equal left edges, so findings come out in the same
  // order on every run.
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return frames[a].box.minX < frames[b].box.minX;
  });
  // No pair's half-width sum exceeds the widest stroke, so this bounds the gap at which two
  // strokes can merge. A widest stroke of 0.5 mm, a tolerance of 0.1 mm and 100 units per mm give
  // 60 units.
  const double reach = (widest + options.mergeToleranceMm) * options.unitsPerMm;
  std::set<std::pair<std::uint64_t, std::uint64_t>> coincidentPairs;

  for (std::size_t jAt = 0; jAt < order.size() && !review.incomplete; ++jAt) {
    const PlotPreflightStroke& j = strokes[order[jAt]];
    const StrokeFrame& fj = frames[order[jAt]];
    for (std::size_t kAt = jAt + 1; kAt < order.size(); ++kAt) {
      const PlotPreflightStroke& k = strokes[order[kAt]];
      const StrokeFrame& fk = frames[order[kAt]];
      // The order by left edge means that all later strokes start at least as far right, so the
      // sweep for j can end here.
      if (fk.box.minX > fj.box.maxX + reach) break;
      if (fk.box.minY > fj.box.maxY + reach || fj.box.minY > fk.box.maxY + reach ||
          k.entityId == j.entityId) {
        continue;
      }
      // Counted after the box and entity tests, so only neighbouring strokes of different entities
      // use up the limit.
      if (review.pairsCompared++ >= options.maxComparisons) {
        review.incomplete = true;
        return;
      }
      // The absolute value accepts strokes drawn in opposite directions. The default of 0.985
      // allows an angle of about 10 degrees.
      if (std::fabs(dot(fk.direction, fj.direction)) < options.parallelThreshold) continue;
      // Projects k onto j and cuts the result to j's length. With j 10 long and k running from 12
      // to 4 along it, s is 4, r is 10 and the overlap 6.
      const double ta = dot(k.start - j.start, fj.direction);
      const double tb = dot(k.end - j.start, fj.direction);
      const double s = std::max(std::min(ta, tb), 0.0);
      const double r = std::min(std::max(ta, tb), fj.length);
      const double overlap = r - s;
      if (!(overlap > 0.0) || overlap < options.minimumOverlapMm * options.unitsPerMm) continue;
      const auto lineDistance = [&](Vec2 p) {
        const Vec2 d = p - j.start;
        return std::fabs(fj.direction.x * d.y - fj.direction.y * d.x);
      };
      // The farther end of k counts, so strokes that spread apart are judged by their larger
      // distance.
      const double farthest = std::max(lineDistance(k.start), lineDistance(k.end));
      const double gapMm = farthest / options.unitsPerMm;
      const Vec2 segmentStart = j.start + fj.direction * s;
      const Vec2 segmentEnd = j.start + fj.direction * r;

      // Coincident strokes of nearly equal width fail the last condition and go on to the merge
      // test, if that is enabled.
      if (options.coincidenceCheck && farthest <= kCoincidentDistance &&
          overlap >= kCoincidentOverlapShare * std::min(fj.length, fk.length) &&
          std::fabs(j.widthMm - k.widthMm) > kCoincidentWidthDifferenceMm) {
        // Ordering the ids makes one key for both directions, so two entities with many coincident
        // pieces give one finding.
        const auto key = std::minmax(j.entityId, k.entityId);
        if (coincidentPairs.insert(key).second) {
          review.addFinding(
              {kPreflightCoincidentWidths, j.entityId, k.entityId, segmentStart, segmentEnd,
               j.widthMm, k.widthMm, "Coincident strokes have conflicting CTB widths",
               "OVERKILL review: preserve intended boundary, remove/resolve "
               "duplicate"},
              options.maxFindings);
        }
      } else if (options.mergeCheck) {
        // Widths of 0.3 and 0.2 mm without tolerance give 0.25: a gap of 0.2 mm merges, one of
        // 0.25 does not.
        const double inkHalfWidths = (j.widthMm + k.widthMm) / 2.0 + options.mergeToleranceMm;
        if (gapMm < inkHalfWidths && inkHalfWidths > 0.0) {
          review.addFinding({kPreflightStrokesMerge, j.entityId, k.entityId, segmentStart,
                             segmentEnd, gapMm, inkHalfWidths,
                             "Printed parallel strokes merge: gap " + formatFixed3(gapMm) +
                                 " mm, ink half-width sum " + formatFixed3(inkHalfWidths) + " mm",
                             "Reduce CTB weights, adjust hatch spacing, or increase plot scale"},
                            options.maxFindings);
        }
      }
      if (review.incomplete) return;
    }
  }
}

void checkInnerStrokes(std::span<const PlotPreflightStroke> strokes,
                       std::span<const PlotPreflightContour> contours,
                       const std::unordered_map<std::uint64_t, double>& entityWidths,
                       const PlotPreflightOptions& options, PlotPreflightReview& review) {
  const std::vector<ContourCandidate> candidates =
      contourCandidates(contours, entityWidths, options, review);
  std::uint64_t candidatesExamined = 0;
  std::set<std::uint64_t> reported;
  for (const PlotPreflightStroke& stroke : strokes) {
    Aabb2 box;
    box.expand(stroke.start);
    box.expand(stroke.end);
    const Vec2 middle{(stroke.start.x + stroke.end.x) / 2.0, (stroke.start.y + stroke.end.y) / 2.0};
    const ContourCandidate* container = nullptr;
    for (const ContourCandidate& candidate : candidates) {
      if (candidate.entityId == stroke.entityId || !strictlyContainsBox(candidate.box, box)) {
        continue;
      }
      if (candidatesExamined++ >= options.topologyCandidateBudget) {
        review.incomplete = true;
        review.reason = kTopologyBudgetReason;
        return;
      }
      // The ends and the middle stand for the whole stroke; the middle catches one that bridges a
      // notch of the contour. Among nested contours the smallest area wins, which is the
      // innermost.
      if (isPointStrictlyInsidePolygon(middle, candidate.points) &&
          isPointStrictlyInsidePolygon(stroke.start, candidate.points) &&
          isPointStrictlyInsidePolygon(stroke.end, candidate.points) &&
          (!container || candidate.area < container->area)) {
        container = &candidate;
      }
    }
    if (review.incomplete) return;
    if (!container) continue;
    const double contourWidth = entityWidths.at(container->entityId);
    // With a tolerance of 0.001, a contour of 0.35 passes around a stroke of 0.25, as 0.35 exceeds
    // 0.251. Around a stroke of 0.35 it does not exceed 0.351, and the stroke is reported, once
    // per entity.
    if (contourWidth > stroke.widthMm + options.contourToleranceMm ||
        reported.contains(stroke.entityId)) {
      continue;
    }
    if (review.findings.size() >= options.maxFindings) {
      review.incomplete = true;
      return;
    }
    reported.insert(stroke.entityId);
    review.addFinding({kPreflightInnerStroke, stroke.entityId, container->entityId, stroke.start,
                       stroke.end, stroke.widthMm, contourWidth,
                       "Inner stroke " + formatFixed3(stroke.widthMm) + " mm >= contour " +
                           formatFixed3(contourWidth) + " mm",
                       "Verify boundary vs inner object/hatch; adjust CTB or layer only after "
                       "inspection"},
                      options.maxFindings);
  }
}

}  // namespace kv
