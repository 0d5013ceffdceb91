/*
 * Builds the ids, curves, meshes and objects that the 3DM tests assemble into models in memory.
 * object() turns its number into text through threeDmId(), so a test can compute the id of an
 * object it made and find it in messages and block names. The last function is the exception: it
 * starts a node process that writes a real file into the caller's folder.
 */
#include "tests/exchange/threedm/threedm_fixtures.h"

#include <chrono>
#include <cmath>
#include <cstdio>

#include "platform/process/restricted_process.h"

namespace kv::test {

// The number fills the first and last groups in hex, so 10 gives
// 0000000A-0000-4000-8000-00000000000A. That is 36 characters and a terminator, which fit in 40.
std::string threeDmId(int n) {
  char text[40];
  std::snprintf(text, sizeof text, "%08X-0000-4000-8000-%012X", static_cast<unsigned>(n),
                static_cast<unsigned>(n));
  return text;
}

ThreeDmCurve circleCurve(double r) {
  ThreeDmCurve curve;
  curve.closed = true;
  const double s = std::sqrt(0.5);
  const double pi = std::acos(-1.0);
  // Nine points of order 3 make four quarter arcs. The corner points carry the weight sqrt(0.5),
  // which makes each arc exactly circular. There are 9 + 3 - 2 = 10 knots, without an extra one at
  // each end.
  curve.nurbs.order = 3;
  curve.nurbs.points = {{r, 0, 0},   {r, r, 0},  {0, r, 0},  {-r, r, 0}, {-r, 0, 0},
                        {-r, -r, 0}, {0, -r, 0}, {r, -r, 0}, {r, 0, 0}};
  curve.nurbs.weights = {1, s, 1, s, 1, s, 1, s, 1};
  curve.nurbs.knots = {0, 0, pi / 2, pi / 2, pi, pi, 1.5 * pi, 1.5 * pi, 2 * pi, 2 * pi};
  curve.domainStart = 0.0;
  curve.domainEnd = 2 * pi;
  return curve;
}

ThreeDmCurve polylineCurve(std::vector<Vec3> points, bool closed) {
  ThreeDmCurve curve;
  curve.closed = closed;
  curve.polyline = std::move(points);
  return curve;
}

ThreeDmMesh cubeMesh() {
  ThreeDmMesh mesh;
  // Each side: four corners counter-clockwise seen from outside, split into two triangles.
  const Vec3 sides[6][4] = {
      {{0, 0, 0}, {0, 1, 0}, {1, 1, 0}, {1, 0, 0}}, {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}},
      {{0, 0, 0}, {1, 0, 0}, {1, 0, 1}, {0, 0, 1}}, {{1, 0, 0}, {1, 1, 0}, {1, 1, 1}, {1, 0, 1}},
      {{1, 1, 0}, {0, 1, 0}, {0, 1, 1}, {1, 1, 1}}, {{0, 1, 0}, {0, 0, 0}, {0, 0, 1}, {0, 1, 1}},
  };
  for (const auto& side : sides) {
    const auto base = static_cast<std::uint32_t>(mesh.vertices.size());
    for (Vec3 corner : side)
      mesh.vertices.push_back(corner);
    // A triangle repeats its third index in the fourth slot.
    mesh.faces.push_back({base, base + 1, base + 2, base + 2});
    mesh.faces.push_back({base, base + 2, base + 3, base + 3});
  }
  return mesh;
}

Matrix4 translation(double x, double y, double z) {
  return {1, 0, 0, x, 0, 1, 0, y, 0, 0, 1, z, 0, 0, 0, 1};
}

ThreeDmObject object(int id, ThreeDmGeometry geometry, std::int32_t layerIndex) {
  ThreeDmObject o;
  o.id = threeDmId(id);
  o.attributes.layerIndex = layerIndex;
  o.geometry = std::move(geometry);
  return o;
}

bool writeModelWithRhino3dm(const std::filesystem::path& folder, const std::string& model) {
  platform::RestrictedProcess process;
  // The wait is skipped when the launch fails, and any exit code but 0 counts as failure.
  return platform::launchRestrictedProcess(
             process,
             {KV_NODE_EXECUTABLE, KV_SOURCE_DIR "/tests/exchange/threedm/write_models.js", model,
              (folder / (model + ".3dm")).string()},
             folder) &&
         process.wait(std::chrono::seconds(60)) == 0;
}

}  // namespace kv::test
