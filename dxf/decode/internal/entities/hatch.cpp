// HATCH boundary paths, pattern definition lines and their placement.
#include "dxf/decode/internal/entities/hatch.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <span>
#include <string_view>
#include <utility>

#include "core/curve/fit_point_spline.h"
#include "core/geometry/affine_function.h"
#include "core/geometry/angles.h"
#include "core/hatch/hatch_segments.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/decoded_dxf_entity.h"
#include "dxf/dxf_geometry.h"
#include "dxf/dxf_group.h"
#include "dxf/dxf_numbers.h"
#include "dxf/rational_bspline.h"

namespace kv {
namespace {

constexpr double kDegreesToRadians = std::numbers::pi / 180.0;
// Arc and elliptic edges are flattened in steps of 2.5 degrees of sweep.
constexpr double kEdgeArcStep = std::numbers::pi / 72.0;
constexpr std::uint64_t kMinArcEdgeSegments = 8;
constexpr std::uint64_t kMaxArcEdgeSegments = 512;
constexpr std::uint64_t kMinEllipseEdgeSegments = 12;
constexpr std::uint64_t kMaxEllipseEdgeSegments = 720;
// Points closer than this are one point when loops are closed and edges joined.
constexpr double kSamePoint = 1e-9;

using Groups = std::span<const DxfGroup>;

// Any malformed path fails the whole boundary; the boundary decoder catches this once.
struct BoundaryFailure {};

[[noreturn]] void failBoundary() {
  throw BoundaryFailure{};
}

double finiteOrFail(double value) {
  if (!std::isfinite(value)) failBoundary();
  return value;
}

double number(std::string_view text, double fallback) {
  return parseDoubleOr(text, fallback);
}

// A length or coordinate in millimetres; not finite before or after scaling fails the boundary.
double scaled(std::string_view text, double unitScale) {
  return finiteOrFail(finiteOrFail(number(text, 0.0)) * unitScale);
}

bool samePoint(Vec2 a, Vec2 b) {
  return distance(a, b) <= kSamePoint;
}

// A loop never repeats its first point at its end.
void dropClosingRepeats(std::vector<Vec2>& loop) {
  while (loop.size() >= 2 && samePoint(loop.back(), loop.front()))
    loop.pop_back();
}

// The groups of one edge: after its type group, up to the next 72, 75, 78 or 92.
struct EdgeWindow {
  const Groups& groups;
  std::size_t begin;
  std::size_t end;

  std::string_view first(std::int32_t code, std::string_view missing = "0") const {
    for (std::size_t i = begin; i < end; ++i) {
      if (groups[i].code == code) return groups[i].value;
    }
    return missing;
  }
};

// The sweep reduced into (0, 2 pi] counter-clockwise or [-2 pi, 0) clockwise in one step, where
// adding 2 pi in a loop would never end for huge values.
double reducedSweep(double start, double end, bool counterClockwise) {
  double sweep = finiteOrFail(end - start);
  if (counterClockwise && !(sweep > 0.0)) {
    sweep = std::fmod(sweep, kTwoPi);
    if (!(sweep > 0.0)) sweep += kTwoPi;
  } else if (!counterClockwise && !(sweep < 0.0)) {
    sweep = std::fmod(sweep, kTwoPi);
    if (!(sweep < 0.0)) sweep -= kTwoPi;
  }
  return sweep;
}

std::uint64_t segmentCount(double sweep, std::uint64_t minimum, std::uint64_t maximum) {
  const double steps = std::ceil(std::fabs(sweep) / kEdgeArcStep);
  if (steps >= static_cast<double>(maximum)) return maximum;
  return std::max(static_cast<std::uint64_t>(steps), minimum);
}

struct EdgeAngles {
  double start = 0.0;
  double sweep = 0.0;
  std::uint64_t segments = 0;
};

EdgeAngles edgeAngles(const EdgeWindow& window, std::uint64_t minimum, std::uint64_t maximum) {
  const bool counterClockwise = parseIntOr(window.first(73, "1"), 1) != 0;
  // A clockwise edge keeps its angles as they are measured clockwise, that is negated.
  const double sense = counterClockwise ? 1.0 : -1.0;
  const double start = finiteOrFail(sense * number(window.first(50), 0.0) * kDegreesToRadians);
  const double end = finiteOrFail(sense * number(window.first(51), 0.0) * kDegreesToRadians);
  const double sweep = reducedSweep(start, end, counterClockwise);
  return {start, sweep, segmentCount(sweep, minimum, maximum)};
}

std::vector<Vec2> lineEdge(const EdgeWindow& window, double unitScale) {
  return {{scaled(window.first(10), unitScale), scaled(window.first(20), unitScale)},
          {scaled(window.first(11), unitScale), scaled(window.first(21), unitScale)}};
}

std::vector<Vec2> circularArcEdge(const EdgeWindow& window, double unitScale) {
  const Vec2 centre{scaled(window.first(10), unitScale), scaled(window.first(20), unitScale)};
  const double radius = scaled(window.first(40), unitScale);
  if (!(radius > 0.0)) failBoundary();
  const EdgeAngles angles = edgeAngles(window, kMinArcEdgeSegments, kMaxArcEdgeSegments);
  std::vector<Vec2> points;
  points.reserve(angles.segments + 1);
  for (std::uint64_t k = 0; k <= angles.segments; ++k) {
    const double a =
        angles.start + static_cast<double>(k) * angles.sweep / static_cast<double>(angles.segments);
    points.push_back({centre.x + radius * std::cos(a), centre.y + radius * std::sin(a)});
  }
  return points;
}

std::vector<Vec2> ellipticArcEdge(const EdgeWindow& window, double unitScale) {
  const Vec2 centre{scaled(window.first(10), unitScale), scaled(window.first(20), unitScale)};
  const Vec2 major{scaled(window.first(11), unitScale), scaled(window.first(21), unitScale)};
  const double ratio = finiteOrFail(number(window.first(40), 1.0));
  if (!(length(major) > 1e-15) || !(ratio > 0.0)) failBoundary();
  const Vec2 minor{-major.y * ratio, major.x * ratio};
  const EdgeAngles angles = edgeAngles(window, kMinEllipseEdgeSegments, kMaxEllipseEdgeSegments);
  std::vector<Vec2> points;
  points.reserve(angles.segments + 1);
  for (std::uint64_t k = 0; k <= angles.segments; ++k) {
    const double a =
        angles.start + static_cast<double>(k) * angles.sweep / static_cast<double>(angles.segments);
    const double c = std::cos(a);
    const double s = std::sin(a);
    points.push_back({centre.x + major.x * c + minor.x * s, centre.y + major.y * c + minor.y * s});
  }
  return points;
}

// A spline edge given by its fit points alone (and its end tangents, when written) is the curve
// the one fit-point rule puts through them.
std::vector<Vec2> fitPointSplineEdge(const std::vector<Vec2>& fit, const EdgeWindow& window) {
  const auto tangent = [&](std::int32_t xCode) -> std::optional<Vec2> {
    const std::string_view missing = "";
    const std::string_view x = window.first(xCode, missing);
    const std::string_view y = window.first(xCode + 10, missing);
    if (x.empty() && y.empty()) return std::nullopt;
    return Vec2{finiteOrFail(number(x, 0.0)), finiteOrFail(number(y, 0.0))};
  };
  const std::optional<NurbsCurveData> curve = interpolateFitPoints(fit, tangent(12), tangent(13));
  if (!curve) failBoundary();
  std::vector<Vec2> points = sampleSplineEdge(curve->controlPoints, curve->weights, curve->knots,
                                              static_cast<std::int32_t>(curve->degree));
  if (points.empty()) failBoundary();
  return points;
}

std::vector<Vec2> splineEdge(const EdgeWindow& window, double unitScale) {
  const std::int32_t degree = parseIntOr(window.first(94, "3"), 3);
  if (degree > kMaxSplineEdgeDegree) failBoundary();
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> knots;
  std::vector<double> weights;
  std::vector<double> fitXs;
  std::vector<double> fitYs;
  for (std::size_t i = window.begin; i < window.end; ++i) {
    const DxfGroup& group = window.groups[i];
    switch (group.code) {
      case 10:
        xs.push_back(scaled(group.value, unitScale));
        break;
      case 20:
        ys.push_back(scaled(group.value, unitScale));
        break;
      case 11:
        fitXs.push_back(scaled(group.value, unitScale));
        break;
      case 21:
        fitYs.push_back(scaled(group.value, unitScale));
        break;
      case 40:
        knots.push_back(finiteOrFail(number(group.value, 0.0)));
        break;
      case 42:
        weights.push_back(finiteOrFail(number(group.value, 1.0)));
        break;
      default:
        break;
    }
  }
  const std::size_t count = std::min(xs.size(), ys.size());
  const auto p = static_cast<std::size_t>(degree);
  if (count < p + 1) {
    const std::size_t fitCount = std::min(fitXs.size(), fitYs.size());
    if (fitCount < 2) failBoundary();
    std::vector<Vec2> fit(fitCount);
    for (std::size_t i = 0; i < fitCount; ++i)
      fit[i] = {fitXs[i], fitYs[i]};
    return fitPointSplineEdge(fit, window);
  }
  std::vector<Vec2> control(count);
  for (std::size_t i = 0; i < count; ++i)
    control[i] = {xs[i], ys[i]};
  std::vector<Vec2> points =
      sampleSplineEdge(control, std::move(weights), std::move(knots), degree);
  if (points.empty()) failBoundary();
  return points;
}

std::vector<Vec2> edgePoints(std::int32_t type, const EdgeWindow& window, double unitScale) {
  switch (type) {
    case 1:
      return lineEdge(window, unitScale);
    case 2:
      return circularArcEdge(window, unitScale);
    case 3:
      return ellipticArcEdge(window, unitScale);
    case 4:
      return splineEdge(window, unitScale);
    default:
      failBoundary();
  }
}

// Turns an edge given backwards round, and does not double the corner it shares with the loop.
void joinEdge(std::vector<Vec2>& loop, std::vector<Vec2> edge) {
  if (!loop.empty() && !edge.empty()) {
    const Vec2 last = loop.back();
    if (distance(last, edge.back()) + 1e-10 < distance(last, edge.front()))
      std::reverse(edge.begin(), edge.end());
    if (samePoint(last, edge.front())) edge.erase(edge.begin());
  }
  loop.insert(loop.end(), edge.begin(), edge.end());
}

bool endsEdgeWindow(std::int32_t code) {
  return code == 72 || code == 75 || code == 78 || code == 92;
}

// The edge path whose 92 is at index open; returns the index where the record scan goes on.
std::size_t decodeEdgePath(const Groups& groups, std::size_t open, double unitScale,
                           std::vector<std::vector<Vec2>>& loops) {
  std::size_t at = open + 1;
  while (at < groups.size() && groups[at].code != 92 && groups[at].code != 93)
    ++at;
  if (at >= groups.size() || groups[at].code != 93) failBoundary();
  const std::int32_t edgeCount = std::max(parseIntOr(groups[at].value, 0), 0);
  if (edgeCount == 0) failBoundary();
  ++at;
  std::vector<Vec2> loop;
  // Every edge takes at least its own type group, so the record bounds this loop.
  for (std::int32_t edge = 0; edge < edgeCount; ++edge) {
    while (at < groups.size() && groups[at].code != 72) {
      if (groups[at].code == 92) failBoundary();
      ++at;
    }
    if (at >= groups.size()) failBoundary();
    const std::int32_t type = parseIntOr(groups[at].value, 0);
    std::size_t end = at + 1;
    while (end < groups.size() && !endsEdgeWindow(groups[end].code))
      ++end;
    joinEdge(loop, edgePoints(type, EdgeWindow{groups, at + 1, end}, unitScale));
    at = end;
  }
  dropClosingRepeats(loop);
  if (loop.size() < 3) failBoundary();
  loops.push_back(std::move(loop));
  return at;
}

struct PathVertex {
  Vec2 point;
  double bulge = 0.0;
};

// The polyline path whose 92 is at index open; returns the index where the record scan goes on.
std::size_t decodePolylinePath(const Groups& groups, std::size_t open, double unitScale,
                               std::vector<std::vector<Vec2>>& loops) {
  std::vector<PathVertex> vertices;
  bool closed = true;
  std::size_t expected = 0;
  std::size_t at = open + 1;
  while (at < groups.size() && groups[at].code != 92) {
    const DxfGroup& group = groups[at];
    ++at;
    if (group.code == 10 && at < groups.size() && groups[at].code == 20) {
      vertices.push_back(
          {{scaled(group.value, unitScale), scaled(groups[at].value, unitScale)}, 0.0});
      ++at;
    } else if (group.code == 42) {
      if (!vertices.empty()) vertices.back().bulge = finiteOrFail(number(group.value, 0.0));
    } else if (group.code == 73) {
      closed = parseIntOr(group.value, 1) != 0;
    } else if (group.code == 93) {
      expected = static_cast<std::size_t>(std::max(parseIntOr(group.value, 0), 0));
    } else if (group.code == 97 && expected != 0 && vertices.size() >= expected) {
      break;
    }
  }
  // Two vertices enclose an area when their bulges make arcs of the sides, as a round boundary
  // is written; the sampled loop below is checked for that.
  if ((expected != 0 && expected != vertices.size()) || vertices.size() < 2) failBoundary();
  std::vector<Vec2> loop;
  for (std::size_t i = 0; i + 1 < vertices.size(); ++i)
    appendBulgeSegment(loop, vertices[i].point, vertices[i + 1].point, vertices[i].bulge);
  if (closed)
    appendBulgeSegment(loop, vertices.back().point, vertices.front().point, vertices.back().bulge);
  dropClosingRepeats(loop);
  if (loop.size() < 3) failBoundary();
  loops.push_back(std::move(loop));
  return at;
}

struct FamilyFields {
  HatchLineFamily family;
  bool seen[4] = {false, false, false, false};  // 43, 44, 45, 46
  std::optional<std::size_t> dashCount;

  bool complete() const { return seen[0] && seen[1] && seen[2] && seen[3]; }
};

}  // namespace

bool decodeHatchBoundary(const DxfRecordView& record, double unitScale,
                         std::vector<std::vector<Vec2>>& loops) {
  const Groups& groups = record.groups;
  std::vector<std::vector<Vec2>> decoded;
  try {
    std::size_t at = 0;
    while (at < groups.size()) {
      if (groups[at].code != 92) {
        ++at;
        continue;
      }
      const bool polyline = (parseIntOr(groups[at].value, 0) & 2) != 0;
      at = polyline ? decodePolylinePath(groups, at, unitScale, decoded)
                    : decodeEdgePath(groups, at, unitScale, decoded);
    }
  } catch (const BoundaryFailure&) {
    return false;
  }
  if (decoded.empty()) return false;
  loops = std::move(decoded);
  return true;
}

bool decodeHatchPattern(const DxfRecordView& record, double unitScale, std::string& name,
                        bool& solid, std::vector<HatchLineFamily>& families) {
  const Groups& groups = record.groups;
  name = std::string(findDxfGroup(groups, 2).value_or("HATCH"));
  solid = parseIntOr(findDxfGroup(groups, 70).value_or("0"), 0) != 0;
  families.clear();
  if (solid) return true;
  const auto definitions = std::find_if(groups.begin(), groups.end(),
                                        [](const DxfGroup& group) { return group.code == 78; });
  if (definitions == groups.end()) return false;

  std::vector<HatchLineFamily> read;
  std::optional<FamilyFields> current;
  const auto finish = [&] {
    if (!current || !current->complete()) return;
    std::vector<double>& dashes = current->family.dashes;
    if (current->dashCount && *current->dashCount < dashes.size())
      dashes.resize(*current->dashCount);
    read.push_back(std::move(current->family));
  };
  for (auto it = definitions; it != groups.end(); ++it) {
    const std::string_view value = it->value;
    if (it->code == 53) {
      finish();
      current.emplace();
      current->family.angle = number(value, 0.0) * kDegreesToRadians;
      continue;
    }
    if (!current) continue;
    switch (it->code) {
      case 43:
        current->family.base.x = number(value, 0.0);
        current->seen[0] = true;
        break;
      case 44:
        current->family.base.y = number(value, 0.0);
        current->seen[1] = true;
        break;
      case 45:
        current->family.offset.x = number(value, 0.0);
        current->seen[2] = true;
        break;
      case 46:
        current->family.offset.y = number(value, 0.0);
        current->seen[3] = true;
        break;
      case 49:
        current->family.dashes.push_back(number(value, 0.0));
        break;
      case 79:
        current->dashCount = static_cast<std::size_t>(std::max(parseIntOr(value, 0), 0));
        break;
      default:
        break;
    }
  }
  finish();
  families = scaleRotateHatchFamilies(read, unitScale, 0.0);
  return !families.empty();
}

namespace {

// The read families placed into the drawing as the hatch's pattern lines, with the note the
// import gives: none when they draw as they are; a pattern that cannot be used leaves the hatch
// with its boundary alone, and one too costly to draw whole is kept but drawn as its boundary
// until the view holds less of it.
std::string placePattern(std::vector<HatchLineFamily> families, bool patternRead,
                         const AffineFunction2D& placement,
                         const std::vector<std::vector<Vec2>>& loops, SurfaceMaterial& material) {
  const std::string pattern = "pattern " + material.patternName;
  std::string why = "has no complete definition line";
  if (patternRead && validateHatchFamilies(families, &why)) {
    std::vector<HatchLineFamily> lines =
        canonicalizeHatchFamilies(transformHatchFamilies(families, placement), loops);
    if (validateHatchFamilies(lines, &why)) {
      const HatchWork work = estimateHatchWork(loops, lines, nullptr);
      material.patternLines = std::move(lines);
      if (!work.limitMet) return {};
      return pattern + " needs at least " + std::to_string(work.steps) +
             " steps of lines by boundary edges to draw whole (limit " +
             std::to_string(kMaxHatchWorkSteps) +
             "); drawn as its boundary when the view holds that much of it";
    }
    why = "placed in the drawing, " + why;
  }
  return pattern + " " + why + "; kept as its boundary";
}

double patternScaleOf(const DxfRecordView& record) {
  const double scale = number(findDxfGroup(record.groups, 41).value_or("1"), 1.0);
  return std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

double patternAngleOf(const DxfRecordView& record) {
  const double degrees = number(findDxfGroup(record.groups, 52).value_or("0"), 0.0);
  return std::isfinite(degrees) ? degrees : 0.0;
}

}  // namespace

void decodeHatchEntity(const DxfRecordView& record, double unitScale, DecodedDxfEntity& result) {
  std::vector<std::vector<Vec2>> loops;
  if (!decodeHatchBoundary(record, unitScale, loops)) {
    result.status = DecodedDxfStatus::kUnsupported;
    result.geometry = std::monostate{};
    result.message = kHatchBoundaryRefusal;
    return;
  }
  std::string name;
  bool solid = false;
  std::vector<HatchLineFamily> families;
  const bool patternRead = decodeHatchPattern(record, unitScale, name, solid, families);

  const DxfOcsAxes axes = dxfExtrusionAxes(record);
  const double elevation =
      parseScaledDxfCoordinate(findDxfGroup(record.groups, 30).value_or("0"), 30, unitScale);
  AffineFunction2D placement;
  placement.tx = axes.n.x * elevation;
  placement.ty = axes.n.y * elevation;
  placement.m00 = axes.ax.x;
  placement.m10 = axes.ax.y;
  placement.m01 = axes.ay.x;
  placement.m11 = axes.ay.y;
  for (std::vector<Vec2>& loop : loops) {
    for (Vec2& point : loop)
      point = placement.apply(point);
  }

  DxfAreaGeometry area;
  area.material.kind = solid ? kMaterialSolidFill : kMaterialPatternHatch;
  area.material.patternName = std::move(name);
  // The lines below are placed and scaled already; scale and angle are kept as the file gives
  // them, for a save to write back.
  area.material.patternScale = patternScaleOf(record);
  area.material.patternAngle = patternAngleOf(record);
  std::string note;
  // Families go to every renderer's generator as they are, so their values are checked here,
  // where the file is still known to be the source.
  if (!solid)
    note = placePattern(std::move(families), patternRead, placement, loops, area.material);
  area.loops = std::move(loops);
  result.status = DecodedDxfStatus::kGeometry;
  result.geometry = std::move(area);
  result.message = std::move(note);
}

}  // namespace kv

namespace kv::dxf_internal {

void decodeDxfHatch(const DxfEntityRun& run, DecodedDxfEntity& result) {
  decodeHatchEntity(run.record(), run.unitScale, result);
}

}  // namespace kv::dxf_internal
