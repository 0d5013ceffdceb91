// The segments of a long point list as every back end draws them: placed in batches, with a run of
// points that falls within a fraction of a pixel joined into one segment.
#pragma once

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <span>

#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv::render {

// Points a batched polyline places at once.
inline constexpr std::size_t kPolylineBatchPoints = 128;
// Points closer than this on the target (pixels) are joined by one segment.
inline constexpr double kSubPixelStep = 0.5;

// Places the points in batches and hands each consecutive pair, then the closing pair, to draw.
// A point closer than minStep (placed units) to the last one drawn to is passed over: where a run
// of points falls within a fraction of a pixel, one segment shows what its pieces would, while
// the pieces would each blend their own sliver of coverage into the same pixels and leave next to
// nothing (a revision cloud of thousands of small arcs vanished so). The last point is always
// reached, so the figure keeps its ends. A minStep of 0 joins nothing.
template <typename Draw>
void forEachPlacedPair(const AffineFunction2D& placement, std::span<const Vec2> points,
                       bool closeFigure, double minStep, Draw&& draw) {
  std::array<Vec2, kPolylineBatchPoints> mapped;
  const double minStepSquared = minStep * minStep;
  Vec2 previous;
  Vec2 first;
  Vec2 last;
  bool lastDrawn = true;
  for (std::size_t start = 0; start < points.size(); start += kPolylineBatchPoints) {
    const std::size_t count = std::min(kPolylineBatchPoints, points.size() - start);
    AffineFunction2D::transformPoints(placement, points.subspan(start, count),
                                      std::span<Vec2>(mapped.data(), count));
    for (std::size_t i = 0; i < count; ++i) {
      last = mapped[i];
      if (start + i == 0) {
        first = previous = last;
        continue;
      }
      const Vec2 step = last - previous;
      lastDrawn = !(step.x * step.x + step.y * step.y < minStepSquared);
      if (!lastDrawn) continue;
      draw(previous, last);
      previous = last;
    }
  }
  if (!lastDrawn) draw(previous, last);
  if (closeFigure) draw(last, first);
}

// The step below which points join, in drawing units, for a target of pixelSize drawing units a
// pixel; 0 (nothing joins) for a size that is not positive and finite.
inline double subPixelStep(double pixelSize) {
  return pixelSize > 0.0 && std::isfinite(pixelSize) ? kSubPixelStep * pixelSize : 0.0;
}

}  // namespace kv::render
