// The named-field payload of spatial-metadata CAD sources: decoder, encoder and field rules.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kv {

struct CadEntitySource;

// A payload with more fields than this is corrupt; real sources carry a dozen or so.
inline constexpr std::uint32_t kMaxSpatialFields = 64;
// Field names are short identifiers such as "Kalvenor.CurveCenter".
inline constexpr std::uint32_t kMaxSpatialFieldNameBytes = 128;
// Bounds one field (a long fit-point list) to 48 MB of doubles.
inline constexpr std::uint32_t kMaxSpatialFieldValues = 6000000;

// One named field; `values` counts doubles, not tuples, and is a multiple of `arity` (1 or 3).
struct SpatialSourceField {
  std::string name;
  std::uint8_t arity = 1;
  std::vector<double> values;

  friend bool operator==(const SpatialSourceField&, const SpatialSourceField&) = default;
};

// The fields of a spatial-metadata source in payload order. Throws std::runtime_error with a
// fixed message for a missing source, a source of another kind, or a malformed payload.
std::vector<SpatialSourceField> decodeCadSourceFields(const CadEntitySource* source);

// A copy of base (placement and preview kept; a fresh source when base is null) of kind 6 whose
// payload encodes the fields. The encoder does not check the fields against the decoder rules.
std::shared_ptr<CadEntitySource> makeSpatialSource(const CadEntitySource* base,
                                                   std::vector<SpatialSourceField> fields);

// True when no field is the planar marker "Kalvenor.Planar".
bool needsPlanarMarker(const std::vector<SpatialSourceField>& fields);

}  // namespace kv
