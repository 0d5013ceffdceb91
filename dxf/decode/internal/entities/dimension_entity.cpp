// DIMENSION: rotated, aligned, diameter and radial dimensions with their reference points; the
// other subtypes as the pictures of their blocks.
#include <cmath>
#include <initializer_list>
#include <limits>
#include <string>

#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/dim_style_overrides.h"
#include "dxf/internal/dxf_group_values.h"

namespace kv::dxf_internal {
namespace {

// Only the low three bits of group 70 carry the subtype; higher bits are flags and must be masked
// off. A value of 163 gives 163 & 7 = 3, a diameter, and 160 gives 0, a rotated dimension.
constexpr std::int32_t kSubtypeMask = 7;

bool isRadialSubtype(std::int32_t subtype) {
  return subtype == 3 || subtype == 4;
}

bool isSupportedSubtype(std::int32_t subtype) {
  return subtype == 0 || subtype == 1 || isRadialSubtype(subtype);
}

bool hasAllGroups(const DxfRecordView& record, std::initializer_list<std::int32_t> codes) {
  for (const std::int32_t code : codes)
    if (!hasDxfGroup(record, code)) return false;
  return true;
}

// Read as given: a point that is not finite refuses the dimension with its own message.
Vec2 referencePoint(const DxfRecordView& record, std::int32_t xCode, std::int32_t yCode,
                    double scale) {
  return {dxfNumberAsRead(record, xCode, 0.0, 0.0) * scale,
          dxfNumberAsRead(record, yCode, 0.0, 0.0) * scale};
}

}  // namespace

void decodeDxfDimension(const DxfEntityRun& run, DecodedDxfEntity& result) {
  const DxfRecordView& record = run.record();
  const double scale = run.unitScale;
  const std::int32_t subtype = dxfInteger(record, 70, 1, 0) & kSubtypeMask;
  if (!isSupportedSubtype(subtype)) {
    // The text passed here is used only when the record names no block. With a block name the
    // result becomes an insert of that block instead of a refusal.
    decodeDxfDimensionPicture(run, result,
                              "DIMENSION subtype " + std::to_string(subtype) +
                                  " not representable by native DXF import (supported: 0 rotated, "
                                  "1 aligned, 3 diameter, 4 radial); source DXF preserved");
    return;
  }
  const bool radial = isRadialSubtype(subtype);
  // Presence is tested before reading because referencePoint falls back to 0, so an absent
  // coordinate could otherwise pass for a real point on an axis.
  if (radial && !hasAllGroups(record, {15, 25, 10, 20})) {
    refuseDxfEntity(result, "RADIAL/DIAMETRIC DIMENSION lacks DXF 10/15 chord coordinates");
    return;
  }
  if (!radial && !hasAllGroups(record, {13, 23, 14, 24})) {
    refuseDxfEntity(result, "DIMENSION lacks measured extension origins");
    return;
  }
  DxfDimensionGeometry dimension;
  dimension.subtype = static_cast<std::uint8_t>(subtype);
  if (radial) {
    // Group 10 changes role with the subtype: here it is the second chord point, while in the
    // other branch it is the location and the measured points come from 13 and 14.
    dimension.firstPoint = referencePoint(record, 15, 25, scale);
    dimension.secondPoint = referencePoint(record, 10, 20, scale);
    // The location is optional for radial subtypes; unless both 11 and 21 are present it falls
    // back to the second chord point.
    dimension.locationPoint = hasAllGroups(record, {11, 21}) ? referencePoint(record, 11, 21, scale)
                                                             : dimension.secondPoint;
  } else {
    dimension.firstPoint = referencePoint(record, 13, 23, scale);
    dimension.secondPoint = referencePoint(record, 14, 24, scale);
    dimension.locationPoint = referencePoint(record, 10, 20, scale);
  }
  // The finite tests are needed beside the distance test, since a NaN distance compares false with
  // 1e-12 and would slip through. The location point may coincide with either measured point.
  if (!isFinite(dimension.firstPoint) || !isFinite(dimension.secondPoint) ||
      !isFinite(dimension.locationPoint) ||
      distance(dimension.firstPoint, dimension.secondPoint) <= 1e-12) {
    refuseDxfEntity(result, "DIMENSION has invalid reference points");
    return;
  }
  dimension.rotation = dxfAngle(record, 50);
  dimension.styleName = std::string(dxfGroupText(record, 3));
  if (dimension.styleName.empty()) dimension.styleName = "Standard";
  dimension.textOverride = std::string(dxfGroupText(record, 1));
  dimension.blockName = std::string(dxfGroupText(record, 2));
  dimension.styleOverrides = readDxfDimStyleOverrides(record.groups);
  if (hasDxfGroup(record, 53)) {
    // The NaN fallback makes an unreadable angle fail the finite test below, so it refuses the
    // dimension instead of turning into 0 degrees.
    const double degrees =
        dxfNumberAsRead(record, 53, 0.0, std::numeric_limits<double>::quiet_NaN());
    if (!std::isfinite(degrees)) {
      refuseDxfEntity(result, "DIMENSION invalid DXF text rotation group 53");
      return;
    }
    // The flag keeps an explicit rotation of 0 distinct from no group 53 at all.
    dimension.metadata.hasTextRotation = 1;
    dimension.metadata.textRotation = degrees * kDxfDegreesToRadians;
  }
  // The geometry is stored only after the last check, so no refusal above leaves a half-filled
  // dimension in the result.
  emplaceDxfGeometry<DxfDimensionGeometry>(result) = std::move(dimension);
}

}  // namespace kv::dxf_internal
