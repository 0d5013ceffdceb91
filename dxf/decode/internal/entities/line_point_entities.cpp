// LINE and POINT: world points, no object coordinate mapping.
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/dxf_geometry.h"

namespace kv::dxf_internal {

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

}  // namespace kv::dxf_internal
