// Curve frame fields of spatial-metadata sources: reading them into drawing space and writing
// them back in source space.
#include "core/cad_source/curve_frame.h"

#include <stdexcept>
#include <string_view>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/spatial_source.h"
#include "core/geometry/affine_function.h"

namespace kv {
namespace {

// Moves the frame of a circle, arc or ellipse between drawing space and the named fields of a
// spatial-metadata source. Reading maps the center as a point and the axes as vectors through the
// placement. Writing uses the inverse placement, replaces the earlier frame fields and keeps the
// others. Start and sweep are parameters along the axes, so they pass unchanged in both
// directions.
constexpr std::string_view kCurvePrefix = "Kalvenor.Curve";

SpatialSourceField scalarField(const char* name, double value) {
  return {name, 1, {value}};
}

SpatialSourceField planarVectorField(const char* name, Vec2 value) {
  return {name, 3, {value.x, value.y, 0.0}};
}

}  // namespace

std::optional<CurveFrame> readCurveFrame(const CadEntitySource* source) {
  if (!source || source->kind != CadSourceKind::kSpatialMetadata) return std::nullopt;
  CurveFrame frame;
  bool present = false;
  for (const SpatialSourceField& field : decodeCadSourceFields(source)) {
    const std::string_view name = field.name;
    const std::vector<double>& v = field.values;
    // A field too short for what it should hold is ignored like an unknown one.
    if (name == "Kalvenor.CurveKind" && v.size() >= 1) {
      // The writer below stores 1 for a full curve and 2 for a partial one; here every value but 1
      // reads as partial.
      frame.isFullCurve = v[0] == 1.0 ? 1 : 0;
      present = true;
    } else if (name == "Kalvenor.CurveCenter" && v.size() >= 2) {
      frame.center = source->placement.apply({v[0], v[1]});
    } else if (name == "Kalvenor.CurveAxisX" && v.size() >= 2) {
      frame.axisX = source->placement.applyLinear({v[0], v[1]});
    } else if (name == "Kalvenor.CurveAxisY" && v.size() >= 2) {
      frame.axisY = source->placement.applyLinear({v[0], v[1]});
    } else if (name == "Kalvenor.CurveStart" && v.size() >= 1) {
      frame.start = v[0];
    } else if (name == "Kalvenor.CurveSweep" && v.size() >= 1) {
      frame.sweep = v[0];
    } else if (name == kEllipseSourceField && v.size() >= 1) {
      frame.isEllipse = v[0] == 1.0 ? 1 : 0;
    }
  }
  if (!present) return std::nullopt;
  return frame;
}

std::shared_ptr<CadEntitySource> attachCircularCurveMetadata(const CadEntitySource* source,
                                                             const CircularCurveParams& params) {
  std::vector<SpatialSourceField> fields;
  AffineFunction2D placement;
  if (source) {
    if (source->kind != CadSourceKind::kSpatialMetadata) {
      throw std::runtime_error("Circular source is not spatial metadata");
    }
    fields = decodeCadSourceFields(source);
    placement = source->placement;
  }
  // Without a source the placement is the identity, so the parameters are stored as given. A
  // singular placement offers no way back from drawing to source space.
  const std::optional<AffineFunction2D> inverse = placement.inverse();
  if (!inverse) throw std::runtime_error("Circular source transform is singular");

  std::vector<SpatialSourceField> kept;
  // Leaves room for the planar marker and the six frame fields added below.
  kept.reserve(fields.size() + 7);
  for (SpatialSourceField& field : fields) {
    // All fields with the prefix go, so no stale part of an earlier frame remains.
    // "Kalvenor.Ellipse" does not match it and survives, so an ellipse still reads as one.
    if (std::string_view(field.name).starts_with(kCurvePrefix)) continue;
    kept.push_back(std::move(field));
  }
  if (needsPlanarMarker(kept)) kept.push_back(scalarField("Kalvenor.Planar", 1.0));

  const Vec2 center = inverse->apply(params.center);
  const Vec2 axisX = inverse->applyLinear(params.axisX);
  const Vec2 axisY = inverse->applyLinear(params.axisY);
  for (SpatialSourceField& field : kept) {
    // The plain "Center" field has to agree with the new frame; its third value, the height, is
    // left alone.
    if (field.name == "Center" && field.arity == 3 && field.values.size() == 3) {
      field.values[0] = center.x;
      field.values[1] = center.y;
    }
  }
  kept.push_back(scalarField("Kalvenor.CurveKind", params.isFullCurve ? 1.0 : 2.0));
  kept.push_back(planarVectorField("Kalvenor.CurveCenter", center));
  kept.push_back(planarVectorField("Kalvenor.CurveAxisX", axisX));
  kept.push_back(planarVectorField("Kalvenor.CurveAxisY", axisY));
  kept.push_back(scalarField("Kalvenor.CurveStart", params.start));
  kept.push_back(scalarField("Kalvenor.CurveSweep", params.sweep));
  return makeSpatialSource(source, std::move(kept));
}

}  // namespace kv
