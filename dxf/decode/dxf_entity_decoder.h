// Decoding one entity run of a parsed DXF container into a DecodedDxfEntity.
#pragma once

#include <cstdint>
#include <vector>

#include "dxf/decoded_dxf_entity.h"
#include "dxf/dxf_record_table.h"

namespace kv {

struct DxfPropertyDb;
struct ParsedDxf;

// Classes whose runs count as geometric in the recovery report: all but annotations and
// deferred types.
bool isGeometricDxfClass(DxfEntityClass entityClass);

// How much a decode fills in: everything, or what materialisation reads, which leaves out the
// sampled points of a curve that has exact NURBS data (materialisation draws the NURBS).
enum class DxfDecodeDetail : std::uint8_t { kFull, kForMaterializing };

// The decode of run `row` of the container; unitScale is millimetres per drawing unit. Pure and
// safe on many threads for distinct rows. Refusals are reported in the result; an error
// underneath (a bad TrueColor, a non-finite number, allocation) leaves as a std::exception for
// the caller to record as a quarantined run. The drawing (may be null) lends the styles a record
// names, read only: a leader's dimension style sizes its arrowhead.
DecodedDxfEntity decodeDxfEntity(const DxfRecordTable& records, const DxfPropertyDb& db,
                                 std::uint64_t row, double unitScale,
                                 DxfDecodeDetail detail = DxfDecodeDetail::kFull,
                                 const ParsedDxf* drawing = nullptr);

// The entity-wide properties of a record. Throws std::runtime_error "invalid TrueColor group
// 420" when group 420 is present and not a decimal number below 2^32.
DxfEntityProperties resolveDxfColor(const DxfRecordView& record);

}  // namespace kv
