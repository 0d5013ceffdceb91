// What every entity decoder gets: the run's records and the unit scale, and how it reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "dxf/decode/dxf_entity_decoder.h"
#include "dxf/decoded_dxf_entity.h"
#include "dxf/dxf_group.h"
#include "dxf/dxf_record_table.h"

namespace kv::dxf_internal {

// One entity run of a container: records [first, end), first < end <= records.size().
struct DxfEntityRun {
  const DxfRecordTable& records;
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  double unitScale = 1.0;  // millimetres per drawing unit
  DxfDecodeDetail detail = DxfDecodeDetail::kFull;
  const ParsedDxf* drawing = nullptr;  // its styles, read only; may be null

  DxfRecordView record() const { return records[first]; }
  // Whether a curve with exact NURBS data also carries its sampled points.
  bool samplesExactCurves() const { return detail == DxfDecodeDetail::kFull; }
};

// Fills result's geometry and status from the run, or refuses it; never touches properties.
using DxfEntityDecoder = void (*)(const DxfEntityRun& run, DecodedDxfEntity& result);

// A refusal leaves no geometry behind.
inline void refuseDxfEntity(DecodedDxfEntity& result, std::string message) {
  result.status = DecodedDxfStatus::kUnsupported;
  result.geometry.emplace<std::monostate>();
  result.message = std::move(message);
}

template <typename Geometry>
Geometry& emplaceDxfGeometry(DecodedDxfEntity& result) {
  result.status = DecodedDxfStatus::kGeometry;
  return result.geometry.emplace<Geometry>();
}

// The placement an INSERT record gives its block instance (groups 2, 10 to 30, 41 to 45, 50, 70,
// 71 and the extrusion), without attributes.
DxfInsertGeometry decodeDxfInsertPlacement(const DxfRecordView& record, double scale);

// One decoder per entity family (internal/entities/*.cpp).
void decodeDxfLine(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfPoint(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfRay(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfInsert(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfSolid(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfWipeout(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfLwpolyline(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfPolyline(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfMline(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfCircleOrArc(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfEllipse(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfSpline(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfHelix(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfText(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfDimension(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfHatch(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfLeader(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfMultileader(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxf3dFace(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfPolyfaceMesh(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfPolygonMesh(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfMesh(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfTolerance(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfShape(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfImage(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfAcadTable(const DxfEntityRun& run, DecodedDxfEntity& result);
void decodeDxfProxyEntity(const DxfEntityRun& run, DecodedDxfEntity& result);
// A dimension the import cannot rebuild, drawn as the block (group 2) that shows it; refused with
// refusal when it names no block.
void decodeDxfDimensionPicture(const DxfEntityRun& run, DecodedDxfEntity& result,
                               const std::string& refusal);
void decodeDxfUnrebuiltDimension(const DxfEntityRun& run, DecodedDxfEntity& result);
// Where a DIMENSION's block is drawn from: group 12 (which moves a copied dimension's block) in
// world coordinates, the origin without it.
Vec2 dxfDimensionBlockOffset(const DxfRecordView& record, double unitScale);

}  // namespace kv::dxf_internal
