// INSERT (and MINSERT arrays): the placement parts of a block instance and its attributes.
#include <algorithm>
#include <memory>
#include <variant>
#include <vector>

#include "core/cad_source/spatial_source.h"
#include "core/text/ascii_upper.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/dxf_geometry.h"
#include "dxf/internal/ascii_case.h"
#include "dxf/internal/dxf_group_values.h"

namespace kv::dxf_internal {

DxfInsertGeometry decodeDxfInsertPlacement(const DxfRecordView& record, double scale) {
  DxfInsertGeometry insert;
  insert.blockName = asciiUpperCopy(dxfGroupText(record, 2));
  const Vec2 ocsPosition = readDxfPoint(record, 10, 20, scale);
  const double z = dxfScaledNumber(record, 30, 0.0, scale);
  // The insertion point is in the insert's object coordinates, like its axes: an insert with
  // extrusion (0, 0, -1) lands mirrored across the y axis.
  const DxfOcsAxes axes = dxfExtrusionAxes(record);
  insert.position = ocsToWorldXY(axes, ocsPosition.x, ocsPosition.y, z);
  const double zScale = dxfNumber(record, 43, 1.0, 0.0);
  const DxfVec3 extrusion{dxfNumber(record, 210, 0.0), dxfNumber(record, 220, 0.0),
                          dxfNumber(record, 230, 1.0)};
  const bool worldExtrusion = extrusion.x == 0.0 && extrusion.y == 0.0 && extrusion.z == 1.0;
  insert.xScale = dxfNumber(record, 41, 1.0);
  insert.yScale = dxfNumber(record, 42, 1.0);
  insert.rotation = dxfAngle(record, 50);
  // Only an insert that leaves the XY plane or stands in a plane of its own keeps its third
  // dimension, as spatial metadata, with the groups of its placement as read: seen edge-on, the
  // drawing's view of the placement has lost them.
  if (z != 0.0 || zScale != 1.0 || !worldExtrusion) {
    std::vector<SpatialSourceField> fields;
    fields.push_back({"InsertPoint", 3, {ocsPosition.x, ocsPosition.y, z}});
    fields.push_back({"Normal", 3, {extrusion.x, extrusion.y, extrusion.z}});
    fields.push_back({"ZScale", 1, {zScale}});
    fields.push_back({"XScale", 1, {insert.xScale}});
    fields.push_back({"YScale", 1, {insert.yScale}});
    fields.push_back({"Rotation", 1, {insert.rotation}});
    insert.source = makeSpatialSource(nullptr, std::move(fields));
  }
  insert.axisX = {axes.ax.x, axes.ax.y};
  insert.axisY = {axes.ay.x, axes.ay.y};
  insert.columnCount = std::max(dxfInteger(record, 70, 1, 1), 1);
  insert.rowCount = std::max(dxfInteger(record, 71, 1, 1), 1);
  insert.columnSpacing = dxfScaledNumber(record, 44, 0.0, scale);
  insert.rowSpacing = dxfScaledNumber(record, 45, 0.0, scale);
  return insert;
}

void decodeDxfInsert(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const double scale = run.unitScale;
  DxfInsertGeometry insert = decodeDxfInsertPlacement(run.record(), scale);
  // The ATTRIB records of the run, each a text of its own.
  for (std::uint64_t i = run.first + 1; i < run.end; ++i) {
    if (!equalsKeyword(run.records[i].type, "ATTRIB")) continue;
    DecodedDxfEntity attribute;
    attribute.typeName = "ATTRIB";
    attribute.properties = resolveDxfColor(run.records[i]);
    decodeDxfText(DxfEntityRun{run.records, i, i + 1, scale, run.detail}, attribute);
    if (auto* text = std::get_if<DxfTextGeometry>(&attribute.geometry))
      insert.attributes.push_back({std::move(attribute.properties), std::move(*text)});
  }
  result.status = DecodedDxfStatus::kInsert;
  result.geometry = std::move(insert);
}

}  // namespace kv::dxf_internal
