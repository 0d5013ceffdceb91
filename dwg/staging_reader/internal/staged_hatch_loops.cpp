// Joins the pieces of staged HATCH loops into point loops, sampling spline edges the way the DXF
// import samples them and interpolating fit-point edges with the program's one fit-point rule.
#include "dwg/staging_reader/internal/staged_hatch_loops.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "core/curve/fit_point_spline.h"
#include "dwg/staging_reader/internal/staging_cursor.h"
#include "dxf/rational_bspline.h"

namespace kv::staging_internal {
namespace {

// No hatch boundary holds more points than this, read or sampled.
constexpr std::uint64_t kMaxLoopPoints = 5000000;
constexpr std::uint32_t kMaxEdgeControlPoints = 200000;
constexpr std::uint32_t kMaxEdgeKnots = 200257;

enum PieceKind : std::uint8_t { kPointRun = 0, kControlNet = 1, kFitPoints = 2 };

constexpr const char* kUnusableSplineEdge = "hatch boundary with an unusable spline edge";

struct Piece {
  PieceKind kind = kPointRun;
  std::vector<Vec2> points;  // the run, the control points or the fit points
  std::int32_t degree = 3;
  std::vector<double> weights;
  std::vector<double> knots;
  std::optional<Vec2> start;
  std::optional<Vec2> end;
};

// Two points closer than rounding apart are one: a sampled edge's computed end meets the next
// edge's exact start.
bool samePoint(Vec2 a, Vec2 b) {
  const double tolerance = 1e-12 * (1.0 + std::max(std::fabs(a.x), std::fabs(a.y)));
  return std::fabs(a.x - b.x) <= tolerance && std::fabs(a.y - b.y) <= tolerance;
}

void appendDistinct(std::vector<Vec2>& loop, Vec2 point) {
  if (loop.empty() || !samePoint(loop.back(), point)) loop.push_back(point);
}

void takeWork(std::uint64_t& workLeft, std::uint64_t work) {
  if (work > workLeft) {
    fail("DWG staging HATCH spline edges ask for more than " + std::to_string(kMaxSplineEdgeWork) +
         " evaluations");
  }
  workLeft -= work;
}

std::vector<double> readValues(StagingCursor& c, std::uint32_t count) {
  c.requireItems(count, sizeof(double));
  std::vector<double> values(count);
  for (double& v : values)
    v = c.checkedF64();
  return values;
}

Piece readPiece(StagingCursor& c, std::uint64_t& points, std::uint64_t& workLeft) {
  Piece piece;
  const std::uint8_t kind = c.u8();
  const auto count = [&](std::uint32_t limit) {
    const std::uint32_t n = c.u32();
    points += n;
    if (n > limit || points > kMaxLoopPoints)
      fail("DWG staging HATCH boundary has too many points");
    return n;
  };
  switch (kind) {
    case kPointRun:
      piece.points = c.points(count(kMaxLoopPoints));
      break;
    case kControlNet: {
      piece.kind = kControlNet;
      piece.degree = c.i32();
      piece.points = c.points(count(kMaxEdgeControlPoints));
      const std::uint8_t rational = c.u8();
      if (rational > 1) fail();
      if (rational == 1)
        piece.weights = readValues(c, static_cast<std::uint32_t>(piece.points.size()));
      const std::uint32_t knots = c.u32();
      if (knots > kMaxEdgeKnots) fail();
      piece.knots = readValues(c, knots);
      takeWork(workLeft, splineEdgeWork(piece.points.size(), piece.degree));
      break;
    }
    case kFitPoints: {
      piece.kind = kFitPoints;
      piece.points = c.points(count(kMaxEdgeControlPoints));
      const std::uint8_t tangents = c.u8();
      if (tangents > (kFitStartTangent | kFitEndTangent)) fail();
      if ((tangents & kFitStartTangent) != 0) piece.start = c.point();
      if ((tangents & kFitEndTangent) != 0) piece.end = c.point();
      // The curve through them has a control point for each and one for each tangent.
      takeWork(workLeft, splineEdgeWork(piece.points.size() + 2, 3));
      break;
    }
    default:
      fail("DWG staging HATCH boundary has an unknown piece");
  }
  return piece;
}

// The samples of a spline edge, empty when it gives no curve.
std::vector<Vec2> splineEdgeSamples(const Piece& piece) {
  if (piece.kind == kControlNet)
    return sampleSplineEdge(piece.points, piece.weights, piece.knots, piece.degree);
  const std::optional<NurbsCurveData> curve =
      interpolateFitPoints(piece.points, piece.start, piece.end);
  if (!curve) return {};
  return sampleSplineEdge(curve->controlPoints, curve->weights, curve->knots,
                          static_cast<std::int32_t>(curve->degree));
}

// The loop of the pieces, or why there is none.
std::string joinLoop(const std::vector<Piece>& pieces, std::uint64_t& sampled,
                     std::vector<Vec2>& loop) {
  for (const Piece& piece : pieces) {
    const std::vector<Vec2> samples =
        piece.kind == kPointRun ? std::vector<Vec2>{} : splineEdgeSamples(piece);
    if (piece.kind != kPointRun && samples.empty()) return kUnusableSplineEdge;
    const std::vector<Vec2>& points = piece.kind == kPointRun ? piece.points : samples;
    sampled += points.size();
    if (sampled > kMaxLoopPoints) {
      return "HATCH boundary of more than " + std::to_string(kMaxLoopPoints) +
             " points once its spline edges are sampled";
    }
    for (const Vec2& p : points) {
      if (!std::isfinite(p.x) || !std::isfinite(p.y) || std::fabs(p.x) > kMaxMagnitude ||
          std::fabs(p.y) > kMaxMagnitude)
        return kUnusableSplineEdge;
      appendDistinct(loop, p);
    }
  }
  if (loop.size() > 1 && samePoint(loop.front(), loop.back())) loop.pop_back();
  if (loop.size() < 3) return "hatch boundary loop with too few points";
  return {};
}

}  // namespace

std::string readHatchLoops(StagingCursor& c, std::uint64_t& workLeft,
                           std::vector<std::vector<Vec2>>& loops) {
  const std::uint32_t loopCount = c.u32();
  if (loopCount > kMaxLoopPoints) fail();
  c.requireItems(loopCount, 4);
  std::vector<std::vector<Piece>> read(loopCount);
  std::uint64_t points = 0;
  std::uint64_t pieceCount = 0;
  for (std::vector<Piece>& pieces : read) {
    const std::uint32_t n = c.u32();
    pieceCount += n;
    if (pieceCount > kMaxLoopPoints) fail("DWG staging HATCH boundary has too many pieces");
    c.requireItems(n, 5);
    pieces.reserve(n);
    for (std::uint32_t i = 0; i < n; ++i)
      pieces.push_back(readPiece(c, points, workLeft));
  }
  // Everything is read before anything is judged, so that an omitted hatch leaves the cursor
  // at the next record.
  loops.assign(loopCount, {});
  std::uint64_t sampled = 0;
  for (std::size_t i = 0; i < read.size(); ++i) {
    std::string omission = joinLoop(read[i], sampled, loops[i]);
    if (!omission.empty()) return omission;
  }
  if (loops.empty()) return "hatch without boundary";
  return {};
}

}  // namespace kv::staging_internal
