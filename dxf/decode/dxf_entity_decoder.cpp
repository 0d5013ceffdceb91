// The decoder's entry: run span checks, common properties and the table of entity decoders.
#include "dxf/decode/dxf_entity_decoder.h"

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "core/text/ascii_upper.h"
#include "dxf/decode/internal/dxf_entity_run.h"
#include "dxf/dxf_group.h"
#include "dxf/dxf_numbers.h"
#include "dxf/dxf_property_db.h"

namespace kv {
namespace {

using dxf_internal::DxfEntityDecoder;
using dxf_internal::DxfEntityRun;

// VERTEX and SEQEND belong to the POLYLINE run before them; a run of their own makes nothing.
void skipDxfRun(const DxfEntityRun&, DecodedDxfEntity& result) {
  // Only the status changes here. The type name, class and properties that decodeDxfEntity has
  // already filled in stay in the result.
  result.status = DecodedDxfStatus::kSkipped;
}

// Several names may share one decoder, as LINE and 3DLINE do. The lookup compares names exactly,
// so a name with a lower-case letter would never match.
struct DxfEntityDecoderEntry {
  std::string_view type;  // upper-cased
  DxfEntityDecoder decode;
};

// Every entity type the decode turns into geometry; any other type is refused as unsupported.
constexpr DxfEntityDecoderEntry kDxfEntityDecoders[] = {
    {"VERTEX", skipDxfRun},
    {"SEQEND", skipDxfRun},
    {"LINE", dxf_internal::decodeDxfLine},
    {"3DLINE", dxf_internal::decodeDxfLine},
    {"RAY", dxf_internal::decodeDxfRay},
    {"XLINE", dxf_internal::decodeDxfRay},
    {"POINT", dxf_internal::decodeDxfPoint},
    {"TEXT", dxf_internal::decodeDxfText},
    {"MTEXT", dxf_internal::decodeDxfText},
    {"ATTRIB", dxf_internal::decodeDxfText},
    {"ATTDEF", dxf_internal::decodeDxfText},
    {"CIRCLE", dxf_internal::decodeDxfCircleOrArc},
    {"ARC", dxf_internal::decodeDxfCircleOrArc},
    {"ELLIPSE", dxf_internal::decodeDxfEllipse},
    {"LWPOLYLINE", dxf_internal::decodeDxfLwpolyline},
    {"POLYLINE", dxf_internal::decodeDxfPolyline},
    {"MLINE", dxf_internal::decodeDxfMline},
    {"SPLINE", dxf_internal::decodeDxfSpline},
    {"HELIX", dxf_internal::decodeDxfHelix},
    {"SOLID", dxf_internal::decodeDxfSolid},
    {"TRACE", dxf_internal::decodeDxfSolid},
    {"3DFACE", dxf_internal::decodeDxf3dFace},
    {"MESH", dxf_internal::decodeDxfMesh},
    {"WIPEOUT", dxf_internal::decodeDxfWipeout},
    {"IMAGE", dxf_internal::decodeDxfImage},
    {"DIMENSION", dxf_internal::decodeDxfDimension},
    {"ARC_DIMENSION", dxf_internal::decodeDxfUnrebuiltDimension},
    {"LARGE_RADIAL_DIMENSION", dxf_internal::decodeDxfUnrebuiltDimension},
    {"HATCH", dxf_internal::decodeDxfHatch},
    {"INSERT", dxf_internal::decodeDxfInsert},
    {"LEADER", dxf_internal::decodeDxfLeader},
    {"MULTILEADER", dxf_internal::decodeDxfMultileader},
    {"MLEADER", dxf_internal::decodeDxfMultileader},
    {"ACAD_TABLE", dxf_internal::decodeDxfAcadTable},
    {"TOLERANCE", dxf_internal::decodeDxfTolerance},
    {"SHAPE", dxf_internal::decodeDxfShape},
    {"ACAD_PROXY_ENTITY", dxf_internal::decodeDxfProxyEntity},
};

// Scans the table from the top and expects an upper-cased type. Null means that no decoder exists,
// which decodeDxfEntity must test before it calls the result.
DxfEntityDecoder findDxfEntityDecoder(std::string_view type) {
  for (const DxfEntityDecoderEntry& entry : kDxfEntityDecoders)
    if (entry.type == type) return entry.decode;
  return nullptr;
}

// Upper-casing makes names that differ only in ASCII case equal: "Walls" and "WALLS" give the same
// layer. The fallback is used only when the lookup finds no group.
std::string upperNameOr(const DxfRecordView& record, std::int32_t code, std::string_view missing) {
  return asciiUpperCopy(findDxfGroup(record.groups, code).value_or(missing));
}

}  // namespace

// Works by exclusion, so a class added to the enum counts as geometric until it is named here.
bool isGeometricDxfClass(DxfEntityClass entityClass) {
  return entityClass != DxfEntityClass::kAnnotations && entityClass != DxfEntityClass::kDeferred;
}

DxfEntityProperties resolveDxfColor(const DxfRecordView& record) {
  DxfEntityProperties properties;
  properties.layer = upperNameOr(record, 8, "0");
  properties.handle = std::string(findDxfGroup(record.groups, 5).value_or(""));
  // Bad text throws here, while the numeric groups below fall back to a default. The exception
  // leaves decodeDxfEntity before any decoder runs, and decodeDxfRun turns it into a quarantined
  // run.
  if (const std::optional<std::string_view> text = findDxfGroup(record.groups, 420)) {
    const std::optional<std::uint32_t> value = parseU32(*text);
    if (!value) throw std::runtime_error("invalid TrueColor group 420");
    properties.hasTrueColor = true;
    // Keeps the low 24 bits, 0xRRGGBB: 0x01FF8000 becomes 0xFF8000.
    properties.trueColor = *value & 0xFFFFFFu;
  }
  // Independent of group 420: a record with both groups has both flags set, and no choice is made
  // here. Unreadable text still sets the flag and gives 256, the DXF index for BYLAYER.
  if (const std::optional<std::string_view> text = findDxfGroup(record.groups, 62)) {
    properties.hasColorIndex = true;
    properties.colorIndex = parseIntOr(*text, 256);
  }
  properties.linetype = upperNameOr(record, 6, "BYLAYER");
  const double scale =
      std::fabs(parseDoubleOr(findDxfGroup(record.groups, 48).value_or("1.0"), 1.0));
  // The sign is already gone, so -0.5 gives 0.5. Zero, values up to 1e-12, infinities and NaN give
  // 1.0, which keeps the stored scale positive and finite.
  properties.linetypeScale = std::isfinite(scale) && scale > 1e-12 ? scale : 1.0;
  // -1 is the DXF value for a BYLAYER lineweight; a missing group and an unreadable one both end
  // up there.
  properties.lineweight = parseIntOr(findDxfGroup(record.groups, 370).value_or("-1"), -1);
  // A WIPEOUT's group 60 hides its frame only: it goes on masking what lies under it.
  properties.invisible =
      record.type != "WIPEOUT" && parseIntOr(findDxfGroup(record.groups, 60).value_or("0"), 0) == 1;
  return properties;
}

DecodedDxfEntity decodeDxfEntity(const DxfRecordTable& records, const DxfPropertyDb& db,
                                 std::uint64_t row, double unitScale, DxfDecodeDetail detail,
                                 const ParsedDxf* drawing) {
  DecodedDxfEntity result;
  // A row past the class column gives back the default result, with no message.
  if (row >= db.classes.size()) return result;
  result.entityClass = db.classes[row];
  result.geometric = isGeometricDxfClass(result.entityClass);
  // Columns shorter than the class column count as a bad span, not as a read past their end.
  const bool hasSpan = row < db.firsts.size() && row < db.ends.size();
  const std::uint64_t first = hasSpan ? db.firsts[row] : 0;
  const std::uint64_t end = hasSpan ? db.ends[row] : 0;
  // This establishes what DxfEntityRun promises its decoders, and it must come before
  // records[first] is read. With 10 records, [8, 10) passes, while [8, 11) and the empty [8, 8)
  // are quarantined. The class and geometric flag set above are kept.
  if (!hasSpan || first >= records.size() || end > records.size() || first >= end) {
    result.status = DecodedDxfStatus::kQuarantined;
    result.message = "invalid source record span";
    return result;
  }
  const DxfRecordView& record = records[first];
  result.typeName = asciiUpperCopy(record.type);
  // Resolved before the decoder lookup, so an unsupported entity still reports its layer and
  // handle.
  result.properties = resolveDxfColor(record);
  const DxfEntityDecoder decode = findDxfEntityDecoder(result.typeName);
  if (decode == nullptr) {
    result.status = DecodedDxfStatus::kUnsupported;
    // Overrides the flag derived from the class, since a type without a decoder yields no
    // geometry. A refusal through refuseDxfEntity does not touch this flag.
    result.geometric = false;
    result.message = "Unsupported DXF entity: " + result.typeName;
    return result;
  }
  // The run is a temporary that refers to the caller's records, so a decoder must not keep a
  // reference to it after returning.
  decode(DxfEntityRun{records, first, end, unitScale, detail, drawing}, result);
  return result;
}

}  // namespace kv
