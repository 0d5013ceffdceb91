// Mapping, clipping and emitting the pieces of one entity or imported leaf: segments with their
// linetype, dots, batched polylines and filled regions.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/clip/clip_stack.h"
#include "core/clip/clipping_plane_stack.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/point_figure.h"
#include "core/geometry/vec2.h"
#include "render/core/render_backend.h"
#include "text/linetypes/dashed_segments.h"

namespace kv::render {

// The radius, in pixels, of the dot a point's figure makes: a back end fills the pixel it falls
// in.
inline constexpr double kPointDotRadius = 0.5;

// The dash pattern a stroke follows; an empty pattern draws continuously.
struct StrokePattern {
  std::span<const double> dashes;
  double scale = 1.0;
  // Size of the dot a zero-length dash becomes.
  double dotSize = 1.0;
};

// Lives for one entity or leaf. Points handed in are in the placement's source coordinates unless
// a name says "mapped". Either stack may be null for none.
class PrimitiveSink {
 public:
  PrimitiveSink(IRenderBackend& backend, const PrimitiveStyle& style,
                const AffineFunction2D& placement, const ClipStack* clipStack,
                const ClippingPlaneStack* planeStack);

  // On the kept side of every plane and inside the clip stack.
  bool isVisible(Vec2 mapped) const;
  void dot(Vec2 point, double size);
  // Clipped by the planes, split into the intervals the clip stack leaves; no linetype.
  void mappedSegment(Vec2 a, Vec2 b);
  void segment(Vec2 a, Vec2 b) { mappedSegment(placement_.apply(a), placement_.apply(b)); }
  // A segment with the pattern's phase at distance along the path.
  void strokeSegment(Vec2 a, Vec2 b, double distance, const StrokePattern& pattern);
  // Each segment with the running distance; the closing one only for more than two points.
  void strokePolyline(std::span<const Vec2> points, bool closed, const StrokePattern& pattern);
  // The figure the point display makes of a point at mapped, in a view viewHeight drawing units
  // high: its strokes as mapped segments, its dot a pixel across.
  void mappedPointFigure(const PointDisplay& display, Vec2 mapped, double viewHeight);
  // The segments of a continuous strokePolyline, mapped in batches, with runs of points within
  // minStep (mapped units) of each other joined as forEachPlacedPair joins them; closing for
  // three or more points.
  void batchedPolyline(std::span<const Vec2> points, bool closed, double minStep);
  // All clipped pieces of all loops as one even-odd region, so inner loops open holes.
  void fillRegion(std::span<const std::span<const Vec2>> loops);
  // A raster preview on the four image corners: each clipped piece of their quadrilateral is
  // drawn with it. Nothing without a preview or without exactly four corners.
  void rasterImage(const std::shared_ptr<const CadRasterPreview>& preview,
                   std::span<const Vec2> corners);
  // The mapped polygon clipped by the clip stack, then by the planes; pieces of 3+ points.
  // False when the clip stack cannot clip it.
  bool clippedPieces(std::span<const Vec2> mapped, std::vector<std::vector<Vec2>>& out) const;

  IRenderBackend& backend() { return backend_; }
  const PrimitiveStyle& style() const { return style_; }
  const AffineFunction2D& placement() const { return placement_; }
  const ClipStack* clipStack() const { return clipStack_; }
  const ClippingPlaneStack* planeStack() const { return planeStack_; }

 private:
  IRenderBackend& backend_;
  const PrimitiveStyle& style_;
  const AffineFunction2D& placement_;
  const ClipStack* clipStack_;
  const ClippingPlaneStack* planeStack_;
  std::vector<ClipSegment> intervals_;
  std::vector<DashPiece> dashes_;
};

// Stacks with no entries count as none.
const ClipStack* activeClipStack(const ClipStack* stack);
const ClippingPlaneStack* activePlaneStack(const ClippingPlaneStack* stack);

}  // namespace kv::render
