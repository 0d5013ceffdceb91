// The 3D wires of curves, brep edges and mesh creases that the projections collect, and the
// curve points the XY import shares with them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "exchange/threedm/threedm_model.h"
#include "exchange/threedm/threedm_options.h"

namespace kv {

struct ThreeDmWire {
  std::vector<Vec3> points;
  bool closed = false;
};

// The polyline points of a curve when its polyline test gave 2 or more; empty otherwise.
const std::vector<Vec3>* threeDmPolylinePoints(const ThreeDmCurve& curve);

// Fewer sampling intervals than this are raised to it.
inline constexpr std::int32_t kThreeDmMinCurveSamples = 8;

// max(8, curveSamples) + 1 evaluations over the curve's domain (its start when the domain is
// empty); failed and non-finite samples are dropped.
std::vector<Vec3> sampleThreeDmCurve(const ThreeDmCurve& curve, const ThreeDmOptions& options);

// Appends one wire for the curve when it has at least 2 points: the polyline's finite points,
// or the samples. Returns whether it did.
bool appendCurveWire(std::vector<ThreeDmWire>& wires, const ThreeDmCurve& curve,
                     const ThreeDmOptions& options);

// appendCurveWire on every edge in edge order; returns how many wires were appended.
std::size_t appendBrepEdgeWires(std::vector<ThreeDmWire>& wires, const ThreeDmBrep& brep,
                                const ThreeDmOptions& options);

// Appends the boundary edges, edges of more than two faces and creases sharper than the angle
// as open two-point wires; returns how many.
std::size_t appendMeshCreaseWires(std::vector<ThreeDmWire>& wires, const ThreeDmMesh& mesh,
                                  double creaseAngleDegrees);

}  // namespace kv
