// Moving the payload points of a CAD source that lie inside a STRETCH window.
#include "core/cad_source/stretch_cad_source.h"

#include <array>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/internal/spatial_payload.h"
#include "core/codec/little_endian.h"
#include "core/geometry/quantize.h"

namespace kv {
namespace {

// Fields that hold directions or construction data rather than positions.
bool isNonPositionalField(std::string_view name) {
  constexpr std::array<std::string_view, 9> kDirections = {
      "Normal",     "UVector",           "VVector",           "Direction", "StartTangent",
      "EndTangent", "MajorAxisEndPoint", "MinorAxisEndPoint", "FitPoints"};
  for (std::string_view direction : kDirections) {
    if (name == direction) return true;
  }
  return name.size() > 9 && name.starts_with("Kalvenor.");
}

std::vector<std::size_t> pointOffsets(const CadEntitySource& source) {
  switch (source.kind) {
    case CadSourceKind::kDimension:
      return {5, 29, 53, 77, 101, 125};
    case CadSourceKind::kFace3d:
      return {4, 28, 52, 76};
    case CadSourceKind::kSpatialMetadata: {
      if (!source.payload) throw std::runtime_error("missing spatial CAD source");
      std::vector<std::size_t> valueOffsets;
      const std::vector<SpatialSourceField> fields =
          internal::decodeSpatialPayload(*source.payload, &valueOffsets);
      std::vector<std::size_t> offsets;
      for (std::size_t f = 0; f < fields.size(); ++f) {
        if (fields[f].arity != 3 || isNonPositionalField(fields[f].name)) continue;
        for (std::size_t v = 0; v < fields[f].values.size(); v += 3) {
          offsets.push_back(valueOffsets[f] + v * 8);
        }
      }
      return offsets;
    }
    default:
      throw std::runtime_error("STRETCH cannot partially rewrite this original CAD payload");
  }
}

}  // namespace

std::shared_ptr<CadEntitySource> stretchCadSource(const CadEntitySource* source,
                                                  const std::function<bool(Vec2)>& inside,
                                                  Vec2 displacement) {
  if (!source) return nullptr;
  const std::optional<AffineFunction2D> inverse = source->placement.inverse();
  if (!inverse) throw std::runtime_error("STRETCH source transform is singular");
  const std::vector<std::size_t> offsets = pointOffsets(*source);
  // A missing payload of a fixed-layout kind fails at its first coordinate read below.
  auto payload = std::make_shared<CadPayload>(source->payload ? *source->payload : CadPayload{});
  for (std::size_t offset : offsets) {
    // Reads go through the bounds-checked accessor: a payload shorter than its kind's layout
    // is refused rather than read past its end.
    const Vec2 placed = source->placedPointAt(offset);
    if (!inside(placed)) continue;
    const Vec2 moved{quantizeCoordinate(placed.x + displacement.x),
                     quantizeCoordinate(placed.y + displacement.y)};
    const Vec2 local = inverse->apply(moved);
    storeF64Le(payload->data() + offset, local.x);
    storeF64Le(payload->data() + offset + 8, local.y);
  }
  auto result = std::make_shared<CadEntitySource>(*source);
  result->payload = std::move(payload);
  return result;
}

}  // namespace kv
