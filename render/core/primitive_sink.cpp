// The stroke path, dots, batched polylines and even-odd regions shared by entity and leaf
// emission.
#include "render/core/primitive_sink.h"

#include "render/core/placed_pairs.h"

#include <array>

namespace kv::render {

// Folding an empty stack into null lets the drawing methods decide with a single pointer test
// whether clipping is needed at all.
const ClipStack* activeClipStack(const ClipStack* stack) {
  return stack != nullptr && !stack->entries.empty() ? stack : nullptr;
}

const ClippingPlaneStack* activePlaneStack(const ClippingPlaneStack* stack) {
  return stack != nullptr && !stack->planes.empty() ? stack : nullptr;
}

PrimitiveSink::PrimitiveSink(IRenderBackend& backend, const PrimitiveStyle& style,
                             const AffineFunction2D& placement, const ClipStack* clipStack,
                             const ClippingPlaneStack* planeStack)
    : backend_(backend),
      style_(style),
      placement_(placement),
      clipStack_(activeClipStack(clipStack)),
      planeStack_(activePlaneStack(planeStack)) {}

// Takes a point that is already placed: the planes and the clip stack are both tested in mapped
// coordinates.
bool PrimitiveSink::isVisible(Vec2 mapped) const {
  if (planeStack_ != nullptr && !planeStack_->containsPoint(mapped)) return false;
  return clipStack_ == nullptr || clipStack_->containsPoint(mapped);
}

// A dot is kept or dropped whole by its centre, so one near a clip edge can reach past it by its
// radius.
void PrimitiveSink::dot(Vec2 point, double size) {
  const Vec2 mapped = placement_.apply(point);
  if (isVisible(mapped)) backend_.drawDot(mapped, size, style_);
}

// The figure is built in mapped coordinates, so its strokes go straight to mappedSegment; applying
// the placement again would move them twice.
void PrimitiveSink::mappedPointFigure(const PointDisplay& display, Vec2 mapped, double viewHeight) {
  const PointFigure figure = pointFigure(display, mapped, viewHeight);
  for (const std::vector<Vec2>& points : figure.strokes) {
    for (std::size_t i = 1; i < points.size(); ++i)
      mappedSegment(points[i - 1], points[i]);
  }
  if (figure.dot && isVisible(mapped)) backend_.drawDot(mapped, kPointDotRadius, style_);
}

// The planes leave at most one piece of a segment, so they trim its ends in place first. The clip
// stack can then split the rest into several intervals, each drawn as a line of its own.
void PrimitiveSink::mappedSegment(Vec2 a, Vec2 b) {
  if (planeStack_ != nullptr) {
    std::array<Vec2, 2> kept;
    if (!planeStack_->clipSegment(a, b, kept)) return;
    a = kept[0];
    b = kept[1];
  }
  if (clipStack_ == nullptr) {
    backend_.drawLine(a, b, style_);
    return;
  }
  // A member rather than a local, so its storage is reused from one segment to the next.
  intervals_.clear();
  clipStack_->visibleIntervals(a, b, intervals_);
  for (const ClipSegment& piece : intervals_)
    backend_.drawLine(piece[0], piece[1], style_);
}

void PrimitiveSink::strokeSegment(Vec2 a, Vec2 b, double distance, const StrokePattern& pattern) {
  if (pattern.dashes.empty()) {
    segment(a, b);
    return;
  }
  // Split in the source coordinates, so dash lengths scale with the placement.
  dashes_.clear();
  appendDashedSegment(dashes_, a, b, pattern.dashes, distance, pattern.scale);
  for (const DashPiece& piece : dashes_) {
    if (piece.isDot) {
      dot(piece.start, pattern.dotSize);
    } else {
      segment(piece.start, piece.end);
    }
  }
}

// The running distance carries the dash phase round corners, so a dash cut off by a vertex
// continues on the next segment. For a closed path (0,0), (3,0), (3,4) the segments start at
// distances 0 and 3, and the closing one at 7. With two points a closing segment would only
// retrace the first.
void PrimitiveSink::strokePolyline(std::span<const Vec2> points, bool closed,
                                   const StrokePattern& pattern) {
  double distance = 0.0;
  for (std::size_t i = 0; i + 1 < points.size(); ++i) {
    strokeSegment(points[i], points[i + 1], distance, pattern);
    distance += kv::distance(points[i], points[i + 1]);
  }
  if (closed && points.size() > 2) strokeSegment(points.back(), points.front(), distance, pattern);
}

// forEachPlacedPair draws the closing pair whenever it is told to, so the minimum of three points
// has to be enforced here.
void PrimitiveSink::batchedPolyline(std::span<const Vec2> points, bool closed, double minStep) {
  forEachPlacedPair(placement_, points, closed && points.size() >= 3, minStep,
                    [this](Vec2 a, Vec2 b) { mappedSegment(a, b); });
}

// Pieces are appended to out, which lets fillRegion gather several loops in one list. On a false
// return out is left as it was.
bool PrimitiveSink::clippedPieces(std::span<const Vec2> mapped,
                                  std::vector<std::vector<Vec2>>& out) const {
  std::vector<std::vector<Vec2>> pieces;
  if (clipStack_ != nullptr) {
    if (!clipStack_->clipPolygon(mapped, pieces)) return false;
  } else {
    pieces.emplace_back(mapped.begin(), mapped.end());
  }
  for (std::vector<Vec2>& piece : pieces) {
    if (planeStack_ != nullptr) {
      std::vector<Vec2> kept;
      planeStack_->clipPolygon(kept, piece);
      piece = std::move(kept);
    }
    // Fewer than three points enclose no area. Dropping them here also lets fillRegion take
    // front() of any ring without checking for an empty one.
    if (piece.size() >= 3) out.push_back(std::move(piece));
  }
  return true;
}

void PrimitiveSink::rasterImage(const std::shared_ptr<const CadRasterPreview>& preview,
                                std::span<const Vec2> corners) {
  if (!preview || corners.size() != 4) return;
  RasterCorners mapped;
  for (std::size_t i = 0; i < 4; ++i)
    mapped[i] = placement_.apply(corners[i]);
  std::vector<std::vector<Vec2>> pieces;
  clippedPieces(mapped, pieces);
  // The back end gets all four mapped corners along with each piece: the corners fix where the
  // image lies, the piece only limits what shows, so clipping does not shift or stretch the
  // picture.
  for (const std::vector<Vec2>& piece : pieces)
    backend_.drawRasterImage(preview, mapped, piece, style_);
}

void PrimitiveSink::fillRegion(std::span<const std::span<const Vec2>> loops) {
  std::vector<std::vector<Vec2>> rings;
  std::vector<Vec2> mapped;
  for (const std::span<const Vec2> loop : loops) {
    mapped.resize(loop.size());
    AffineFunction2D::transformPoints(placement_, loop, mapped);
    clippedPieces(mapped, rings);
  }
  if (rings.empty()) return;
  if (rings.size() == 1) {
    backend_.fillPolygon(rings.front(), style_);
    return;
  }
  // One ring for every back end: each further ring hangs off the first point by a seam walked
  // there and back, which has no width and cancels out under the even-odd rule.
  const Vec2 anchor = rings.front().front();
  std::vector<Vec2> joined(rings.front());
  joined.push_back(anchor);
  for (std::size_t r = 1; r < rings.size(); ++r) {
    joined.insert(joined.end(), rings[r].begin(), rings[r].end());
    joined.push_back(rings[r].front());
    joined.push_back(anchor);
  }
  backend_.fillPolygon(joined, style_);
}

}  // namespace kv::render
