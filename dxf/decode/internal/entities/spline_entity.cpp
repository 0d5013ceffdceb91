// SPLINE: exact NURBS data when complete, else samples of its control net, else the curve through
// its fit points.
#include <algorithm>
#include <cmath>
#include <vector>

#include "core/curve/fit_point_spline.h"
#include "dxf/decode/dxf_path_decoders.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/dxf_numbers.h"
#include "dxf/internal/dxf_group_values.h"
#include "dxf/rational_bspline.h"

namespace kv {
namespace {

constexpr std::size_t kMinSplineSamples = 96;
constexpr std::size_t kMaxSplineSamples = 2048;
constexpr std::size_t kSamplesPerControlPoint = 24;
constexpr std::uint8_t kCurveKind = 3;

// The control net as the groups give it; values are kept as read so validity decides on them.
struct SplineNet {
  std::vector<double> xs;
  std::vector<double> ys;
  std::vector<double> knots;
  std::vector<double> weights;
};

SplineNet readSplineNet(const DxfRecordView& record, double scale) {
  SplineNet net;
  for (const DxfGroup& group : record.groups) {
    switch (group.code) {
      case 10:
        net.xs.push_back(parseDoubleOr(group.value, 0.0) * scale);
        break;
      case 20:
        net.ys.push_back(parseDoubleOr(group.value, 0.0) * scale);
        break;
      case 40:
        net.knots.push_back(parseDoubleOr(group.value, 0.0));
        break;
      case 41:
        net.weights.push_back(parseDoubleOr(group.value, 1.0));
        break;
      default:
        break;
    }
  }
  return net;
}

std::vector<Vec2> pairPoints(const std::vector<double>& xs, const std::vector<double>& ys) {
  std::vector<Vec2> points;
  const std::size_t count = std::min(xs.size(), ys.size());
  points.reserve(count);
  for (std::size_t i = 0; i < count; ++i)
    points.push_back({xs[i], ys[i]});
  return points;
}

bool allFinite(const std::vector<double>& values) {
  return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

bool allFinite(const std::vector<Vec2>& points) {
  return std::all_of(points.begin(), points.end(),
                     [](Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

// Uniform samples of the net over its domain. Empty when the net is unusable: too few points,
// a degree beyond what exact data allows (de Boor costs degree squared per sample), values that
// are not finite, or samples that overflow.
std::vector<Vec2> sampleControlNet(SplineNet net, std::int32_t degree) {
  if (degree > static_cast<std::int32_t>(kMaxNurbsDegree)) return {};
  if (net.xs.size() != net.ys.size()) return {};
  const std::uint32_t p = static_cast<std::uint32_t>(std::max(degree, 1));
  const std::vector<Vec2> control = pairPoints(net.xs, net.ys);
  const std::size_t count = control.size();
  if (count < p + 1) return {};
  if (net.weights.size() != count) net.weights.assign(count, 1.0);
  if (net.knots.size() != count + p + 1)
    net.knots = clampedUniformKnots(static_cast<std::uint32_t>(count), p);
  if (!allFinite(control) || !allFinite(net.weights) || !allFinite(net.knots)) return {};
  const std::size_t samples =
      std::clamp(kSamplesPerControlPoint * count, kMinSplineSamples, kMaxSplineSamples);
  const double u0 = net.knots[p];
  const double u1 = net.knots[count];
  std::vector<Vec2> points;
  points.reserve(samples + 1);
  for (std::size_t i = 0; i <= samples; ++i) {
    const double u = u0 + (u1 - u0) * static_cast<double>(i) / static_cast<double>(samples);
    points.push_back(evaluateRationalBSpline(control, net.weights, net.knots, p, u));
  }
  if (!allFinite(points)) return {};
  return points;
}

std::vector<Vec2> fitPolyline(const DxfRecordView& record, double scale) {
  std::vector<double> xs;
  std::vector<double> ys;
  for (const DxfGroup& group : record.groups) {
    if (group.code == 11) xs.push_back(parseDoubleOr(group.value, 0.0) * scale);
    if (group.code == 21) ys.push_back(parseDoubleOr(group.value, 0.0) * scale);
  }
  std::vector<Vec2> points = pairPoints(xs, ys);
  if (points.size() < 2 || !allFinite(points)) return {};
  return points;
}

// An end tangent (start 12/22, end 13/23): a direction, so the units do not scale it.
std::optional<Vec2> fitTangent(const DxfRecordView& record, std::int32_t xCode) {
  if (!dxf_internal::hasDxfGroup(record, xCode)) return std::nullopt;
  return Vec2{parseDoubleOr(dxf_internal::dxfGroupText(record, xCode), 0.0),
              parseDoubleOr(dxf_internal::dxfGroupText(record, xCode + 10), 0.0)};
}

}  // namespace

std::optional<NurbsCurveData> decodeDxfSplineNurbs(const DxfRecordView& record, double unitScale) {
  const std::int32_t degree = dxf_internal::dxfInteger(record, 71, 3, 3);
  if (degree < 1 || degree > static_cast<std::int32_t>(kMaxNurbsDegree)) return std::nullopt;
  SplineNet net = readSplineNet(record, unitScale);
  if (net.xs.size() != net.ys.size()) return std::nullopt;
  NurbsCurveData data;
  data.degree = static_cast<std::uint32_t>(degree);
  data.flags = static_cast<std::uint32_t>(dxf_internal::dxfInteger(record, 70, 0, 0));
  data.controlPoints = pairPoints(net.xs, net.ys);
  data.knots = std::move(net.knots);
  data.weights = std::move(net.weights);
  if (data.weights.empty()) data.weights.assign(data.controlPoints.size(), 1.0);
  if (!data.isValid()) return std::nullopt;
  return data;
}

std::optional<NurbsCurveData> decodeDxfFitPointSpline(const DxfRecordView& record,
                                                      double unitScale) {
  const bool closed = (dxf_internal::dxfInteger(record, 70, 0, 0) & 1) != 0;
  return splineThroughFitPoints(fitPolyline(record, unitScale), closed, fitTangent(record, 12),
                                fitTangent(record, 13));
}

namespace dxf_internal {

namespace {

// The spline of the record's groups, which may be a part of the run's record.
void decodeSplineGroups(const DxfEntityRun& run, const DxfRecordView& record,
                        DecodedDxfEntity& result) {
  std::optional<NurbsCurveData> nurbs = decodeDxfSplineNurbs(record, run.unitScale);
  std::vector<Vec2> points;
  bool usedControlNet = true;
  if (!nurbs) {
    points = sampleControlNet(readSplineNet(record, run.unitScale), dxfInteger(record, 71, 3, 3));
    // Without a control net the fit points give the curve, and only where no curve goes
    // through them, the polyline.
    if (points.empty()) nurbs = decodeDxfFitPointSpline(record, run.unitScale);
    if (points.empty() && !nurbs) {
      points = fitPolyline(record, run.unitScale);
      usedControlNet = false;
    }
    if (points.empty() && !nurbs) {
      refuseDxfEntity(result, result.typeName + " has no usable control/fit geometry");
      return;
    }
  }
  if (nurbs && run.samplesExactCurves()) points = tessellateNurbs(*nurbs);
  DxfPathGeometry& path = emplaceDxfGeometry<DxfPathGeometry>(result);
  path.points = std::move(points);
  path.closed = (dxfInteger(record, 70, 0, 0) & 1) != 0 ? 1 : 0;
  path.kind = kCurveKind;
  path.nurbs = std::move(nurbs);
  if (!usedControlNet) {
    result.approximated = true;
    result.message =
        result.typeName + " lacked a complete control net; fit-point approximation used";
  }
}

// The groups of a HELIX before its own subclass, whose axis point (10) and radius (40) would
// read as a control point and a knot.
DxfRecordView helixSplineGroups(const DxfRecordView& record) {
  std::size_t end = 0;
  while (end < record.groups.size() &&
         !(record.groups[end].code == 100 && record.groups[end].value == "AcDbHelix"))
    ++end;
  return DxfRecordView(record.type, record.groups.first(end));
}

}  // namespace

void decodeDxfSpline(const DxfEntityRun& run, DecodedDxfEntity& result) {
  decodeSplineGroups(run, run.record(), result);
}

void decodeDxfHelix(const DxfEntityRun& run, DecodedDxfEntity& result) {
  decodeSplineGroups(run, helixSplineGroups(run.record()), result);
  if (result.status == DecodedDxfStatus::kGeometry && result.message.empty())
    result.message = "kept as its spline seen from above, not as an editable helix";
}

}  // namespace dxf_internal
}  // namespace kv
