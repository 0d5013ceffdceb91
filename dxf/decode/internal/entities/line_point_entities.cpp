// LINE (and the R10 3DLINE, the same record), POINT, RAY and XLINE: world points, no object
// coordinate mapping.
#include <cmath>

#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/dxf_geometry.h"
#include "dxf/internal/dxf_group_values.h"

namespace kv::dxf_internal {
namespace {

// A direction shorter than this from above points straight up or down: the ray is a point.
constexpr double kMinRayPlanarLength = 1e-12;

}  // namespace

void decodeDxfLine(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView& record = run.record();
  const Vec2 start = readDxfPoint(record, 10, 20, run.unitScale);
  const Vec2 end = readDxfPoint(record, 11, 21, run.unitScale);
  DxfLineGeometry& line = emplaceDxfGeometry<DxfLineGeometry>(result);
  line.start = start;
  line.end = end;
}

void decodeDxfPoint(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const Vec2 position = readDxfPoint(run.record(), 10, 20, run.unitScale);
  emplaceDxfGeometry<DxfPointGeometry>(result).position = position;
}

void decodeDxfRay(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView& record = run.record();
  const Vec2 base = readDxfPoint(record, 10, 20, run.unitScale);
  const double baseZ = dxfScaledNumber(record, 30, 0.0, run.unitScale);
  // A direction has no unit: only the base point is scaled.
  const Vec2 direction = readDxfPoint(record, 11, 21, 1.0);
  const double directionZ = dxfNumber(record, 31, 0.0);
  if (!(std::hypot(direction.x, direction.y) >= kMinRayPlanarLength)) {
    refuseDxfEntity(result, result.typeName + " direction is not in the drawing plane");
    return;
  }
  DxfRayGeometry& ray = emplaceDxfGeometry<DxfRayGeometry>(result);
  ray.base = {base.x, base.y, baseZ};
  ray.direction = {direction.x, direction.y, directionZ};
  ray.bothWays = result.typeName == "XLINE";
  if (ray.bothWays) result.message = "kept as two rays from its base point, one each way";
}

}  // namespace kv::dxf_internal
