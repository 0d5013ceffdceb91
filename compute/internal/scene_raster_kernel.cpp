// The scene mirror's cull, raster and draw-arguments kernels.
#include "compute/internal/scene_raster_kernel.h"

#include <array>
#include <atomic>
#include <cmath>
#include <limits>

#include "compute/gpu_scene_records.h"
#include "compute/internal/kernel_words.h"

namespace kv::compute {
namespace {

// Turns scene seeds into a line list of coloured vertices in normalised device coordinates. The
// cull functions test seed boxes against the view and append the instances that meet it to a
// shared list; raster groups read that list, place and clip each instance's geometry, and append
// vertex pairs to the raster buffer; the last function turns the vertex counter into draw
// arguments. Threads share the two counters, which they advance by atomic adds, so raster work
// needs the cull finished and the draw arguments need the raster work finished. Positions are held
// relative to the view centre.
struct Float2 {
  float x = 0.0f;
  float y = 0.0f;
};

Float2 operator+(Float2 a, Float2 b) {
  return {a.x + b.x, a.y + b.y};
}
Float2 operator-(Float2 a, Float2 b) {
  return {a.x - b.x, a.y - b.y};
}
Float2 operator*(Float2 a, float s) {
  return {a.x * s, a.y * s};
}
float cross(Float2 a, Float2 b) {
  return a.x * b.y - a.y * b.x;
}

// Signed cell difference of two packed topologies.
Float2 cellDelta(std::uint32_t a0, std::uint32_t a1, std::uint32_t b0, std::uint32_t b1) {
  // The cells are subtracted before the change to float, because f32 holds whole numbers exactly
  // only up to 2^24: cells 100000001 and 100000000 give 1 here, which converting first would lose.
  const std::uint64_t a = topologyFromWords(a0, a1);
  const std::uint64_t b = topologyFromWords(b0, b1);
  return {static_cast<float>(static_cast<std::int32_t>(topologyCellX(a) - topologyCellX(b))),
          static_cast<float>(static_cast<std::int32_t>(topologyCellY(a) - topologyCellY(b)))};
}

// Used both as a distance from a region's edge and as a fraction along a segment.
constexpr float kClipEpsilon = 1e-5f;
constexpr float kParallelDenominator = 1e-12f;
constexpr float kPointCrossDips = 8.0f;
constexpr float kArcChordPixels = 6.0f;
constexpr float kMaxLodScreenError = 0.25f;

// Vertices a group of raster threads gathers before it appends them to the raster buffer.
constexpr std::uint32_t kStagedVertices = 256;

// The raster buffer as a group of threads writes it: reservations that fit the group's staging
// array are gathered there and appended with one atomic add, as a wave of a device does, instead
// of one add each on a contended word; larger ones go straight to the buffer. A reservation, or a
// gathered batch, that does not fit whole in the buffer is dropped whole.
class RasterSink {
 public:
  struct Slot {
    RasterVertex* staged = nullptr;
    std::uint32_t base = 0;
  };

  RasterSink(const SceneRasterBindings& b, std::uint32_t capacity) : b_(b), capacity_(capacity) {}

  // A staged reservation returns true before the buffer's capacity is checked; that happens in
  // flush(). The slot points into the staging array, so the caller must write all its vertices
  // before reserving again, since the next call may flush and reuse the space.
  bool reserve(std::uint32_t count, Slot& slot) {
    if (b_.rasterCounter.empty()) return false;
    if (count <= kStagedVertices) {
      // With 200 vertices gathered, a request for 100 exceeds the 56 left, so the 200 are appended
      // first and the request starts at 0. used_ never passes kStagedVertices, so the subtraction
      // cannot wrap.
      if (count > kStagedVertices - used_) flush();
      slot.staged = staged_.data() + used_;
      used_ += count;
      return true;
    }
    slot.staged = nullptr;
    return take(count, slot.base);
  }

  void write(const Slot& slot, std::uint32_t k, const RasterVertex& v) {
    if (slot.staged) {
      slot.staged[k] = v;
    } else {
      storeRecord(b_.rasterVertices, std::uint64_t{slot.base} + k, v);
    }
  }

  // Copies the whole gathered batch, or drops it when take() refuses. The staging array is empty
  // afterwards in both cases.
  void flush() {
    std::uint32_t base = 0;
    if (used_ != 0 && take(used_, base)) {
      for (std::uint32_t k = 0; k < used_; ++k)
        storeRecord(b_.rasterVertices, std::uint64_t{base} + k, staged_[k]);
    }
    used_ = 0;
  }

 private:
  bool take(std::uint32_t count, std::uint32_t& base) {
    // Relaxed order is enough because the add only has to hand out ranges that do not overlap; it
    // publishes no vertex data.
    base = std::atomic_ref<std::uint32_t>(b_.rasterCounter[0])
               .fetch_add(count, std::memory_order_relaxed);
    // Compared by subtraction because base + count could wrap. With capacity 1000 and base 998, a
    // count of 4 exceeds the 2 left and is refused, yet the counter stays at 1002, so readers of
    // the counter must clamp it.
    return base < capacity_ && count <= capacity_ - base;
  }

  const SceneRasterBindings& b_;
  std::uint32_t capacity_;
  std::uint32_t used_ = 0;
  std::array<RasterVertex, kStagedVertices> staged_;
};

// Everything one raster thread reads besides its bindings.
class RasterThread {
 public:
  // Keeps references to the bindings and the sink, so both must outlive the thread. The prototype
  // is not loaded yet; run() does that once the cheap rejections have passed.
  RasterThread(const SceneRasterBindings& b, RasterSink& sink, std::uint32_t instance)
      : b_(b), sink_(sink) {
    const auto& c = b.constants;
    centre0_ = loadWord(c, kRcCentreWord0);
    centre1_ = loadWord(c, kRcCentreWord1);
    centreResidual_ = {loadFloat(c, kRcCentreResidualX), loadFloat(c, kRcCentreResidualY)};
    step_ = {loadFloat(c, kRcStepX), loadFloat(c, kRcStepY)};
    zoom_ = loadFloat(c, kRcZoom);
    dpi_ = {loadFloat(c, kRcDpiX), loadFloat(c, kRcDpiY)};
    ndcPerDip_ = {loadFloat(c, kRcNdcPerDipX), loadFloat(c, kRcNdcPerDipY)};
    bias_ = {loadFloat(c, kRcNdcBiasX), loadFloat(c, kRcNdcBiasY)};
    capacity_ = loadWord(c, kRcCapacity);
    seed_ = loadRecord<SceneSeed>(b.seeds, instance);
    // Paint records are four words apart, and the first word is the paint order.
    order_ = loadWord(b.paintRecords, std::uint64_t{instance} * 4);
    clip_ = loadRecord<ClipMeta>(b.instanceClips, instance);
    // placeScene() reads the centre and step members, so they have to be loaded before this.
    origin_ = placeScene(seed_.originTopology[0], seed_.originTopology[1],
                         {seed_.originResidual[0], seed_.originResidual[1]});
    dx_ = {seed_.dx[0], seed_.dx[1]};
    dy_ = {seed_.dy[0], seed_.dy[1]};
  }

  void run() {
    const std::uint32_t prototypeIndex = seed_.prototypeIndex;
    // This also bounds the reads of the prototype state below, which take two words per prototype:
    // colour, then flags.
    if (prototypeIndex >= loadWord(b_.constants, kRcStateCount)) return;
    const std::uint32_t colourWord =
        loadWord(b_.prototypeStates, std::uint64_t{prototypeIndex} * 2);
    const std::uint32_t flags = loadWord(b_.prototypeStates, std::uint64_t{prototypeIndex} * 2 + 1);
    if ((flags & 1u) == 0) return;
    colour_ = colourWord & 0xFFFFFFu;
    // While editing is on, prototypes with flag bit 1 are dimmed unless their seed belongs to the
    // edited group. A group key of zero in both words matches every seed, so nothing is dimmed.
    if ((flags & 2u) != 0 && (loadWord(b_.constants, kRcEditFlags) & 1u) != 0) {
      const std::uint32_t low = loadWord(b_.constants, kRcEditGroupLow);
      const std::uint32_t high = loadWord(b_.constants, kRcEditGroupHigh);
      const bool matchesAll = low == 0 && high == 0;
      if (!matchesAll && (seed_.groupKey[0] != low || seed_.groupKey[1] != high)) {
        // Integer arithmetic that keeps three tenths of each channel, rounded down: 200 becomes 60
        // and 255 becomes 76.
        const std::uint32_t r = ((colour_ >> 16) & 0xFFu) * 3 / 10;
        const std::uint32_t g = ((colour_ >> 8) & 0xFFu) * 3 / 10;
        const std::uint32_t bl = (colour_ & 0xFFu) * 3 / 10;
        colour_ = (r << 16) | (g << 8) | bl;
      }
    }
    // A clip flag without regions counts as unclipped, which lets paths take the faster route in
    // drawPath().
    clipped_ = (clip_.flags & 1u) != 0 && clip_.regionCount > 0;
    // An instance with too many regions is left out whole rather than drawn with part of its clip.
    if (clipped_ && clip_.regionCount > kMaxClipRegionsPerInstance) return;
    prototype_ = loadRecord<PrototypeMeta>(b_.prototypes, prototypeIndex);
    switch (prototype_.kind) {
      case 0:
        drawPoint();
        return;
      case 1:
        drawPath();
        return;
      case 2:
        drawArc();
        return;
      default:
        return;
    }
  }

 private:
  // A scene-grid position relative to the view centre.
  Float2 placeScene(std::uint32_t word0, std::uint32_t word1, Float2 residual) const {
    // Cells and residuals are subtracted separately, so nearby positions keep their fine part
    // however far both lie from the grid's origin.
    const Float2 cells = cellDelta(word0, word1, centre0_, centre1_);
    return Float2{cells.x * step_.x, cells.y * step_.y} + (residual - centreResidual_);
  }

  // A prototype-grid position relative to the prototype's centre.
  Float2 local(std::uint32_t word0, std::uint32_t word1, Float2 residual) const {
    // Needs prototype_, so it may only be called after run() has loaded it.
    const Float2 cells =
        cellDelta(word0, word1, prototype_.topoReference[0], prototype_.topoReference[1]);
    return Float2{cells.x * prototype_.topoStepX, cells.y * prototype_.topoStepY} +
           (residual -
            Float2{prototype_.topoReferenceResidualX, prototype_.topoReferenceResidualY});
  }

  // dx_ and dy_ are the images of the local axes. With origin (10, 20), dx (1, 0) and dy (0, 2),
  // the local point (2, 3) lands at (12, 26).
  Float2 place(Float2 l) const { return origin_ + dx_ * l.x + dy_ * l.y; }

  Float2 vertex(std::uint64_t index) const {
    const SceneVertex v = loadRecord<SceneVertex>(b_.sceneVertices, index);
    return place(local(v.topology[0], v.topology[1], {v.residualX, v.residualY}));
  }

  // Drawing y points up as device y does, so both axes keep their sign; the bias alone carries
  // the canvas's downward pixel rows.
  Float2 project(Float2 q) const {
    // The bias is added after zooming, so a point at the view centre maps to the bias at any zoom.
    return {q.x * ndcPerDip_.x * zoom_ + bias_.x, q.y * ndcPerDip_.y * zoom_ + bias_.y};
  }

  // Reserves count vertices; false when they do not all fit.
  bool reserve(std::uint32_t count, RasterSink::Slot& slot) const {
    return sink_.reserve(count, slot);
  }

  void write(const RasterSink::Slot& slot, std::uint32_t k, Float2 ndc) const {
    RasterVertex v;
    v.x = ndc.x;
    v.y = ndc.y;
    v.colour = colour_;
    v.paintOrder = order_;
    sink_.write(slot, k, v);
  }

  void emitProjected(Float2 a, Float2 b) const {
    RasterSink::Slot slot;
    if (!reserve(2, slot)) return;
    write(slot, 0, a);
    write(slot, 1, b);
  }

  void emit(Float2 a, Float2 b) const { emitProjected(project(a), project(b)); }

  ClipRegion region(std::uint32_t r) const {
    return loadRecord<ClipRegion>(b_.clipRegions, std::uint64_t{clip_.regionOffset} + r);
  }

  Float2 clipVertex(std::uint64_t index) const {
    const TopologyPoint p = loadRecord<TopologyPoint>(b_.clipVertices, index);
    return placeScene(p.word0, p.word1, {p.residualX, p.residualY});
  }

  // Callers skip a region that fails this, so it neither hides nor admits anything. The lower
  // bound also keeps the modulo by vertexCount away from zero.
  static bool activeRegion(const ClipRegion& r) {
    return (r.flags & 1u) != 0 && r.vertexCount >= 3 && r.vertexCount <= kMaxClipRegionVertices;
  }

  // Even-odd test with a ray towards greater x, preceded by a distance test that counts points on
  // or very near an edge as inside.
  bool insideRegion(const ClipRegion& r, Float2 p) const {
    bool inside = false;
    for (std::uint32_t k = 0; k < r.vertexCount; ++k) {
      const Float2 a = clipVertex(std::uint64_t{r.vertexOffset} + k);
      const Float2 b = clipVertex(std::uint64_t{r.vertexOffset} + (k + 1) % r.vertexCount);
      const Float2 e = b - a;
      const float lengthSquared = e.x * e.x + e.y * e.y;
      // Parameter of the point on the edge nearest to p, held to the edge's ends. An edge of no
      // length uses its first vertex and so avoids dividing by zero.
      const float t =
          lengthSquared > 0.0f
              ? std::fmin(1.0f,
                          std::fmax(0.0f, ((p.x - a.x) * e.x + (p.y - a.y) * e.y) / lengthSquared))
              : 0.0f;
      const Float2 foot = a + e * t;
      const Float2 away = p - foot;
      if (std::sqrt(away.x * away.x + away.y * away.y) <= kClipEpsilon) return true;
      // The strict comparison on both ends counts a shared vertex once and skips horizontal edges,
      // so b.y - a.y is never zero in the division. In the square (0,0) to (4,4), the point (2,1)
      // passes only the edge at x = 4, one toggle, hence inside.
      if ((a.y > p.y) != (b.y > p.y) && p.x < (b.x - a.x) * (p.y - a.y) / (b.y - a.y) + a.x)
        inside = !inside;
    }
    return inside;
  }

  // The active regions are intersected: p must be inside each plain one and outside each one with
  // flag bit 1. With no active region every point passes.
  bool insideClip(Float2 p) const {
    for (std::uint32_t r = 0; r < clip_.regionCount; ++r) {
      const ClipRegion reg = region(r);
      if (!activeRegion(reg)) continue;
      const bool inside = insideRegion(reg, p);
      const bool inverted = (reg.flags & 2u) != 0;
      if (inside == inverted) return false;
    }
    return true;
  }

  // The nearest crossing of a-b with an active region's edge beyond from; 2 when none.
  float nextCrossing(Float2 a, Float2 d, float from) const {
    float nearest = 2.0f;
    for (std::uint32_t r = 0; r < clip_.regionCount; ++r) {
      const ClipRegion reg = region(r);
      if (!activeRegion(reg)) continue;
      for (std::uint32_t k = 0; k < reg.vertexCount; ++k) {
        const Float2 q0 = clipVertex(std::uint64_t{reg.vertexOffset} + k);
        const Float2 q1 = clipVertex(std::uint64_t{reg.vertexOffset} + (k + 1) % reg.vertexCount);
        const Float2 e = q1 - q0;
        const float denominator = cross(d, e);
        // Parallel edges and edges of no length have no single crossing; dividing by their
        // denominator would give infinities or NaN.
        if (std::fabs(denominator) <= kParallelDenominator) continue;
        const float t = cross(q0 - a, e) / denominator;
        const float u = cross(q0 - a, d) / denominator;
        if (t < 0.0f || t > 1.0f || u < 0.0f || u > 1.0f) continue;
        // The crossing must lie clearly beyond from, or the caller would find the one it stands on
        // again and make no progress. Edges that meet at one corner also yield a single crossing
        // this way.
        if (t > from + kClipEpsilon && t < nearest) nearest = t;
      }
    }
    return nearest;
  }

  void emitPieceIfInside(Float2 a, Float2 d, float t0, float t1) const {
    // No crossing lies between t0 and t1, so the midpoint speaks for the whole piece and stays
    // clear of the ends, which lie on edges.
    if (insideClip(a + d * ((t0 + t1) * 0.5f))) emit(a + d * t0, a + d * t1);
  }

  // Walks the segment from crossing to crossing. Crossings at 0.4 and 0.6 give the pieces 0 to
  // 0.4, 0.4 to 0.6 and 0.6 to 1, and each is kept or dropped on its own.
  void emitClipped(Float2 a, Float2 b) const {
    if (!clipped_) {
      emit(a, b);
      return;
    }
    const Float2 d = b - a;
    float cursor = 0.0f;
    for (std::uint32_t piece = 0; piece < kMaxClipPiecesPerSegment; ++piece) {
      const float t = nextCrossing(a, d, cursor);
      // Catches both the value 2 for no crossing and a crossing at the very end, which would leave
      // a sliver.
      if (t >= 1.0f - kClipEpsilon) {
        emitPieceIfInside(a, d, cursor, 1.0f);
        return;
      }
      emitPieceIfInside(a, d, cursor, t);
      cursor = t;
    }
    // Reached when the piece limit is used up: the remainder is judged by its midpoint as one
    // piece, which bounds the work per segment.
    emitPieceIfInside(a, d, cursor, 1.0f);
  }

  // The cross is sized after projection and without zoom, so its arms stay 4 dips long at any
  // scale. Clipping looks at the point alone and keeps or drops the cross whole.
  void drawPoint() const {
    const Float2 p = vertex(prototype_.vertexOffset);
    if (clipped_ && !insideClip(p)) return;
    const Float2 centre = project(p);
    const float hx = kPointCrossDips * 0.5f * ndcPerDip_.x;
    const float hy = kPointCrossDips * 0.5f * ndcPerDip_.y;
    emitProjected({centre.x - hx, centre.y}, {centre.x + hx, centre.y});
    emitProjected({centre.x, centre.y - hy}, {centre.x, centre.y + hy});
  }

  void drawPath() const {
    std::uint32_t first = prototype_.vertexOffset;
    std::uint32_t count = prototype_.vertexCount;
    if (count < 2) return;
    const float error = prototype_.lodMaxLocalError;
    // A level of detail is a subset of the path's vertices, never longer than it.
    if (prototype_.lodCount >= 2 && prototype_.lodCount <= count && error > 0.0f &&
        prototype_.lodOffset <= std::numeric_limits<std::uint32_t>::max() - prototype_.lodCount) {
      // Upper bound of the error along each screen axis after the instance's transform. With error
      // 0.01, unit axes, zoom 10 and dpi 2 it is 0.2, within the limit of 0.25, so the coarser
      // level is used.
      const float screenError =
          std::fmax(error * (std::fabs(dx_.x) + std::fabs(dy_.x)) * zoom_ * dpi_.x,
                    error * (std::fabs(dx_.y) + std::fabs(dy_.y)) * zoom_ * dpi_.y);
      if (screenError <= kMaxLodScreenError) {
        first = prototype_.lodOffset;
        count = prototype_.lodCount;
      }
    }
    // Decided after the level of detail, as count may have changed. Closing a path of two vertices
    // would only draw its one segment again.
    const bool closed = (prototype_.geometryFlags & 1u) != 0 && count > 2;
    if (clipped_) {
      // Each segment reserves for itself here, because the number of pieces left by clipping is
      // not known beforehand.
      for (std::uint32_t k = 0; k + 1 < count; ++k)
        emitClipped(vertex(std::uint64_t{first} + k), vertex(std::uint64_t{first} + k + 1));
      if (closed) emitClipped(vertex(std::uint64_t{first} + count - 1), vertex(first));
      return;
    }
    const std::uint64_t segments = std::uint64_t{count} - 1 + (closed ? 1 : 0);
    // Rejects a path that could never fit before it advances the shared counter, and keeps
    // segments * 2 within 32 bits for the cast below.
    if (segments > capacity_ / 2) return;
    RasterSink::Slot slot;
    // One reservation for the whole path, so it is drawn complete or not at all. A closed path of
    // 5 vertices has 5 segments and takes 10 raster vertices.
    if (!reserve(static_cast<std::uint32_t>(segments * 2), slot)) return;
    std::uint32_t written = 0;
    // Each vertex is placed and projected once and then carried over, although inner vertices are
    // written twice, as a line list needs.
    Float2 previous = project(vertex(first));
    const Float2 start = previous;
    for (std::uint32_t k = 1; k < count; ++k) {
      const Float2 next = project(vertex(std::uint64_t{first} + k));
      write(slot, written++, previous);
      write(slot, written++, next);
      previous = next;
    }
    if (closed) {
      write(slot, written++, previous);
      write(slot, written, start);
    }
  }

  void drawArc() const {
    // The arc is built in prototype space and its points are placed afterwards, so a skewed or
    // unevenly scaled instance turns the circle into the right ellipse.
    const Float2 centre = local(prototype_.centerTopology[0], prototype_.centerTopology[1],
                                {prototype_.centerResidualX, prototype_.centerResidualY});
    const float radius = prototype_.radius;
    const float start = prototype_.startRad;
    const float sweep = prototype_.endRad - prototype_.startRad;
    const float axes =
        std::sqrt(dx_.x * dx_.x + dx_.y * dx_.y) + std::sqrt(dy_.x * dy_.x + dy_.y * dy_.y);
    // Arc length on screen, using the mean length of the two axes, divided by the wanted chord
    // length. Radius 10, half a turn, unit axes and zoom 20 give 628.3 / 6 = 104.7, rounded up to
    // 105 chords.
    const float length = std::fabs(sweep) * radius * axes * 0.5f * zoom_ / kArcChordPixels;
    // The lower bound keeps tiny arcs round and the upper one limits the work; a NaN length gives
    // 8.
    const std::uint32_t steps = static_cast<std::uint32_t>(clampedRound(std::ceil(length), 8, 512));
    const auto at = [&](std::uint32_t k) {
      // Computed from k rather than by adding up steps, so rounding errors do not build up along
      // the arc.
      const float angle = start + sweep * static_cast<float>(k) / static_cast<float>(steps);
      return place(centre + Float2{std::cos(angle), std::sin(angle)} * radius);
    };
    Float2 previous = at(0);
    for (std::uint32_t k = 0; k < steps; ++k) {
      const Float2 next = at(k + 1);
      emitClipped(previous, next);
      previous = next;
    }
  }

  const SceneRasterBindings& b_;
  RasterSink& sink_;
  std::uint32_t centre0_ = 0;
  std::uint32_t centre1_ = 0;
  Float2 centreResidual_;
  Float2 step_;
  float zoom_ = 0.0f;
  Float2 dpi_;
  Float2 ndcPerDip_;
  Float2 bias_;
  std::uint32_t capacity_ = 0;
  SceneSeed seed_;
  std::uint32_t order_ = 0;
  ClipMeta clip_;
  Float2 origin_;
  Float2 dx_;
  Float2 dy_;
  std::uint32_t colour_ = 0;
  bool clipped_ = false;
  PrototypeMeta prototype_;
};

}  // namespace

namespace {

// Whether seed i's box meets the view box, with the seed's instance.
bool seedVisible(std::uint32_t i, std::span<const std::uint32_t> constants,
                 std::span<const std::uint32_t> metadata, std::uint32_t& instance) {
  // The cull constants have a layout of their own, read by plain word index; word 4 is the number
  // of seeds. Threads past it, which fill up the last group, find nothing.
  if (i >= loadWord(constants, 4)) return false;
  const SceneMeta meta = loadRecord<SceneMeta>(metadata, i);
  const std::uint32_t c0 = loadWord(constants, 0);
  const std::uint32_t c1 = loadWord(constants, 1);
  const Float2 centreResidual{loadFloat(constants, 2), loadFloat(constants, 3)};
  const Float2 step{loadFloat(constants, 5), loadFloat(constants, 6)};
  const float pad = loadFloat(constants, 9);
  // Half the view's size on each axis, widened by the pad so that boxes just outside are still
  // kept.
  const Float2 extent{loadFloat(constants, 7) + pad, loadFloat(constants, 8) + pad};
  const auto relative = [&](const TopologyPoint& p) {
    const Float2 cells = cellDelta(p.word0, p.word1, c0, c1);
    return Float2{cells.x * step.x, cells.y * step.y} +
           (Float2{p.residualX, p.residualY} - centreResidual);
  };
  const Float2 lo = relative(meta.lo);
  const Float2 hi = relative(meta.hi);
  // Boxes that only touch the view count as visible. A NaN bound fails each comparison it takes
  // part in, so it cannot reject a seed by itself.
  if (hi.x < -extent.x || extent.x < lo.x || hi.y < -extent.y || extent.y < lo.y) return false;
  instance = meta.instanceIndex;
  return true;
}

constexpr std::uint32_t kCullBatch = 64;

}  // namespace

// Appends at most one instance with an add of its own. The order of the list depends on how
// threads interleave; the paint order travels with each vertex instead.
void runCullThread(std::uint32_t i, std::span<const std::uint32_t> constants,
                   std::span<const std::uint32_t> metadata, std::span<std::uint32_t> visible,
                   std::uint32_t& visibleCount) {
  std::uint32_t instance = 0;
  if (!seedVisible(i, constants, metadata, instance)) return;
  const std::uint32_t slot =
      std::atomic_ref<std::uint32_t>(visibleCount).fetch_add(1, std::memory_order_relaxed);
  // The counter goes on past the end of the list while the store is dropped, so the count may
  // exceed what is stored.
  storeWord(visible, slot, instance);
}

// Appends the same instances as runCullThread() would for these threads, but in batches, to spare
// the contended counter: 150 visible seeds cost three adds, of 64, 64 and 22.
void runCullGroup(std::uint32_t first, std::uint32_t threads,
                  std::span<const std::uint32_t> constants, std::span<const std::uint32_t> metadata,
                  std::span<std::uint32_t> visible, std::uint32_t& visibleCount) {
  std::array<std::uint32_t, kCullBatch> found{};
  std::uint32_t count = 0;
  const auto append = [&] {
    if (count == 0) return;
    const std::uint32_t base =
        std::atomic_ref<std::uint32_t>(visibleCount).fetch_add(count, std::memory_order_relaxed);
    for (std::uint32_t k = 0; k < count; ++k)
      storeWord(visible, std::uint64_t{base} + k, found[k]);
    count = 0;
  };
  for (std::uint32_t t = 0; t < threads; ++t) {
    // The candidate is written straight to the next free place and only kept when count advances.
    // append() empties a full batch at once, so found[count] stays in range.
    if (!seedVisible(first + t, constants, metadata, found[count])) continue;
    if (++count == kCullBatch) append();
  }
  // Sends the last, partly filled batch.
  append();
}

void runRasterGroup(std::uint32_t first, std::uint32_t threads,
                    const SceneRasterBindings& bindings) {
  const std::uint32_t seeds = loadWord(bindings.constants, kRcInstanceCount);
  // Clamped so that a count beyond the number of seeds cannot lead past the instances. The counter
  // is read without an atomic, so no cull thread may still be running.
  const std::uint32_t visible = std::min(loadWord(bindings.visibleCounter, 0), seeds);
  RasterSink sink(bindings, loadWord(bindings.constants, kRcCapacity));
  for (std::uint32_t t = 0; t < threads; ++t) {
    const std::uint32_t i = first + t;
    // Indices rise within the group, so the rest are past the end too.
    if (i >= visible) break;
    const std::uint32_t instance = loadWord(bindings.visible, i);
    if (instance < seeds) RasterThread(bindings, sink, instance).run();
  }
  // Vertices still staged reach the buffer only here; without this the group's last batch would be
  // lost.
  sink.flush();
}

void runDrawArgumentsThread(std::span<const std::uint32_t> rasterCounter,
                            std::span<const std::uint32_t> constants,
                            std::span<std::uint32_t> drawArguments) {
  // The counter also includes reservations that were dropped for lack of room, so it is held to
  // the limit in the first constant: a counter of 1002 with a limit of 1000 draws 1000 vertices.
  storeWord(drawArguments, 0, std::min(loadWord(rasterCounter, 0), loadWord(constants, 0)));
  storeWord(drawArguments, 1, 1);
  storeWord(drawArguments, 2, 0);
  storeWord(drawArguments, 3, 0);
}

}  // namespace kv::compute
