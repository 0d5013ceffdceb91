// Polyline vertices with bulge arcs and widths: expansion into path points and similarity maps.
#pragma once

#include <span>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

struct Matrix3;

// The bulge and widths belong to the segment that starts at this vertex. The bulge is the
// tangent of a quarter of the included arc angle, positive for a counter-clockwise arc.
struct PolylineVertex {
  Vec2 point;
  double bulge = 0.0;
  double startWidth = 0.0;
  double endWidth = 0.0;

  friend constexpr bool operator==(const PolylineVertex&, const PolylineVertex&) = default;
};

// Bulges below this are straight segments: the arc could not be told from its chord.
inline constexpr double kStraightBulge = 1e-12;
// Arcs are cut into pieces of at most 1.25 degrees (this, in radians), and never more than
// kMaxBulgeArcPieces pieces per arc.
inline constexpr double kBulgeArcPieceRadians = 0.02181661564992912;
inline constexpr int kMaxBulgeArcPieces = 2048;

// The path points of the polyline with every bulge arc expanded. Segments whose ends coincide
// within 1e-9 are skipped; a closed polyline does not repeat its first point at the end.
std::vector<Vec2> expandBulgePolyline(std::span<const PolylineVertex> vertices, bool closed);

// When the matrix is a similarity (uniform scale, rotation, optional mirror, translation), maps
// the vertices in place, flipping bulges under a mirror and scaling widths, and returns true.
// Otherwise returns false and leaves the vertices as they were.
bool transformPolylineVertices(std::vector<PolylineVertex>& vertices, const Matrix3& matrix);

}  // namespace kv
