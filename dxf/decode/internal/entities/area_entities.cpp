// SOLID (and TRACE, the same record) and WIPEOUT: one closed loop each, as a surface with its
// material.
#include <cmath>
#include <vector>

#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/dxf_geometry.h"
#include "dxf/internal/dxf_group_values.h"

namespace kv::dxf_internal {
namespace {

constexpr std::uint8_t kMaterialSolid = 5;

struct SolidCorner {
  std::int32_t x, y, z;
};
// The SOLID's corners in the order the loop visits them: DXF stores the last two swapped.
constexpr SolidCorner kSolidLoopCorners[] = {
    {10, 20, 30}, {11, 21, 31}, {13, 23, 33}, {12, 22, 32}};

}  // namespace

void decodeDxfSolid(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView& record = run.record();
  const double scale = run.unitScale;
  const DxfOcsAxes axes = dxfExtrusionAxes(record);
  const double elevation = dxfScaledNumber(record, 30, 0.0, scale);
  std::vector<Vec2> loop;
  for (const SolidCorner& corner : kSolidLoopCorners) {
    if (!hasDxfGroup(record, corner.x) || !hasDxfGroup(record, corner.y) ||
        std::fabs(dxfScaledNumber(record, corner.z, 0.0, scale) - elevation) > 1e-9) {
      refuseDxfEntity(result, "incomplete/nonplanar " + result.typeName);
      return;
    }
    const Vec2 p = readDxfPoint(record, corner.x, corner.y, scale);
    loop.push_back(requireFiniteDxf(ocsToWorldXY(axes, p.x, p.y, elevation), corner.x));
  }
  if (std::fabs(dxfNumber(record, 39, 0.0)) > 1e-9) {
    refuseDxfEntity(result, "extruded " + result.typeName + " is unsupported");
    return;
  }
  // A third corner repeated as the fourth makes a triangle.
  if (distance(loop[2], loop[3]) < 1e-12) loop.pop_back();
  DxfAreaGeometry& area = emplaceDxfGeometry<DxfAreaGeometry>(result);
  area.loops.push_back(std::move(loop));
  area.material.kind = kMaterialSolid;
}

void decodeDxfWipeout(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView& record = run.record();
  const double scale = run.unitScale;
  if (dxfNumber(record, 290, 0.0) != 0.0) {
    refuseDxfEntity(result, "inverted WIPEOUT clipping is unsupported");
    return;
  }
  const Vec2 origin = readDxfPoint(record, 10, 20, scale);
  const Vec2 u = readDxfPoint(record, 11, 21, scale);
  const Vec2 v = readDxfPoint(record, 12, 22, scale);
  // Clip vertices in pixels; a 24 before any 14 has no vertex to complete.
  std::vector<Vec2> pixels;
  for (const DxfGroup& group : record.groups) {
    if (group.code == 14) pixels.push_back({dxfValue(group), 0.0});
    if (group.code == 24 && !pixels.empty()) pixels.back().y = dxfValue(group);
  }
  std::int32_t vertexCode = 14;
  if (dxfNumber(record, 280, 0.0) == 0.0) {
    // Clipping off: the whole image frame, pixel centres at integer coordinates.
    const double width = dxfNumber(record, 13, 0.0);
    const double height = dxfNumber(record, 23, 0.0);
    pixels = {{-0.5, -0.5}, {width - 0.5, height - 0.5}};
    vertexCode = 13;
  }
  if (pixels.size() == 2) {
    const Vec2 a = pixels[0];
    const Vec2 b = pixels[1];
    pixels = {a, {b.x, a.y}, b, {a.x, b.y}};
  }
  if (pixels.size() < 3) {
    refuseDxfEntity(result, "incomplete hidden WIPEOUT boundary");
    return;
  }
  std::vector<Vec2> loop;
  loop.reserve(pixels.size());
  for (const Vec2& p : pixels) {
    const double s = p.x + 0.5;
    const double t = p.y + 0.5;
    loop.push_back(requireFiniteDxf(origin + u * s + v * t, vertexCode));
  }
  DxfAreaGeometry& area = emplaceDxfGeometry<DxfAreaGeometry>(result);
  area.loops.push_back(std::move(loop));
  const bool hidden = dxfNumber(record, 60, 0.0) == 1.0;
  area.material.kind = hidden ? kMaterialHiddenWipeout : kMaterialVisibleWipeout;
  area.material.opacity = hidden ? 0.0 : 1.0;
}

}  // namespace kv::dxf_internal
