// Reading the definition points of a dimension source into its dimension record.
#include "core/cad_source/dimension_source.h"

#include <stdexcept>

#include "core/cad_source/cad_entity_source.h"
#include "core/store/entity_records.h"

namespace kv {
namespace {

// Offsets of the DXF group points in the dimension payload.
constexpr std::size_t kGroup10 = 5;
constexpr std::size_t kGroup13 = 29;
constexpr std::size_t kGroup14 = 53;
constexpr std::size_t kGroup15 = 77;
constexpr std::size_t kGroup16 = 101;
constexpr std::size_t kGroup11 = 125;
constexpr std::size_t kTypeOffset = 4;
constexpr std::uint8_t kDimensionSourceVersion = 1;

}  // namespace

void applyDimensionSource(DimensionRecord& record, const CadEntitySource& source) {
  if (source.kind != CadSourceKind::kDimension) return;
  const CadPayload* payload = source.payload.get();
  if (!payload || payload->size() != kDimensionSourceBytes ||
      (*payload)[0] != std::byte{kDimensionSourceVersion} || (*payload)[1] != std::byte{0} ||
      (*payload)[2] != std::byte{0} || (*payload)[3] != std::byte{0}) {
    throw std::runtime_error("invalid DIMENSION source payload");
  }
  const auto type = static_cast<std::uint8_t>((*payload)[kTypeOffset]);
  if (type > kMaxDimensionType) throw std::runtime_error("invalid DIMENSION source type");
  // Every point is read before the record changes, so a bad coordinate leaves it as it was.
  const Vec2 g10 = source.placedPointAt(kGroup10);
  const Vec2 g13 = source.placedPointAt(kGroup13);
  const Vec2 g14 = source.placedPointAt(kGroup14);
  const Vec2 g15 = source.placedPointAt(kGroup15);
  const Vec2 g16 = source.placedPointAt(kGroup16);
  const Vec2 g11 = source.placedPointAt(kGroup11);
  record.dimensionType = type;
  record.sourcePoints = {g10, g15, g16, g11};
  record.hasSourcePoints = 1;
  if (type == 3 || type == 4) {
    record.p1 = g15;
    record.p2 = g10;
    record.p3 = g11;
  } else if (type == 2) {
    record.p1 = g13;
    record.p2 = g14;
    record.p3 = g16;
  } else {
    record.p1 = g13;
    record.p2 = g14;
    record.p3 = g10;
  }
}

}  // namespace kv
