// ACAD_TABLE and the dimensions the import cannot rebuild: each drawn as an instance of the block
// that holds what the drawing shows of it.
#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "core/text/ascii_upper.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/dxf_geometry.h"
#include "dxf/internal/dxf_group_values.h"

namespace kv::dxf_internal {
namespace {

// The groups of an ACAD_TABLE before its table data, which reuses the codes of a placement.
DxfRecordView blockReferenceGroups(const DxfRecordView& record) {
  std::size_t end = 0;
  while (end < record.groups.size() &&
         !(record.groups[end].code == 100 && record.groups[end].value == "AcDbTable"))
    ++end;
  return DxfRecordView(record.type, record.groups.first(end));
}

}  // namespace

void decodeDxfAcadTable(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView placement = blockReferenceGroups(run.record());
  if (dxfGroupText(placement, 2).empty()) {
    refuseDxfEntity(result, "ACAD_TABLE names no block to draw it from");
    return;
  }
  result.status = DecodedDxfStatus::kInsert;
  result.geometry = decodeDxfInsertPlacement(placement, run.unitScale);
}

void decodeDxfDimensionPicture(const DxfEntityRun& run, DecodedDxfEntity& result,
                               const std::string& refusal) {
  const DxfRecordView& record = run.record();
  const std::string_view block = dxfGroupText(record, 2);
  if (block.empty()) {
    refuseDxfEntity(result, refusal);
    return;
  }
  // The block is drawn in world coordinates; group 12 moves a copied dimension's block.
  DxfInsertGeometry picture;
  picture.blockName = asciiUpperCopy(block);
  if (hasDxfGroup(record, 12)) {
    const Vec2 offset = readDxfPoint(record, 12, 22, run.unitScale);
    picture.position = ocsToWorldXY(dxfExtrusionAxes(record), offset.x, offset.y,
                                    dxfScaledNumber(record, 32, 0.0, run.unitScale));
  }
  result.status = DecodedDxfStatus::kInsert;
  result.message =
      "kept as the picture of its block " + picture.blockName + ", not as an editable dimension";
  result.geometry = std::move(picture);
}

void decodeDxfUnrebuiltDimension(const DxfEntityRun& run, DecodedDxfEntity& result) {
  // Without a block it is refused as any type the decode does not know.
  decodeDxfDimensionPicture(run, result, "Unsupported DXF entity: " + result.typeName);
}

}  // namespace kv::dxf_internal
