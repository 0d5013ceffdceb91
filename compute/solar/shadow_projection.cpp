// Shadow pieces of footprints and open walls, each checked against the edge budget before any
// geometry is built.
#include "compute/solar/shadow_projection.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

namespace kv {
namespace {

// Moves casters along the ground by their shadow offset and hands the resulting polygons to the
// union. Both caster kinds get their offset from groundOffset, which also rejects sun angles and
// lengths out of range. Footprints are projected before walls, and one running edge count passes
// through both, so what the earlier casters use is no longer available to the later ones. The
// first refusal ends the projection, and buildSolarShadow then drops the pieces collected up to
// that point.
constexpr double kShadowDegreesToRadians = 0.017453292519943295;
// Below this elevation shadows grow too long to mean anything on a plan.
constexpr double kMinSunElevation = 0.5;
constexpr double kMaxSunElevation = 90.0;
constexpr double kMaxShadowHeightOrLength = 1e12;
// Shadow offsets this short count as none.
constexpr double kNegligibleShadowOffset = 1e-10;
// Used in two ways: as an absolute distance per axis between vertices, and in projectOpenWall as a
// bound on the sine of an angle.
constexpr double kSameVertexDistance = 1e-12;
// A footprint with a real offset costs itself, its translate and a four-sided quad per side.
constexpr std::size_t kSweptFootprintEdgeFactor = 6;
constexpr std::size_t kWallQuadEdges = 4;

PreparedShadow shadowFailure(std::string message) {
  PreparedShadow result;
  result.message = std::move(message);
  return result;
}

bool sunAnglesValid(double azimuth, double elevation) {
  // An elevation of exactly 0.5 is refused and 90 is accepted. The azimuth may be any finite
  // angle, since sine and cosine repeat.
  return std::isfinite(azimuth) && std::isfinite(elevation) && elevation > kMinSunElevation &&
         elevation <= kMaxSunElevation;
}

// The ground offset of a caster's top, or nothing when the height or the sun is out of range.
std::optional<Vec2> groundOffset(double height, double azimuth, double elevation) {
  // Callers have already made sure that the height is finite and positive.
  if (height > kMaxShadowHeightOrLength || !sunAnglesValid(azimuth, elevation)) return std::nullopt;
  // A height of 3 casts 3 units at 45 degrees and about 344 just above the lower limit. At 90
  // degrees the tangent is huge but finite in doubles, so the length comes out close to zero
  // instead of failing.
  const double shadowLength = height / std::tan(elevation * kShadowDegreesToRadians);
  if (!std::isfinite(shadowLength) || shadowLength > kMaxShadowHeightOrLength) return std::nullopt;
  const double az = azimuth * kShadowDegreesToRadians;
  // The shadow points away from the sun, hence the minus signs: height 3, elevation 45 and azimuth
  // 90 give about (-3, 0).
  return Vec2{-shadowLength * std::sin(az), -shadowLength * std::cos(az)};
}

bool sameVertex(Vec2 a, Vec2 b) {
  return std::fabs(a.x - b.x) <= kSameVertexDistance && std::fabs(a.y - b.y) <= kSameVertexDistance;
}

SolarFootprint quadPiece(Vec2 a, Vec2 b, Vec2 offset, double height) {
  // The corners go round the parallelogram without crossing. Its winding depends on the offset,
  // which does not matter because rings are read even-odd.
  return {{{a, b, b + offset, a + offset}}, height};
}

// Appends the pieces of one footprint; the message on failure.
std::optional<std::string> projectFootprint(const SolarFootprint& footprint, double azimuth,
                                            double elevation, std::size_t budget,
                                            std::size_t& usedEdges,
                                            std::vector<SolarFootprint>& pieces) {
  const double height = footprint.height;
  if (!std::isfinite(height) || !(height > 0.0)) return "Sun below horizon / invalid shadow length";
  const std::optional<Vec2> offset = groundOffset(height, azimuth, elevation);
  if (!offset) return "Sun below horizon / invalid shadow length";
  std::size_t edges = 0;
  for (const std::vector<Vec2>& ring : footprint.loops) {
    if (ring.size() < 3 || ring.size() > budget) return "Invalid solar footprint";
    // Comparing with what is left, instead of adding first, cannot wrap, because edges stays
    // within the budget.
    if (ring.size() > budget - edges) return "Solar input exceeds bounded topology budget";
    edges += ring.size();
  }
  const bool swept = length(*offset) > kNegligibleShadowOffset;
  const std::size_t factor = swept ? kSweptFootprintEdgeFactor : 1;
  // Dividing the remainder avoids overflow in the product. With a budget of 100, 40 used and
  // factor 6, 60 / 6 = 10 sides still fit and 11 do not. It relies on usedEdges not exceeding the
  // budget.
  if ((budget - usedEdges) / factor < edges)
    return "Shadow projection exceeds " + std::to_string(budget) + "-edge budget";
  usedEdges += factor * edges;
  pieces.push_back(footprint);
  if (!swept) return std::nullopt;
  SolarFootprint translated = footprint;
  for (std::vector<Vec2>& ring : translated.loops) {
    for (Vec2& p : ring)
      p = p + *offset;
  }
  pieces.push_back(std::move(translated));
  // The footprint and its translate alone leave the ground between them uncovered; the quads fill
  // in the path of each side, hole rings included.
  for (const std::vector<Vec2>& ring : footprint.loops) {
    for (std::size_t i = 0; i < ring.size(); ++i) {
      const Vec2 a = ring[i];
      const Vec2 b = ring[(i + 1) % ring.size()];
      // Earlier pieces of this footprint are already in the output by now, so the list is
      // incomplete after a failure.
      if (sameVertex(a, b)) return "Degenerate caster boundary";
      pieces.push_back(quadPiece(a, b, *offset, height));
    }
  }
  return std::nullopt;
}

std::optional<std::string> projectOpenWall(const SolarOpenWall& wall, double azimuth,
                                           double elevation, std::size_t budget,
                                           std::size_t& usedEdges,
                                           std::vector<SolarFootprint>& pieces) {
  if (!std::isfinite(wall.height) || !(wall.height > 0.0)) return "Invalid open-wall SOLARHEIGHT";
  const std::optional<Vec2> offset = groundOffset(wall.height, azimuth, elevation);
  if (!offset) return "Sun below horizon / invalid open-wall shadow length";
  if (!isFinite(wall.start) || !isFinite(wall.end) || sameVertex(wall.start, wall.end))
    return "Invalid open-wall segment";
  const Vec2 side = wall.end - wall.start;
  // The area of the parallelogram the wall sweeps, equal to both lengths times the sine of the
  // angle between them.
  const double sweep = std::fabs(cross(*offset, side));
  // Success without a piece, and nothing is charged to the budget. A wall from (0, 0) to (0, 5)
  // with offset (0, -3) sweeps 0; a sun straight overhead ends here too, through its tiny offset.
  if (sweep <= std::max(length(*offset) * length(side) * kSameVertexDistance, kSameVertexDistance))
    return std::nullopt;
  if (usedEdges + kWallQuadEdges > budget)
    return "Solar open-wall shadow exceeds " + std::to_string(budget) + "-edge budget";
  pieces.push_back(quadPiece(wall.start, wall.end, *offset, wall.height));
  usedEdges += kWallQuadEdges;
  return std::nullopt;
}

}  // namespace

std::optional<std::string> projectSolarShadowPieces(std::span<const SolarFootprint> footprints,
                                                    double azimuthDegrees, double elevationDegrees,
                                                    std::size_t edgeBudget,
                                                    std::span<const SolarOpenWall> openWalls,
                                                    std::vector<SolarFootprint>& pieces) {
  // Capped here as well, because this function can be called directly. Pieces are appended to
  // whatever the list already holds.
  const std::size_t budget = std::min(edgeBudget, kSolarEdgeBudgetCap);
  std::size_t usedEdges = 0;
  for (const SolarFootprint& footprint : footprints) {
    if (std::optional<std::string> failure = projectFootprint(
            footprint, azimuthDegrees, elevationDegrees, budget, usedEdges, pieces)) {
      return failure;
    }
  }
  for (const SolarOpenWall& wall : openWalls) {
    if (std::optional<std::string> failure =
            projectOpenWall(wall, azimuthDegrees, elevationDegrees, budget, usedEdges, pieces)) {
      return failure;
    }
  }
  return std::nullopt;
}

PreparedShadow buildSolarShadow(std::span<const SolarFootprint> footprints, double azimuthDegrees,
                                double elevationDegrees, std::size_t edgeBudget,
                                std::span<const SolarOpenWall> openWalls) {
  const std::size_t budget = std::min(edgeBudget, kSolarEdgeBudgetCap);
  // No casters at all is a failure, unlike casters that leave no shadow, which succeed below.
  if (footprints.empty() && openWalls.empty())
    return shadowFailure("No Solar casting geometry: select objects and set SOLARHEIGHT");
  std::vector<SolarFootprint> pieces;
  if (std::optional<std::string> failure = projectSolarShadowPieces(
          footprints, azimuthDegrees, elevationDegrees, budget, openWalls, pieces)) {
    return shadowFailure(std::move(*failure));
  }
  // Each footprint contributes at least itself, so this is reached only with walls alone, and the
  // source count is then 0.
  if (pieces.empty()) {
    PreparedShadow result;
    result.ok = true;
    result.empty = true;
    result.sourceCount = footprints.size();
    return result;
  }
  return unionShadowPolygons(pieces, footprints.size(), budget);
}

}  // namespace kv
