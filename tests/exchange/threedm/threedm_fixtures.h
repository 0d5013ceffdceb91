// Models, geometry and bridge runs shared by the 3DM tests.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "exchange/threedm/threedm_model.h"

namespace kv::test {

// Ids in the library's text form, numbered so that tests can tell them apart.
std::string threeDmId(int n);

// A circle about the origin as the library hands a NURBS circle over (no polyline).
ThreeDmCurve circleCurve(double radius);
// A polyline curve through the points.
ThreeDmCurve polylineCurve(std::vector<Vec3> points, bool closed);
// The unit cube as 12 triangles over 24 vertices, four per side.
ThreeDmMesh cubeMesh();
// A row-major 4 by 4 translation.
Matrix4 translation(double x, double y, double z);

ThreeDmObject object(int id, ThreeDmGeometry geometry, std::int32_t layerIndex = 0);

// Runs tests/exchange/threedm/write_models.js with node in folder (through the restricted
// launcher); it writes the named model there. False when it did not run.
bool writeModelWithRhino3dm(const std::filesystem::path& folder, const std::string& model);

}  // namespace kv::test
