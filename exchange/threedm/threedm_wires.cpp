/*
 * Turns curves, brep edges and meshes into lists of 3D points. A curve's stored polyline wins over
 * sampling its NURBS form; brep edges go through the same curve path, while mesh wires are chosen
 * by the faces that meet at each edge. Wires are appended to the caller's list, and those already
 * there are left alone.
 */
#include "exchange/threedm/threedm_wires.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "exchange/threedm/threedm_mesh_topology.h"
#include "exchange/threedm/threedm_nurbs.h"

namespace kv {
const std::vector<Vec3>* threeDmPolylinePoints(const ThreeDmCurve& curve) {
  return curve.polyline.size() >= 2 ? &curve.polyline : nullptr;
}

std::vector<Vec3> sampleThreeDmCurve(const ThreeDmCurve& curve, const ThreeDmOptions& options) {
  const std::int32_t n = std::max(kThreeDmMinCurveSamples, options.curveSamples);
  const double t0 = curve.domainStart;
  const double t1 = curve.domainEnd;
  // True for equal ends and also for a NaN end; a reversed domain is not empty and is sampled from
  // t0 down to t1.
  const bool empty = !(t0 < t1) && !(t0 > t1);
  std::vector<Vec3> points;
  points.reserve(static_cast<std::size_t>(n) + 1);
  for (std::int32_t i = 0; i <= n; ++i) {
    const double s = static_cast<double>(i) / n;
    // This blend meets both ends of a finite domain exactly: i = 0 gives t0 and i = n gives t1.
    const double t = empty ? t0 : (1.0 - s) * t0 + s * t1;
    if (const auto p = evaluateThreeDmCurve(curve.nurbs, t)) points.push_back(*p);
  }
  return points;
}

bool appendCurveWire(std::vector<ThreeDmWire>& wires, const ThreeDmCurve& curve,
                     const ThreeDmOptions& options) {
  ThreeDmWire wire;
  wire.closed = curve.closed;
  if (const auto* polyline = threeDmPolylinePoints(curve)) {
    std::copy_if(polyline->begin(), polyline->end(), std::back_inserter(wire.points),
                 [](Vec3 p) { return isFinite(p); });
  } else {
    wire.points = sampleThreeDmCurve(curve, options);
  }
  if (wire.points.size() < 2) return false;
  wires.push_back(std::move(wire));
  return true;
}

std::size_t appendBrepEdgeWires(std::vector<ThreeDmWire>& wires, const ThreeDmBrep& brep,
                                const ThreeDmOptions& options) {
  std::size_t appended = 0;
  for (const ThreeDmCurve& edge : brep.edges)
    appended += appendCurveWire(wires, edge, options);
  return appended;
}

std::size_t appendMeshCreaseWires(std::vector<ThreeDmWire>& wires, const ThreeDmMesh& mesh,
                                  double creaseAngleDegrees) {
  const ThreeDmMeshTopology topology = buildThreeDmMeshTopology(mesh);
  if (!topology.valid) return 0;
  const double cosLimit = std::cos(creaseAngleDegrees * std::numbers::pi / 180.0);
  std::size_t appended = 0;
  for (const auto& edge : topology.edges) {
    if (edge.faces.size() == 2) {
      const double d =
          dot(meshFaceNormal(mesh, edge.faces[0]), meshFaceNormal(mesh, edge.faces[1]));
      // For unit normals and a limit of 30 degrees, cosLimit is 0.866: faces 20 degrees apart give
      // 0.940 and their edge is skipped as smooth. A NaN product keeps the edge.
      if (std::isfinite(d) && d >= cosLimit) continue;
    }
    const Vec3 a = topology.vertices[edge.from];
    const Vec3 b = topology.vertices[edge.to];
    if (!isFinite(a) || !isFinite(b) || a == b) continue;
    wires.push_back({{a, b}, false});
    ++appended;
  }
  return appended;
}

}  // namespace kv
