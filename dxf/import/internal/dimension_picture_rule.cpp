// Rebuilding a DIMENSION or showing its block.
#include "dxf/import/internal/dimension_picture_rule.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "core/dimension/dimension_arrows.h"
#include "core/dimension/dimension_geometry.h"
#include "core/store/entity_records.h"
#include "core/text/ascii_upper.h"

namespace kv::dxf_internal {
namespace {

// A file's text midpoint this many text heights (or arrow sizes) from where the rebuild puts the
// text was moved there: the rebuild would draw it elsewhere.
constexpr double kMovedTextHeights = 2.0;
// Drawn this far inside its circle, a radial dimension's text is inside.
constexpr double kInsideTolerance = 1e-9;

bool isRadial(const DxfDimensionGeometry& dimension) {
  return dimension.subtype == kDimensionDiameter || dimension.subtype == kDimensionRadius;
}

// A diameter's points are the two ends of its chord; a radius's the point on the circle and the
// centre.
bool textOutsideCircle(const DxfDimensionGeometry& dimension) {
  const bool diameter = dimension.subtype == kDimensionDiameter;
  const Vec2 centre =
      diameter ? (dimension.firstPoint + dimension.secondPoint) * 0.5 : dimension.secondPoint;
  const double radius = distance(dimension.firstPoint, centre);
  return distance(dimension.locationPoint, centre) > radius + kInsideTolerance;
}

bool textMovedOffLine(const DxfDimensionGeometry& dimension) {
  if (!dimension.textMidpoint) return false;
  DimensionRecord record;
  record.p1 = dimension.firstPoint;
  record.p2 = dimension.secondPoint;
  record.p3 = dimension.locationPoint;
  record.dimensionType = dimension.subtype;
  record.angle = dimension.rotation;
  record.metadata = dimension.metadata;
  const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(record);
  if (!geometry || geometry->valid == 0) return false;
  const double reach =
      kMovedTextHeights * std::max(dimension.metadata.textHeight, geometry->arrowSize);
  return distance(*dimension.textMidpoint, geometry->textAnchor) > reach;
}

}  // namespace

bool dimensionRebuildsAsFiled(const DxfDimensionGeometry& dimension) {
  if (dimension.arrowsDiffer) return false;
  if (dimensionArrowOf(dimension.metadata.arrowBlockName) == DimensionArrow::kOther) return false;
  return isRadial(dimension) ? !textOutsideCircle(dimension) : !textMovedOffLine(dimension);
}

void showDimensionAsItsBlock(DecodedDxfEntity& entity, const DxfDimensionGeometry& dimension) {
  DxfInsertGeometry picture;
  picture.blockName = asciiUpperCopy(dimension.blockName);
  picture.position = dimension.blockOffset;
  entity.status = DecodedDxfStatus::kInsert;
  entity.message = "kept as the picture of its block " + picture.blockName +
                   ", whose arrowheads or text the rebuild would not draw as the style says";
  entity.geometry = std::move(picture);
}

}  // namespace kv::dxf_internal
