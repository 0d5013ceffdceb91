// Point lists of the packed entity records, each in whichever of four forms takes the fewest
// bytes:
// - each point as the bits in which it differs from the point before;
// - stepped, for points that follow a smooth curve at even steps (the samples of a circle, an
//   arc or an ellipse, the corners of a regular polygon): each point after the third as its
//   distance in doubles from p[i] = k (p[i-1] - p[i-2]) + p[i-3], which holds exactly for even
//   steps along any circle, ellipse or line for one factor k that the list stores; worked out
//   with one subtraction and one fused multiply-add per coordinate, which every conforming
//   machine rounds alike, and only for lists of zeros and normal numbers, which a machine that
//   flushes subnormal numbers takes alike too;
// - on the grid, when every coordinate is a whole number of grid steps (kvbinGridSteps): the
//   numbers of steps, each as its difference from the point before;
// - on the grid and stepped: the same prediction in whole steps, k as a multiple of 2^-30, in
//   integer arithmetic.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/geometry/vec2.h"

namespace kv {

class PackedReader;
class PackedWriter;

// Lists shorter than this are not worth their factor's bytes.
inline constexpr std::size_t kPackedSteppedMinPoints = 6;

// The point that the three before it predict under the factor k, per coordinate.
double packedStepPrediction(double k, double third, double second, double last);

// Writes a count (four times the points, plus the form), the factor of a stepped form, then the
// points. The list's reals start on a control byte of their own, so n points take n bytes at
// least.
class PackedPointsWriter {
 public:
  void write(PackedWriter& out, std::span<const Vec2> points);

 private:
  std::vector<std::int64_t> steps_;  // x and y of each point in grid steps
};

// A few points of a known number (a line's ends, a dimension's points, a text's position),
// each against the one before: in grid steps when all lie on the grid and that is shorter, else
// as reals; returns whether in grid steps. They pair with the reals around them.
bool writePackedPlaces(PackedWriter& out, std::span<const Vec2> points);
void readPackedPlaces(PackedReader& in, bool onGrid, std::span<Vec2> points);

struct PackedPointsHead {
  std::uint64_t count = 0;
  std::uint8_t form = 0;
};

PackedPointsHead readPackedPointsHead(PackedReader& in);
// The head's points, after the caller has checked its count; the count is checked against the
// bytes left before anything is allocated.
void readPackedPoints(PackedReader& in, const PackedPointsHead& head, std::vector<Vec2>& points);

}  // namespace kv
