// STRETCH of one stored entity: moving the points inside a window, rebuilding arcs, splines
// and bulged polylines, and keeping the CAD source in step.
#include "core/store/geometry_store.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string_view>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/curve_frame.h"
#include "core/cad_source/dimension_source.h"
#include "core/cad_source/spatial_source.h"
#include "core/cad_source/stretch_cad_source.h"
#include "core/command_geometry/command_shapes.h"
#include "core/curve/checked_u32.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/quantize.h"
#include "core/store/internal/record_access.h"

namespace kv {
namespace {

using internal::rangeInside;

// Stretches one entity by moving the points that a window test accepts, and reports the outcome as
// one of these codes. stretchEntity() prepares a rewritten CAD source, works out the new geometry
// on copies and writes to the store only after its checks, and only when apply is set. An entity
// caught as a whole goes to transformEntity() as a translation instead. For partial changes
// PointMover collects whether a point moved or failed, and finish() attaches the new source once
// the record is written.
constexpr int kNothing = 0;
// Also the answer of a dry run, where it means that the stretch would be carried out.
constexpr int kStretched = 1;
// The window catches the entity in a way its shape cannot follow, such as one end of an elliptical
// arc.
constexpr int kNotStretchable = 2;
constexpr int kRejected = 3;

// Consecutive polyline vertices closer than this would make a segment without direction.
constexpr double kMinVertexSpacing = 1e-9;
// Relative tolerance within which a curve frame is a circle.
constexpr double kCircularTolerance = 1e-8;

// Moves points that lie inside the window, on copies, and remembers whether any moved or a
// moved point could not be stored.
class PointMover {
 public:
  PointMover(const std::function<bool(Vec2)>& window, Vec2 displacement)
      : window_(window), displacement_(displacement) {}

  // A point outside the window stays as it is and sets no flag. The flags add up over all calls,
  // so one mover serves one entity.
  void move(Vec2& point) {
    if (!window_(point)) return;
    const Vec2 sum = point + displacement_;
    // A sum that is not finite or cannot be rounded to steps of 1e-6 leaves the point unchanged
    // and sets failed_, which callers must test before they store anything.
    if (!isFinite(sum) || !quantizeRoundHalfEven(sum.x, 1e-6) ||
        !quantizeRoundHalfEven(sum.y, 1e-6)) {
      failed_ = true;
      return;
    }
    point = internal::quantizePoint(sum);
    moved_ = true;
  }

  bool moved() const { return moved_; }
  bool failed() const { return failed_; }

 private:
  // Held by reference, so the window function has to outlive the mover.
  const std::function<bool(Vec2)>& window_;
  Vec2 displacement_;
  bool moved_ = false;
  bool failed_ = false;
};

// The axes must be equally long and perpendicular. Axes (5, 0) and (0, 5) pass; (5, 0) and (0, 3)
// differ by 2, far above the allowed 5e-8, and fail.
bool isCircularFrame(const CurveFrame& frame) {
  const double lx = length(frame.axisX);
  const double ly = length(frame.axisY);
  if (std::fabs(lx - ly) > kCircularTolerance * std::max(lx, ly)) return false;
  return std::fabs(dot(frame.axisX, frame.axisY)) <= kCircularTolerance * lx * ly;
}

bool hasEllipseField(const std::vector<SpatialSourceField>& fields) {
  for (const SpatialSourceField& field : fields) {
    if (field.name == "Kalvenor.Ellipse") return true;
  }
  return false;
}

const SpatialSourceField* centerField(const std::vector<SpatialSourceField>& fields) {
  for (const SpatialSourceField& field : fields) {
    // A Center field with other than three values is passed over and the search goes on.
    if (field.name == "Center" && field.values.size() == 3) return &field;
  }
  return nullptr;
}

// Consecutive vertices (and the closing pair of a closed polyline) stay apart.
bool verticesStayApart(const std::vector<PolylineVertex>& vertices, bool closed) {
  const std::size_t count = vertices.size();
  // Written as i + 1 < count because count - 1 would wrap around for an empty list.
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (!(distance(vertices[i].point, vertices[i + 1].point) > kMinVertexSpacing)) return false;
  }
  // With a single vertex the closing pair would be the vertex and itself, at distance 0, hence the
  // count test.
  if (closed && count > 1 &&
      !(distance(vertices[count - 1].point, vertices[0].point) > kMinVertexSpacing)) {
    return false;
  }
  return true;
}

}  // namespace

int GeometryStore::stretchEntity(std::uint64_t id, const std::function<bool(Vec2)>& window,
                                 Vec2 displacement, bool apply) {
  // Tested before the zero displacement, so an unknown id is rejected even when nothing would
  // move.
  if (!containsEntity(id) || !isFinite(displacement)) return kRejected;
  if (displacement.x == 0.0 && displacement.y == 0.0) return kNothing;
  const EntityKind kind = static_cast<EntityKind>(entityKind(id));
  // This shared pointer keeps the old source alive while setCadSource() replaces it in the store.
  const std::shared_ptr<const CadEntitySource> source = cadSource(id);
  std::shared_ptr<const CadEntitySource> newSource = source;
  // For these three kinds newSource stays equal to source, so finish() attaches nothing.
  if (source && source->kind != CadSourceKind::kRay && source->kind != CadSourceKind::kAcisRegion &&
      source->kind != CadSourceKind::kOleObject) {
    try {
      newSource = stretchCadSource(source.get(), window, displacement);
    } catch (const std::exception&) {
      return kRejected;
    }
  }

  // The prepared newSource is not used on this path. A dry run answers kStretched without trying
  // transformEntity(), so the real call can still be rejected.
  const auto moveWhole = [&]() {
    if (!apply) return kStretched;
    return transformEntity(id, Matrix3::translation(displacement)) ? kStretched : kRejected;
  };
  PointMover mover(window, displacement);
  // Attaches the new source (when it changed) and records the change; called only after every
  // check passed, so a refusal never leaves a half-stretched entity.
  const auto finish = [&]() {
    if (newSource != source) setCadSource(id, newSource);
    noteEntityChanged(id);
    markMutated();
    return kStretched;
  };
  // Moves a path's point range to the end of the shared arena, holding the new points.
  const auto replacePathPoints = [&](PathRecord& path, const std::vector<Vec2>& points) {
    // The length checks come before the first point is added, so a refused length leaves the arena
    // and the path as they were. The old points stay in the arena, unused, until purge() drops
    // them.
    const std::uint32_t offset = checkedU32(pointArena.size(), "STRETCH arena overflow");
    const std::uint32_t count = checkedU32(points.size(), "STRETCH sample overflow");
    if (count > kMaxArenaEntries - offset) throw std::length_error("STRETCH arena overflow");
    for (const Vec2 p : points)
      pointArena.push_back(internal::quantizePoint(p));
    path.pointOffset = offset;
    path.pointCount = count;
  };

  // at() finds the id because containsEntity() was true; the index is still checked against the
  // record list in the cases below.
  const std::uint32_t index = entityIndex.at(id).index;
  switch (kind) {
    case EntityKind::kLine: {
      if (index >= lines.size()) return kRejected;
      LineRecord line = lines[index];
      // A ray's b is a direction, so its base alone decides, and the ray moves as a whole or not
      // at all.
      if (line.isRay) return window(line.a) ? moveWhole() : kNothing;
      // Each end is tested by itself. For a line from (0, 0) to (10, 0), a window over x > 5 and a
      // displacement of (0, 5), only b moves, to (10, 5).
      mover.move(line.a);
      mover.move(line.b);
      if (mover.failed()) return kRejected;
      if (!mover.moved()) return kNothing;
      if (!apply) return kStretched;
      lines[index] = line;
      return finish();
    }
    case EntityKind::kText: {
      if (index >= texts.size()) return kRejected;
      return window(texts[index].position) ? moveWhole() : kNothing;
    }
    case EntityKind::kPoint: {
      if (index >= pointRecords.size()) return kRejected;
      PointRecord point = pointRecords[index];
      mover.move(point.position);
      if (mover.failed()) return kRejected;
      if (!mover.moved()) return kNothing;
      if (!apply) return kStretched;
      pointRecords[index] = point;
      return finish();
    }
    case EntityKind::kDimension: {
      if (index >= dimensions.size()) return kRejected;
      DimensionRecord dimension = dimensions[index];
      mover.move(dimension.p1);
      mover.move(dimension.p2);
      mover.move(dimension.p3);
      if (dimension.hasSourcePoints) {
        mover.move(dimension.sourcePoints[3]);
        // Type 2 moves source points 0 to 2 as well; other types move just point 3. All go through
        // the same mover, so one moved point is enough to count as a stretch.
        if (dimension.dimensionType == 2) {
          for (int i = 0; i < 3; ++i)
            mover.move(dimension.sourcePoints[i]);
        }
      }
      if (mover.failed()) return kRejected;
      if (!mover.moved()) return kNothing;
      // The rewritten source governs the record once attached: try it on a copy first.
      if (newSource && newSource != source) {
        try {
          DimensionRecord trial = dimension;
          applyDimensionSource(trial, *newSource);
        } catch (const std::exception&) {
          return kRejected;
        }
      }
      if (!apply) return kStretched;
      // Written before finish(), because attaching a source there applies it to the stored record,
      // and a later assignment would overwrite that result.
      dimensions[index] = std::move(dimension);
      return finish();
    }
    case EntityKind::kPolyline:
    case EntityKind::kCurve: {
      if (index >= paths.size()) return kRejected;
      const PathRecord& stored = paths[index];
      if (!rangeInside(stored.pointOffset, stored.pointCount, pointArena.size())) return kRejected;
      std::optional<CurveFrame> frame;
      try {
        frame = readCurveFrame(source.get());
      } catch (const std::exception&) {
        return kRejected;
      }
      if (frame) {
        // A full curve has no ends to pull, so its centre decides.
        if (frame->isFullCurve) return window(frame->center) ? moveWhole() : kNothing;
        // A point of the curve is centre + axisX * cos + axisY * sin. With centre (0, 0), axes (5,
        // 0) and (0, 5), start 0 and a sweep of a quarter turn, s is (5, 0) and e is (0, 5).
        const Vec2 s = frame->center + frame->axisX * std::cos(frame->start) +
                       frame->axisY * std::sin(frame->start);
        const double endAngle = frame->start + frame->sweep;
        const Vec2 e =
            frame->center + frame->axisX * std::cos(endAngle) + frame->axisY * std::sin(endAngle);
        const bool startInside = window(s);
        const bool endInside = window(e);
        if (startInside && endInside) return moveWhole();
        // An arc that only passes through the window with its middle is left alone.
        if (!startInside && !endInside) return kNothing;
        if (!isCircularFrame(*frame)) return kNotStretchable;
        Vec2 movedStart = s;
        Vec2 movedEnd = e;
        mover.move(movedStart);
        mover.move(movedEnd);
        if (mover.failed()) return kRejected;
        if (!(distance(movedEnd, movedStart) > 1e-12)) return kRejected;
        // The arc keeps its included angle; centre and radius follow the moved end.
        double sweep = frame->sweep;
        // A negative cross product means axisY lies clockwise from axisX, so the sweep runs the
        // other way in the drawing and its sign is turned.
        if (frame->axisX.x * frame->axisY.y - frame->axisX.y * frame->axisY.x < 0.0) sweep = -sweep;
        const double t = std::tan(sweep / 4.0);
        // The next line divides by t, which goes to 0 with the sweep.
        if (!(std::fabs(t) >= 1e-12)) return kRejected;
        // k places the centre off the chord's midpoint, at right angles to the chord. A quarter
        // turn gives t = 0.4142 and k = 0.5: with the start at (5, 0) and the end moved from (0,
        // 5) to (0, 10), the centre is (-2.5, 2.5) and the radius about 7.91. A half turn gives k
        // = 0, the midpoint itself, and a larger sweep a negative k, the other side.
        const double k = (1.0 - t * t) / (4.0 * t);
        const Vec2 center{(movedStart.x + movedEnd.x) / 2.0 - k * (movedEnd.y - movedStart.y),
                          (movedStart.y + movedEnd.y) / 2.0 + k * (movedEnd.x - movedStart.x)};
        const double radius = distance(movedStart, center);
        const double q = std::atan2(movedStart.y - center.y, movedStart.x - center.x);
        // The point at half the sweep tells arcThroughThreePoints() which of the two arcs between
        // the ends is meant.
        const Vec2 middle{center.x + radius * std::cos(q + sweep / 2.0),
                          center.y + radius * std::sin(q + sweep / 2.0)};
        const std::optional<std::vector<Vec2>> samples =
            arcThroughThreePoints(movedStart, middle, movedEnd);
        if (!samples) return kRejected;
        try {
          // Replaces the source prepared at the start: the metadata is built from the original
          // source and the new circle, so the source and the samples describe the same arc.
          newSource = attachCircularCurveMetadata(
              source.get(), CircularCurveParams{center, {radius, 0.0}, {0.0, radius}, q, sweep, 0});
        } catch (const std::exception&) {
          return kRejected;
        }
        if (!apply) return kStretched;
        replacePathPoints(paths[index], *samples);
        return finish();
      }
      if (stored.spline) {
        if (source && source->kind == CadSourceKind::kSpatialMetadata) {
          std::vector<SpatialSourceField> fields;
          try {
            fields = decodeCadSourceFields(source.get());
          } catch (const std::exception&) {
            return kRejected;
          }
          if (hasEllipseField(fields)) {
            const SpatialSourceField* center = centerField(fields);
            if (!center) return kNothing;
            // The centre is stored in the source's own coordinates and has to go through the
            // placement before the window can test it.
            const Vec2 placed = source->placement.apply({center->values[0], center->values[1]});
            return window(placed) ? moveWhole() : kNothing;
          }
        }
        NurbsCurveData spline = *stored.spline;
        // The control points are tested, not the drawn curve, so a window over the curve that
        // holds no control point changes nothing.
        for (Vec2& p : spline.controlPoints)
          mover.move(p);
        if (mover.failed() || !spline.isValid()) return kRejected;
        if (!mover.moved()) return kNothing;
        std::vector<Vec2> samples;
        try {
          samples = tessellateNurbs(spline);
        } catch (const std::exception&) {
          return kRejected;
        }
        if (samples.empty()) return kRejected;
        if (!apply) return kStretched;
        replacePathPoints(paths[index], samples);
        // The samples and the control points are replaced together, since both describe the same
        // curve.
        paths[index].spline = std::move(spline);
        return finish();
      }
      if (stored.vertices.empty()) {
        std::vector<Vec2> points = copyPathPoints(id);
        // A curve with neither frame, spline nor vertices is known by its samples alone, so there
        // is nothing to rebuild it from; it moves whole or not at all.
        if (stored.kind == EntityKind::kCurve) {
          for (const Vec2 p : points) {
            if (!window(p)) return kNotStretchable;
          }
          return moveWhole();
        }
        for (Vec2& p : points)
          mover.move(p);
        if (mover.failed()) return kRejected;
        if (!mover.moved()) return kNothing;
        if (!apply) return kStretched;
        // The number of points is unchanged, so they are written over the old range and the arena
        // does not grow.
        std::copy(points.begin(), points.end(), pointArena.begin() + stored.pointOffset);
        return finish();
      }
      std::vector<PolylineVertex> vertices = stored.vertices;
      for (PolylineVertex& v : vertices)
        mover.move(v.point);
      if (mover.failed()) return kRejected;
      if (!mover.moved()) return kNothing;
      if (!verticesStayApart(vertices, stored.closed != 0)) return kRejected;
      // The segments are expanded again from the moved vertices. The number of samples may differ
      // from before, so the result gets a new range instead of overwriting the old one.
      const std::vector<Vec2> points = expandBulgePolyline(vertices, stored.closed != 0);
      if (points.empty()) return kRejected;
      if (!apply) return kStretched;
      replacePathPoints(paths[index], points);
      paths[index].vertices = std::move(vertices);
      return finish();
    }
    case EntityKind::kSurface: {
      if (index >= surfaces.size()) return kRejected;
      const SurfaceRecord& surface = surfaces[index];
      std::vector<std::vector<Vec2>> loops = surfaceLoops(id);
      // No readable loops must not count as all inside, which the loop below would otherwise leave
      // standing.
      bool allInside = !loops.empty();
      for (const std::vector<Vec2>& loop : loops) {
        for (const Vec2 p : loop)
          allInside = allInside && window(p);
      }
      if (allInside) return moveWhole();
      const std::uint8_t material = surface.material.kind;
      // Surfaces of these two material kinds can have single points moved; for the others a partly
      // covered surface is refused.
      if (material != 5 && material != 9) return kNotStretchable;
      for (std::vector<Vec2>& loop : loops) {
        for (Vec2& p : loop)
          mover.move(p);
      }
      if (mover.failed()) return kRejected;
      if (!mover.moved()) return kNothing;
      if (!apply) return kStretched;
      // surfaceLoops() returned the loops in order and with their full point counts, so loop l
      // fits exactly into the range it was read from.
      for (std::size_t l = 0; l < loops.size(); ++l) {
        const SurfaceLoopRef& ref = loopArena[surface.loopOffset + l];
        std::copy(loops[l].begin(), loops[l].end(), pointArena.begin() + ref.pointOffset);
      }
      return finish();
    }
    default:
      return kNotStretchable;
  }
}

}  // namespace kv
