// Samples the centre line, offsets each piece by half its width, mitres joins and fills gaps.
#include "core/polygon/stroke_outline.h"

#include <algorithm>
#include <cmath>

#include "core/curve/bulge_polyline.h"

namespace kv {

namespace {

// Pieces shorter than this have no direction and get a zero normal.
constexpr double kMinPieceLength = 1e-15;
// Offsets of both ends within this (squared) make a piece a zero-width line.
constexpr double kZeroWidthSquared = 1e-24;
// Corner gaps narrower than this need no fill triangle.
constexpr double kGapTolerance = 1e-10;
// Mitres sharper than this cosine would spike far beyond the corner; the gap fill covers them.
constexpr double kMinMitreCosine = 0.25;

// widthIn is the width of the piece arriving at this point and widthOut that of the piece leaving
// it; they differ where the width jumps at a vertex.
struct Sample {
  Vec2 point;
  double widthIn = 0.0;
  double widthOut = 0.0;
};

// a and b are the start corners, c and d the end corners; a and c lie on the left of the direction
// of travel, b and d on the right.
struct SegmentQuad {
  Vec2 a, b, c, d;
};

std::vector<Sample> sampleCentreLine(std::span<const PolylineVertex> vertices, bool closed) {
  const std::size_t n = vertices.size();
  std::vector<Sample> samples;
  samples.push_back({vertices[0].point, closed ? vertices[n - 1].endWidth : vertices[0].startWidth,
                     vertices[0].startWidth});
  const std::size_t last = closed ? n : n - 1;
  for (std::size_t i = 1; i <= last; ++i) {
    const PolylineVertex& from = vertices[i - 1];
    const PolylineVertex& to = vertices[i % n];
    const bool closing = i == n;
    const Vec2 p0 = from.point;
    const Vec2 p1 = to.point;
    if (nearlyEqual(p0, p1)) continue;
    const double b = from.bulge;
    int steps = 1;
    Vec2 centre;
    double radius = 0.0;
    double startAngle = 0.0;
    double sweep = 0.0;
    if (std::fabs(b) > kStraightBulge) {
      // The centre lies f chord lengths to the left of the chord's midpoint. For b = 1 from (0,0)
      // to (2,0), f is 0, the centre (1,0), the radius 1 and the sweep pi, so the arc runs through
      // (1,-1).
      const double f = (1.0 - b * b) / (4.0 * b);
      centre = {(p0.x + p1.x) / 2.0 - f * (p1.y - p0.y), (p0.y + p1.y) / 2.0 + f * (p1.x - p0.x)};
      radius = distance(centre, p0);
      startAngle = std::atan2(p0.y - centre.y, p0.x - centre.x);
      sweep = 4.0 * std::atan(b);
      const double wanted = std::ceil(std::fabs(sweep) / kBulgeArcPieceRadians);
      steps = static_cast<int>(std::clamp(wanted, 1.0, static_cast<double>(kMaxBulgeArcPieces)));
    }
    for (int j = 1; j <= steps; ++j) {
      const double fraction = static_cast<double>(j) / steps;
      const double w = from.startWidth + (from.endWidth - from.startWidth) * fraction;
      // The last step uses p1 itself instead of the cosine and sine form, so rounding cannot move
      // the vertex.
      if (j == steps) {
        // The start point is already the first sample, so the closing segment only hands over its
        // arriving width.
        if (closing) {
          samples.front().widthIn = w;
          break;
        }
        samples.push_back({p1, w, to.startWidth});
        break;
      }
      const double angle = startAngle + sweep * fraction;
      samples.push_back(
          {{centre.x + radius * std::cos(angle), centre.y + radius * std::sin(angle)}, w, w});
    }
  }
  // When the last vertex repeats the first, the closing segment was skipped; the duplicate sample
  // is merged and its arriving width kept.
  if (closed && samples.size() >= 2 && nearlyEqual(samples.back().point, samples.front().point)) {
    samples.front().widthIn = samples.back().widthIn;
    samples.pop_back();
  }
  return samples;
}

bool widthIsContinuous(const Sample& s) {
  // The tolerance is relative above width 1 and a flat 1e-9 below it; widths near 2000 may differ
  // by 2e-6.
  const double scale = std::max({1.0, s.widthIn, s.widthOut});
  return std::fabs(s.widthIn - s.widthOut) <= scale * 1e-9;
}

}  // namespace

StrokeOutline buildPolylineStrokeOutline(std::span<const PolylineVertex> vertices, bool closed) {
  StrokeOutline outline;
  if (vertices.size() < 2) return outline;
  const std::vector<Sample> samples = sampleCentreLine(vertices, closed);
  const std::size_t ns = samples.size();
  if (ns < 2) return outline;

  const std::size_t pieceCount = closed ? ns : ns - 1;
  std::vector<SegmentQuad> pieces(pieceCount);
  for (std::size_t k = 0; k < pieceCount; ++k) {
    const Sample& s0 = samples[k];
    const Sample& s1 = samples[(k + 1) % ns];
    const Vec2 delta = s1.point - s0.point;
    const double len = length(delta);
    const Vec2 nrm = len <= kMinPieceLength ? Vec2{0.0, 0.0} : Vec2{-delta.y / len, delta.x / len};
    const double h0 = std::max(s0.widthOut, 0.0) / 2.0;
    const double h1 = std::max(s1.widthIn, 0.0) / 2.0;
    pieces[k] = {s0.point + nrm * h0, s0.point - nrm * h0, s1.point + nrm * h1,
                 s1.point - nrm * h1};
  }

  // Joins sit at samples that end one piece and start another.
  const std::size_t firstJoin = closed ? 0 : 1;
  const std::size_t endJoin = closed ? ns : ns - 1;
  auto previousQuad = [&](std::size_t s) -> SegmentQuad& {
    // Adding pieceCount before subtracting keeps the unsigned index from wrapping; join 0 of a
    // closed line gets the last piece.
    return pieces[(s + pieceCount - 1) % pieceCount];
  };
  for (std::size_t s = firstJoin; s < endJoin; ++s) {
    const Sample& sample = samples[s];
    if (!widthIsContinuous(sample)) continue;
    SegmentQuad& prev = previousQuad(s);
    SegmentQuad& next = pieces[s];
    const Vec2 u = normalized(prev.c - sample.point);
    const Vec2 v = normalized(next.a - sample.point);
    if (lengthSquared(u) < 0.5 || lengthSquared(v) < 0.5) continue;
    const Vec2 bisector = normalized(u + v);
    const double cosine = dot(bisector, v);
    if (cosine < kMinMitreCosine) continue;
    // Dividing by the cosine of half the turn keeps the outer edges parallel to the centre line:
    // at a right-angle turn with width 2 the corner sits 1 / 0.707 = 1.414 away. The cosine limit
    // of 0.25 caps this at four half-widths.
    const Vec2 m = bisector * (sample.widthOut * 0.5 / cosine);
    prev.c = next.a = sample.point + m;
    prev.d = next.b = sample.point - m;
  }

  for (std::size_t k = 0; k < pieceCount; ++k) {
    const SegmentQuad& piece = pieces[k];
    // Both ends must be collapsed; a piece tapering to zero at one end remains a quad.
    if (lengthSquared(piece.a - piece.b) <= kZeroWidthSquared &&
        lengthSquared(piece.c - piece.d) <= kZeroWidthSquared) {
      outline.lines.push_back({samples[k].point, samples[(k + 1) % ns].point});
      continue;
    }
    // The order a, c, d, b walks round the piece; a, b, c, d would cross itself.
    outline.quads.push_back({piece.a, piece.c, piece.d, piece.b});
  }

  // This pass must follow the mitres: a mitred join has equal corners and so leaves no gap here.
  // Both sides are tested because the open wedge lies on the left or the right depending on the
  // turn.
  for (std::size_t s = firstJoin; s < endJoin; ++s) {
    const Sample& sample = samples[s];
    if (!(sample.widthIn > 0.0 || sample.widthOut > 0.0)) continue;
    const SegmentQuad& prev = previousQuad(s);
    const SegmentQuad& next = pieces[s];
    const Vec2 p = sample.point;
    if (length(prev.c - next.a) > kGapTolerance) outline.quads.push_back({p, prev.c, next.a, p});
    if (length(prev.d - next.b) > kGapTolerance) outline.quads.push_back({p, prev.d, next.b, p});
  }
  return outline;
}

bool polylineHasWidth(std::span<const PolylineVertex> vertices) {
  return std::any_of(vertices.begin(), vertices.end(), [](const PolylineVertex& v) {
    return v.startWidth > 0.0 || v.endWidth > 0.0;
  });
}

}  // namespace kv
