// Limits of the native ".kvbin" records, shared by the writer (which refuses to save what the
// reader would refuse) and the reader (which bounds every count before allocating).
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>

namespace kv {

// The record version byte of every entity record.
inline constexpr std::uint8_t kKvbinEntityRecordVersion = 1;
// Bytes of the framing in front of each entity body: kind, version, style word, length, id.
inline constexpr std::uint32_t kKvbinEntityHeaderBytes = 16;
// Bytes of the style block that opens every entity body.
inline constexpr std::uint32_t kKvbinStyleBlockBytes = 12;
// Strings inside records; matches the record writer's own string limit.
inline constexpr std::uint32_t kKvbinMaxStringBytes = 16u * 1024u * 1024u;
// The writer refuses a string the reader would refuse.
inline void requireKvbinStringFits(std::size_t length) {
  if (length > kKvbinMaxStringBytes) throw std::runtime_error("binary string too large");
}
// Points of one path or one surface loop; keeps a single record's arena within reach.
inline constexpr std::uint32_t kKvbinMaxPathPoints = 100000000;
// Loops of one surface.
inline constexpr std::uint32_t kKvbinMaxSurfaceLoops = 1000000;
// Hatch segments, pattern lines and dashes of one pattern line of a surface.
inline constexpr std::uint32_t kKvbinMaxHatchItems = 100000000;
// Bounds of the exact spline data of a curve record.
inline constexpr std::uint32_t kKvbinMaxSplineDegree = 256;
inline constexpr std::uint32_t kKvbinMinSplineControlPoints = 2;
inline constexpr std::uint32_t kKvbinMaxSplineControlPoints = 200000;
inline constexpr std::uint32_t kKvbinMaxSplineKnots = 200257;
// A count read from a file reserves at most this many items up front; a longer list grows as its
// items actually arrive, so a forged count cannot allocate gigabytes.
inline constexpr std::size_t kKvbinReserveCap = 65536;
// Longest body an entity record can announce in its u32 length field.
inline constexpr std::uint64_t kKvbinMaxBodyBytes = 0xFFFFFFFFull;
// Layer record length range (after the length field).
inline constexpr std::uint32_t kKvbinMinLayerRecordBytes = 16;
inline constexpr std::uint32_t kKvbinMaxLayerRecordBytes = 16u * 1024u * 1024u;
// The tag that opens the layer metadata tail: 'L', 'Y', 'R', '1'.
inline constexpr std::uint32_t kKvbinLayerTag = 0x3152594C;
// Tags of the dimension metadata blocks: "DIM1" to "DIM4".
inline constexpr std::uint32_t kKvbinDim1Tag = 0x314D4944;
inline constexpr std::uint32_t kKvbinDim2Tag = 0x324D4944;
inline constexpr std::uint32_t kKvbinDim3Tag = 0x334D4944;
inline constexpr std::uint32_t kKvbinDim4Tag = 0x344D4944;
// The tag that opens the block instance tail (clip boundary, attribute values): "INS1".
inline constexpr std::uint32_t kKvbinInstanceTag = 0x31534E49;
// The tag of an insert's own style after the clip and attributes of an instance or component:
// "IST1".
inline constexpr std::uint32_t kKvbinInsertStyleTag = 0x31545349;
// The tag of the attribute values' flags after the insert's style: "ATF1".
inline constexpr std::uint32_t kKvbinAttributeFlagsTag = 0x31465441;
// The tag of an entity body's style tail: "LWT1".
inline constexpr std::uint32_t kKvbinStyleTailTag = 0x3154574C;
// The tag that opens an entry of the component extension section: "CMP1".
inline constexpr std::uint32_t kKvbinComponentTag = 0x31504D43;
// Attribute values of one instance; as many as the title fields an instance may carry.
inline constexpr std::uint32_t kKvbinMaxAttributeValues = 1000000;
// The grid of the packed records: a coordinate that is a whole number n of these steps, as
// n * step rounds it, is stored as n. The store keeps its coordinates on this grid.
inline constexpr double kKvbinGridStep = 1e-6;
// The payload goes to and comes from the stream in blocks of this size.
inline constexpr std::size_t kKvbinStagingBlockBytes = 256u * 1024u;

}  // namespace kv

namespace kv {

// Header: "KVBIN06" and a zero byte, the layout version, 64 bytes long.
inline constexpr char kKvbinMagic[8] = {'K', 'V', 'B', 'I', 'N', '0', '6', '\0'};
// Version 7 writes the entity section packed (packed_entity_records.h); version 6, still read,
// wrote it as records of fixed fields. Everything else is laid out alike in both.
inline constexpr std::uint16_t kKvbinVersion = 7;
inline constexpr std::uint16_t kKvbinFixedRecordsVersion = 6;
inline constexpr std::uint16_t kKvbinHeaderBytes = 64;
inline constexpr std::uint32_t kKvbinRequiredFeatures = 3;
inline constexpr std::uint32_t kKvbinFormatStamp = 20260915;
// The payload length and after it the payload CRC, both written once the payload is.
inline constexpr std::uint64_t kKvbinPayloadLengthOffset = 48;
// Section flags: the writer sets every bit from 0 to 12 except bit 2.
inline constexpr std::uint32_t kKvbinSectionFlags = 0x1FFB;
inline constexpr std::uint32_t kKvbinRequiredSections = 0x10 | 0x100 | 0x200;
inline constexpr std::uint32_t kKvbinHasLinetypeScale = 0x20;
inline constexpr std::uint32_t kKvbinHasEntityLinetypeScales = 0x40;
inline constexpr std::uint32_t kKvbinHasCurrentLinetypeScale = 0x80;
inline constexpr std::uint32_t kKvbinHasSolarHeights = 0x400;
inline constexpr std::uint32_t kKvbinHasCadSources = 0x800;
inline constexpr std::uint32_t kKvbinHasPlacementTables = 0x1000;
// Set, besides the flags above, only when a component carries a clip, attributes, an attribute
// tag or an insert style.
inline constexpr std::uint32_t kKvbinHasComponentExtensions = 0x2000;
// Set, besides the flags above, only when a definition carries a layout name or tab order.
inline constexpr std::uint32_t kKvbinHasLayoutNames = 0x4000;

// Safety limits of a whole file; the reader refuses more, so the writer does too.
inline constexpr std::uint32_t kKvbinMaxLayers = 1000000;
inline constexpr std::uint64_t kKvbinMaxEntities = 100000000;
inline constexpr std::uint64_t kKvbinMaxDefinitions = 1000000;
inline constexpr std::uint64_t kKvbinMaxInstances = 10000000;
inline constexpr std::uint64_t kKvbinMaxPayloadBytes = 68719476736ull;
// A CAD source payload and a raster preview each: 64 MiB.
inline constexpr std::uint64_t kKvbinMaxCadSourceBytes = 67108864;
inline constexpr std::uint8_t kKvbinMaxCadSourceKind = 6;
// Solar heights above this are not heights of anything on the ground.
inline constexpr double kKvbinMaxSolarHeight = 1e12;

}  // namespace kv
