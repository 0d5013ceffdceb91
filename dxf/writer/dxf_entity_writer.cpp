/*
 * Turns one stored entity into DXF groups on a stream. writeDxfEntity first looks at the entity's
 * CAD source, because 3DFACE, ray and OLE sources supply their own geometry, and then falls
 * through to a switch on the entity kind that reads the matching record from the document store.
 * The style and the shared head cache are passed down to each writer, which puts its type name
 * first, then the common head, then the subclass groups. A record that the store cannot find
 * writes nothing, while data that cannot be expressed throws. A throw can leave groups of the
 * failing entity already in the stream, so the caller has to abandon the whole output.
 */
#include "dxf/writer/dxf_entity_writer.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>

#include "core/cad_source/cad_entity_source.h"
#include "core/cad_source/curve_frame.h"
#include "core/codec/little_endian.h"
#include "core/dimension/dimension_geometry.h"
#include "core/hatch/hatch_segments.h"
#include "core/text/mtext_top_left.h"
#include "document/document.h"
#include "dxf/dxf_attribute_flags.h"
#include "dxf/writer/dxf_conic_writer.h"
#include "dxf/writer/dxf_curve_records.h"
#include "dxf/writer/dxf_dim_style_groups.h"
#include "dxf/writer/dxf_entity_head.h"
#include "dxf/writer/dxf_export_checks.h"
#include "dxf/writer/dxf_group_writer.h"
#include "dxf/writer/dxf_hatch_writer.h"
#include "dxf/writer/dxf_image_writer.h"
#include "dxf/writer/dxf_names.h"
#include "dxf/writer/dxf_object_plane.h"
#include "dxf/writer/dxf_ray_writer.h"
#include "dxf/writer/dxf_style_fonts.h"

namespace kv {

namespace {

// OLE data travels as hexadecimal records of this many bytes.
constexpr std::size_t kOleBytesPerRecord = 127;

// Offsets into the payloads of the sources that carry their own geometry.
constexpr std::uint64_t kFaceCornerOffsets[] = {4, 28, 52, 76};
// The flags follow the last corner: corners lie 24 bytes apart, three coordinates each, so the
// fourth starts at 76 and ends at 100.
constexpr std::size_t kFaceEdgeFlagsOffset = 100;
// Two corners of 24 bytes, at 4 and 28, end at 52, where the aspect field begins.
constexpr std::uint64_t kOleCornerOffsets[] = {4, 28};
constexpr std::size_t kOleAspectOffset = 52;
constexpr std::size_t kOleTypeOffset = 54;
constexpr std::size_t kOleModeOffset = 56;
// Definition point, four further points and text point lie 24 bytes apart without gaps: 5, 29, 53,
// 77, 101, 125. Entry i of kDimensionPointOffsets belongs to group 13 + i, which the writers below
// rely on.
constexpr std::uint64_t kDimensionDefinitionOffset = 5;
constexpr std::uint64_t kDimensionPointOffsets[] = {29, 53, 77, 101};
constexpr std::uint64_t kDimensionTextOffset = 125;

// Writes a drawing point at height zero. The y and z codes follow from the x code, so code 11
// yields groups 11, 21 and 31.
void writePoint(std::ostream& out, int code, Vec2 point) {
  writeDxfReal(out, code, point.x);
  writeDxfReal(out, code + 10, point.y);
  writeDxfReal(out, code + 20, 0.0);
}

void writeFace(std::ostream& out, const CadEntitySource& source, const EntityStyle& style,
               DxfEntityHeadCache& cache) {
  writeDxfGroup(out, 0, "3DFACE");
  writeDxfEntityHead(cache, out, style);
  writeDxfGroup(out, 100, "AcDbFace");
  // Corner 0 goes to groups 10, 20 and 30, corner 3 to 13, 23 and 33.
  for (int corner = 0; corner < 4; ++corner)
    writeDxfSourcePoint(source, out, kFaceCornerOffsets[corner], 10 + corner);
  // A payload of any other size than a whole face source leaves the flags at 0. Only the low four
  // bits are kept, one for each edge.
  int edgeFlags = 0;
  if (source.payload && source.payload->size() == kFace3dSourceBytes)
    edgeFlags = std::to_integer<int>((*source.payload)[kFaceEdgeFlagsOffset]) & 0xF;
  writeDxfInt(out, 70, edgeFlags);
}

// Writes an OLE frame whose payload holds fixed fields, a length-prefixed name and length-prefixed
// data. Each length is checked before anything is read through it, and all checks come before the
// first group, so a damaged payload adds nothing to the stream.
void writeOleFrame(std::ostream& out, const CadEntitySource& source, const EntityStyle& style,
                   DxfEntityHeadCache& cache) {
  // A missing payload is treated as an empty one, so it fails the first size check instead of
  // being dereferenced.
  static const CadPayload kEmpty;
  const CadPayload& payload = source.payload ? *source.payload : kEmpty;
  const std::size_t size = payload.size();
  if (size < kOleNameLengthOffset + 4) throw std::runtime_error("Truncated OLE source");
  const std::uint64_t nameLength = loadU32Le(payload.data() + kOleNameLengthOffset);
  const std::size_t nameOffset = kOleNameLengthOffset + 4;
  // The check above guarantees that size is at least nameOffset, so this unsigned subtraction
  // cannot wrap round.
  if (size - nameOffset < nameLength) throw std::runtime_error("Truncated OLE source app");
  // The 65 bytes are everything besides the name and the data, both four-byte lengths included.
  // This has to hold before the data length behind the name may be loaded.
  if (size < nameLength + 65) throw std::runtime_error("Truncated OLE source");
  const std::uint64_t dataLength = loadU32Le(payload.data() + nameOffset + nameLength);
  // The match is exact, so surplus bytes at the end are refused as well as missing ones.
  if (size != nameLength + dataLength + 65) throw std::runtime_error("Truncated OLE payload");

  writeDxfGroup(out, 0, "OLE2FRAME");
  writeDxfEntityHead(cache, out, style);
  writeDxfGroup(out, 100, "AcDbOle2Frame");
  writeDxfInt(out, 70, loadU16Le(payload.data() + kOleAspectOffset));
  const auto* bytes = reinterpret_cast<const unsigned char*>(payload.data());
  writeDxfGroup(out, 3,
                std::string_view(reinterpret_cast<const char*>(bytes) + nameOffset, nameLength));
  writeDxfSourcePoint(source, out, kOleCornerOffsets[0], 10);
  writeDxfSourcePoint(source, out, kOleCornerOffsets[1], 11);
  writeDxfInt(out, 71, loadU16Le(payload.data() + kOleTypeOffset));
  writeDxfInt(out, 72, std::to_integer<int>(payload[kOleModeOffset]));
  writeDxfInt(out, 90, static_cast<std::int64_t>(dataLength));
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const unsigned char* data = bytes + nameOffset + nameLength + 4;
  std::string record;
  // Each byte becomes two digits, so a full record has 254 characters. 300 bytes of data give
  // records of 127, 127 and 46 bytes, and empty data gives none.
  for (std::uint64_t done = 0; done < dataLength; done += kOleBytesPerRecord) {
    const std::uint64_t count = std::min<std::uint64_t>(kOleBytesPerRecord, dataLength - done);
    record.clear();
    for (std::uint64_t i = 0; i < count; ++i) {
      record += kDigits[data[done + i] >> 4];
      record += kDigits[data[done + i] & 0xF];
    }
    writeDxfGroup(out, 310, record);
  }
  writeDxfGroup(out, 1, "OLE");
}

// Writes a path in the most exact form available: a conic when the source supplies a curve frame,
// else a spline, else a polyline through the stored points. An id without a path record writes
// nothing.
void writePath(std::ostream& out, const Document& document, std::uint64_t id,
               const CadEntitySource* source, const EntityStyle& style, DxfEntityHeadCache& cache) {
  const PathRecord* path = document.store.pathRecord(id);
  if (path == nullptr) return;
  if (source && source->kind == CadSourceKind::kSpatialMetadata) {
    // The source check has passed in writeDxfEntity: the plane is seen from above.
    const std::optional<CurveFrame> frame = readCurveFrame(source);
    // When writeDxfConic returns false, control goes on to the spline or polyline form below.
    if (frame && writeDxfConic(out, *frame, DxfObjectPlane::of(source), style, cache)) {
      return;
    }
  }
  if (path->spline) {
    writeDxfSpline(out, *path->spline, style, cache);
    return;
  }
  writeDxfLwpolyline(out, document.store.pathPoints(id), path->closed ? 1 : 0, style, cache,
                     path->vertices);
}

Aabb2 loopBox(std::span<const Vec2> loop) {
  Aabb2 box;
  for (const Vec2& point : loop)
    box.expand(point);
  return box;
}

// Writes a filled triangle or quadrilateral. SOLID numbers its corners in a zigzag, so the last
// two points of the loop change places: a loop 0, 1, 2, 3 is written as 0, 1, 3, 2. A triangle has
// point 2 both as its last and as its third point, which repeats it in groups 12 and 13 as the
// format expects.
void writeSolid(std::ostream& out, std::span<const Vec2> loop, const EntityStyle& style,
                DxfEntityHeadCache& cache) {
  if (loop.size() != 3 && loop.size() != 4) throw std::runtime_error("Invalid DWG SOLID polygon");
  writeDxfGroup(out, 0, "SOLID");
  writeDxfEntityHead(cache, out, style);
  writeDxfGroup(out, 100, "AcDbTrace");
  writePoint(out, 10, loop[0]);
  writePoint(out, 11, loop[1]);
  writePoint(out, 12, loop[loop.size() - 1]);
  writePoint(out, 13, loop[2]);
}

// Writes the loop as a mask over its bounding box. The box's lower left corner is the origin, its
// width and height are the two axis vectors, and the image is one unit by one unit, so the outline
// can be given in fractions of the box.
void writeWipeout(std::ostream& out, std::span<const Vec2> loop, bool hidden,
                  const EntityStyle& style, DxfEntityHeadCache& cache) {
  const Aabb2 box = loopBox(loop);
  const double width = box.maxX - box.minX;
  const double height = box.maxY - box.minY;
  // The sides are tested as "not greater than zero", which also refuses NaN. A box without width
  // or height would make the divisions below meaningless.
  if (loop.size() < 3 || !(width > 0.0) || !(height > 0.0))
    throw std::runtime_error("Invalid hidden WIPEOUT polygon");
  writeDxfGroup(out, 0, "WIPEOUT");
  writeDxfEntityHead(cache, out, style);
  writeDxfInt(out, 60, hidden ? 1 : 0);
  writeDxfGroup(out, 100, "AcDbWipeout");
  writeDxfInt(out, 90, 0);
  writePoint(out, 10, {box.minX, box.minY});
  writePoint(out, 11, {width, 0.0});
  writePoint(out, 12, {0.0, height});
  writeDxfReal(out, 13, 1.0);
  writeDxfReal(out, 23, 1.0);
  writeDxfInt(out, 70, 7);
  writeDxfInt(out, 280, 1);
  writeDxfInt(out, 281, 50);
  writeDxfInt(out, 282, 50);
  writeDxfInt(out, 283, 0);
  writeDxfInt(out, 71, 2);
  writeDxfInt(out, 91, static_cast<std::int64_t>(loop.size()));
  for (const Vec2& point : loop) {
    // Fractions run from -0.5 to 0.5 around the middle of the box. With a box from x = 10 to x =
    // 30, a point at x = 15 becomes 5 / 20 - 0.5 = -0.25.
    writeDxfReal(out, 14, (point.x - box.minX) / width - 0.5);
    writeDxfReal(out, 24, (point.y - box.minY) / height - 0.5);
  }
  writeDxfInt(out, 290, 0);
}

void writeLine(std::ostream& out, Vec2 start, Vec2 end, const EntityStyle& style,
               DxfEntityHeadCache& cache) {
  writeDxfGroup(out, 0, "LINE");
  writeDxfEntityHead(cache, out, style);
  writeDxfGroup(out, 100, "AcDbLine");
  writePoint(out, 10, start);
  writePoint(out, 11, end);
}

// Chooses the form by the material's kind: SOLID, WIPEOUT, HATCH, or the bare boundary loops as
// closed polylines. A pattern without definition lines gets those loops and then each of its
// generated segments as a LINE.
void writeSurface(std::ostream& out, const Document& document, std::uint64_t id,
                  const EntityStyle& style, DxfEntityHeadCache& cache) {
  const SurfaceMaterial* material = document.store.surfaceHatch(id);
  // A surface without a material counts as plain. The branches that dereference material are
  // entered only for other kinds, so the null pointer is not followed.
  const std::uint8_t kind = material ? material->kind : kMaterialPlain;
  if (kind == kMaterialSolidShape) {
    // A SOLID, like a WIPEOUT below, is made from loop 0 alone.
    writeSolid(out, document.store.surfaceLoopPoints(id, 0), style, cache);
    return;
  }
  if (kind == kMaterialHiddenWipeout || kind == kMaterialVisibleWipeout) {
    writeWipeout(out, document.store.surfaceLoopPoints(id, 0), kind == kMaterialHiddenWipeout,
                 style, cache);
    return;
  }
  const std::vector<std::vector<Vec2>> loops = document.store.surfaceLoops(id);
  // A pattern known only by its generated segments has no definition lines for a HATCH.
  const bool hatch = kind == kMaterialSolidFill ||
                     (kind == kMaterialPatternHatch && !material->patternLines.empty());
  if (hatch) return writeDxfHatch(out, loops, *material, style, cache);
  for (const std::vector<Vec2>& loop : loops)
    writeDxfLwpolyline(out, loop, 1, style, cache);
  if (kind != kMaterialPatternHatch) return;
  // One segment more than may be written shows a hatch the cap would cut.
  const std::vector<HatchSegment> segments =
      hatchPatternSegments(loops, *material, nullptr, kMaxDxfHatchSegments + 1);
  // The boundary polylines are already in the stream at this point, so the throw has to end the
  // whole export and not just this entity.
  if (segments.size() > kMaxDxfHatchSegments) {
    throw std::runtime_error(
        "Pattern HATCH exceeds 250000 DXF line segments; refusing lossy export");
  }
  for (const HatchSegment& segment : segments)
    writeLine(out, segment.start, segment.end, style, cache);
}

// Writes a DIMENSION up to its subclass groups, taking points from the dimension source when there
// is one and from the record otherwise. The common part picks groups 10 and 11, then the type
// decides which further points follow. The early returns are why the style overrides are written
// by the caller.
void writeDimensionGroups(std::ostream& out, const DimensionRecord& record, std::uint64_t id,
                          const CadEntitySource* source, const EntityStyle& style,
                          DxfEntityHeadCache& cache) {
  const std::uint8_t type = record.dimensionType;
  // An unknown subtype is refused before its first group is written.
  if (type > kMaxDimensionType)
    throw std::runtime_error("Unsupported DIMENSION subtype in DXF export");
  // A source of another kind has no points at the dimension offsets, so it is treated like no
  // source at all.
  const CadEntitySource* points =
      source && source->kind == CadSourceKind::kDimension ? source : nullptr;
  const bool radial = type == 3 || type == 4;
  // An angular dimension without its source keeps the definition points read with it.
  const bool angularFromRecord = type == 2 && points == nullptr;

  writeDxfGroup(out, 0, "DIMENSION");
  writeDxfEntityHead(cache, out, style);
  writeDxfGroup(out, 100, "AcDbDimension");
  // The block name is written only for a dimension that the context has given a block handle. An
  // export without a context leaves the group out.
  if (cache.context && cache.context->dimensionBlockHandles().contains(id))
    writeDxfGroup(out, 2, cache.context->dimensionBlockName(id));
  if (points) {
    writeDxfSourcePoint(*points, out, kDimensionDefinitionOffset, 10);
    writeDxfSourcePoint(*points, out, kDimensionTextOffset, 11);
  } else if (angularFromRecord) {
    // The four source points of an angular record are split up: 0 and 3 go here to groups 10 and
    // 11, while 1 and 2 follow as groups 15 and 16 in the subclass part.
    writePoint(out, 10, record.sourcePoints[0]);
    writePoint(out, 11, record.sourcePoints[3]);
  } else if (radial) {
    // In a radial record p2 is the definition point and p3 the text point. p1 follows later as
    // group 15.
    writePoint(out, 10, record.p2);
    writePoint(out, 11, record.p3);
  } else {
    // Group 11 is where the text's middle stands, which a reader compares with where it would
    // put the text itself.
    const std::optional<DimensionGeometry> geometry = buildDimensionGeometry(record);
    writePoint(out, 10, record.p3);
    // Without a valid geometry the text point falls back to the middle between p1 and p2.
    writePoint(out, 11,
               geometry && geometry->valid != 0
                   ? geometry->textAnchor
                   : Vec2{(record.p1.x + record.p2.x) * 0.5, (record.p1.y + record.p2.y) * 0.5});
  }
  // The 32 is a flag added to the subtype, saying that the dimension's block belongs to it alone.
  // Type 4 is written as 36.
  writeDxfInt(out, 70, type + 32);
  writeDxfGroup(out, 3, record.styleName);
  if (!record.textOverride.empty()) writeDxfGroup(out, 1, record.textOverride);
  if (record.metadata.hasTextRotation)
    writeDxfReal(out, 53, record.metadata.textRotation * kDxfDegreesPerRadian);

  if (radial) {
    writeDxfGroup(out, 100, type == 3 ? "AcDbDiametricDimension" : "AcDbRadialDimension");
    if (points) {
      // Entry 2 is the slot of group 15, the same one the angular loop below reads for i = 2.
      writeDxfSourcePoint(*points, out, kDimensionPointOffsets[2], 15);
    } else {
      writePoint(out, 15, record.p1);
    }
    writeDxfReal(out, 40, 0.0);
    return;
  }
  if (type == 2) {
    writeDxfGroup(out, 100, "AcDb2LineAngularDimension");
    if (points) {
      for (int i = 0; i < 4; ++i)
        writeDxfSourcePoint(*points, out, kDimensionPointOffsets[i], 13 + i);
      return;
    }
    writePoint(out, 13, record.p1);
    writePoint(out, 14, record.p2);
    writePoint(out, 15, record.sourcePoints[1]);
    writePoint(out, 16, record.sourcePoints[2]);
    return;
  }
  // What is neither radial nor angular is written as aligned. Type 0 then adds the rotated
  // subclass with its angle, which has to come after the aligned groups it extends.
  writeDxfGroup(out, 100, "AcDbAlignedDimension");
  if (points) {
    writeDxfSourcePoint(*points, out, kDimensionPointOffsets[0], 13);
    writeDxfSourcePoint(*points, out, kDimensionPointOffsets[1], 14);
  } else {
    writePoint(out, 13, record.p1);
    writePoint(out, 14, record.p2);
  }
  if (type == 0) {
    writeDxfGroup(out, 100, "AcDbRotatedDimension");
    writeDxfReal(out, 50, record.angle * kDxfDegreesPerRadian);
  }
}

// Writes the dimension and then its overrides against the named style. The overrides belong to the
// entity just written, so no other group 0 may come between the two calls.
void writeDimension(std::ostream& out, const Document& document, std::uint64_t id,
                    const CadEntitySource* source, const EntityStyle& style,
                    DxfEntityHeadCache& cache) {
  const std::optional<DimensionRecord> dimension = document.store.findDimension(id);
  if (!dimension) return;
  writeDimensionGroups(out, *dimension, id, source, style, cache);
  writeDxfDimStyleOverrides(out, cache.dimStyles, dimension->styleName, dimension->metadata);
}

// UTF-8 continuation bytes have the bit pattern 10xxxxxx. The letter é is C3 A9, and only A9
// passes this test.
bool isContinuationByte(char c) {
  return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// The length of the next group 3 chunk: at most 240 bytes, never ending inside a UTF-8 sequence.
std::size_t mtextChunkLength(std::string_view rest) {
  // The caller has to pass more than 240 bytes, because the loop reads rest[240], the first byte
  // after the chunk.
  std::size_t length = kMaxDxfMtextChunkBytes;
  // A continuation byte just after the cut means the cut splits a character. The inner loop walks
  // back to its lead byte and the chunk ends before it: with C3 at 239 and A9 at 240, back stays 1
  // and the length is 239.
  while (length > 0 && isContinuationByte(rest[length])) {
    std::size_t back = 1;
    while (back <= 5 && back <= length && isContinuationByte(rest[length - back]))
      ++back;
    if (back <= 5 && back <= length) return length - back;
    // No lead byte was found within five bytes, so the sequence is malformed and the search moves
    // six bytes down. From 240 the steps are 234, 228 and so on to 6 and then 0.
    length = length > 6 ? length - 6 : 0;
  }
  // A chunk of length zero would leave the caller's loop without progress, so it is an error.
  if (length == 0) throw std::runtime_error("invalid MTEXT UTF-8 chunk");
  return length;
}

// The style name is derived from the font's file, not stored with the text. With an empty font
// group 7 is left out and a reader takes its default style.
void writeTextStyleName(std::ostream& out, const TextRecord& text) {
  if (!text.font.empty()) writeDxfGroup(out, 7, dxfStyleNameForFont(dxfStyleFontFile(text.font)));
}

// Writes MTEXT for multi-line text, otherwise TEXT, or ATTDEF when a tag is given. The tag
// outranks isMText, so an attribute definition is written through the single-line branch even if
// its text is multi-line.
void writeText(std::ostream& out, const TextRecord& text, const DxfObjectPlane& plane,
               const EntityStyle& style, DxfEntityHeadCache& cache, std::string_view attdefTag) {
  if (text.isMText && attdefTag.empty()) {
    writeDxfGroup(out, 0, "MTEXT");
    writeDxfEntityHead(cache, out, style);
    writeDxfGroup(out, 100, "AcDbMText");
    // The block is placed by the point its drawing placed it by, which the import moved to the
    // top-left corner.
    const std::int32_t attachment = mtextAttachment(text.lineAlignment, text.attachmentRow);
    // The spacing factor: at 1 the lines stand 5/3 of the height apart.
    const double spacingFactor = text.lineSpacing / kMTextLinePitch;
    // An MTEXT is placed in world coordinates, at the height its source gave it.
    const Vec2 anchor = mtextAttachmentPoint({.attachment = attachment,
                                              .position = text.position,
                                              .height = text.height,
                                              .rotation = text.rotation,
                                              .boxWidth = text.boxWidth,
                                              .spacingFactor = spacingFactor,
                                              .text = text.text});
    writeDxfReal(out, 10, anchor.x);
    writeDxfReal(out, 20, anchor.y);
    writeDxfReal(out, 30, plane.elevation());
    plane.writeExtrusion(out);
    writeDxfReal(out, 40, text.height);
    writeDxfReal(out, 41, text.boxWidth);
    writeDxfInt(out, 71, attachment);
    writeDxfReal(out, 44, spacingFactor);
    // The rotation travels as a unit direction vector, not as an angle. Rotation 0 gives (1, 0).
    writePoint(out, 11, {std::cos(text.rotation), std::sin(text.rotation)});
    // The value is converted before it is split, so the chunk limit counts the bytes that are
    // actually written.
    const std::string value = dxfTextValue(text.text);
    std::string_view rest = value;
    // Full chunks go out as group 3 and the rest as group 1, which ends the text. 500 ASCII bytes
    // give chunks of 240 and 240 and a rest of 20, and a text of exactly 240 bytes needs no group
    // 3.
    while (rest.size() > kMaxDxfMtextChunkBytes) {
      const std::size_t length = mtextChunkLength(rest);
      writeDxfGroup(out, 3, rest.substr(0, length));
      rest.remove_prefix(length);
    }
    writeDxfGroup(out, 1, rest);
    writeTextStyleName(out, text);
    return;
  }
  writeDxfGroup(out, 0, attdefTag.empty() ? "TEXT" : "ATTDEF");
  writeDxfEntityHead(cache, out, style);
  writeDxfGroup(out, 100, "AcDbText");
  plane.writeThickness(out);
  // A TEXT is placed in its object coordinates: the drawing shows its plane from above.
  const Vec2 position = plane.objectPoint(text.position);
  double rotation = text.rotation;
  double height = text.height;
  double widthFactor = text.slant.widthFactor;
  // On a tilted plane the text's baseline and upright directions are carried into object
  // coordinates, where their lengths may change. The baseline gives the new rotation, the
  // upright's length scales the height, and the ratio of the two scales the width factor. With
  // lengths 1 and 2 the height doubles and the factor halves, so the letters keep their width.
  if (!plane.isWorldExtrusion()) {
    const Vec2 along = plane.objectDirection({std::cos(rotation), std::sin(rotation)});
    const Vec2 up = plane.objectDirection({-std::sin(rotation), std::cos(rotation)});
    const double upLength = std::hypot(up.x, up.y);
    rotation = std::atan2(along.y, along.x);
    height *= upLength;
    widthFactor *= std::hypot(along.x, along.y) / upLength;
  }
  writeDxfReal(out, 10, position.x);
  writeDxfReal(out, 20, position.y);
  writeDxfReal(out, 30, plane.elevation());
  writeDxfReal(out, 40, height);
  writeDxfGroup(out, 1, dxfTextValue(text.text));
  writeDxfReal(out, 50, rotation * kDxfDegreesPerRadian);
  // A factor of 1, like the oblique angle of 0 below, is the format's default and is left out.
  if (widthFactor != 1.0) writeDxfReal(out, 41, widthFactor);
  if (text.slant.obliqueAngle != 0.0)
    writeDxfReal(out, 51, text.slant.obliqueAngle * kDxfDegreesPerRadian);
  writeTextStyleName(out, text);
  plane.writeExtrusion(out);
  if (attdefTag.empty()) return;
  writeDxfGroup(out, 100, "AcDbAttributeDefinition");
  // The tag is written twice, as the prompt in group 3 and as the tag itself in group 2.
  writeDxfGroup(out, 3, attdefTag);
  writeDxfGroup(out, 2, attdefTag);
  writeDxfInt(out, 70,
              (style.flags & kStyleAttributeValuesHidden) != 0 ? kDxfAttributeInvisible : 0);
}

}  // namespace

void writeDxfSourcePoint(const CadEntitySource& source, std::ostream& out, std::uint64_t offset,
                         int code) {
  const Vec2 point = source.placedPointAt(offset);
  writeDxfReal(out, code, point.x);
  writeDxfReal(out, code + 10, point.y);
  // The placement acts on x and y only. The height is read as stored, 16 bytes on, past the two
  // 8-byte coordinates.
  writeDxfReal(out, code + 20, source.coordinateAt(offset + 16));
}

void writeDxfEntity(std::ostream& out, const Document& document, std::uint64_t entityId,
                    const EntityStyle& style, DxfEntityHeadCache& cache,
                    std::string_view attdefTag) {
  const auto kind = static_cast<EntityKind>(document.store.entityKind(entityId));
  const std::shared_ptr<const CadEntitySource> source = document.store.cadSource(entityId);
  // Sources come before the kind, since some of them replace the stored record altogether. Cases
  // that break out of this switch are written by kind below, among them a dimension source, which
  // is passed on to writeDimension.
  if (source) {
    switch (source->kind) {
      case CadSourceKind::kAcisRegion:
        throw std::runtime_error(
            "REGION ACIS source is preserved in KVBIN; DWG/DXF ACIS writing is not available. "
            "Save KVBIN to retain exact source data.");
      case CadSourceKind::kSpatialMetadata:
        // This check has to run before any writer uses the source: writePath builds its conic on
        // the plane having passed it.
        checkDxfSpatialSource(*source, kind, entityId);
        // Only surfaces can turn out to be images. When writeDxfImage returns false the surface is
        // written in the ordinary way.
        if (kind == EntityKind::kSurface &&
            writeDxfImage(out, document.store, entityId, *source, style, cache))
          return;
        break;
      case CadSourceKind::kFace3d:
        writeFace(out, *source, style, cache);
        return;
      case CadSourceKind::kRay:
        writeDxfRay(out, document.store, entityId, *source, style, cache);
        return;
      case CadSourceKind::kOleObject:
        writeOleFrame(out, *source, style, cache);
        return;
      default:
        break;
    }
  }
  switch (kind) {
    case EntityKind::kLine:
      if (const std::optional<LineRecord> line = document.store.findLine(entityId))
        writeLine(out, line->a, line->b, style, cache);
      return;
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
      writePath(out, document, entityId, source.get(), style, cache);
      return;
    case EntityKind::kSurface:
      writeSurface(out, document, entityId, style, cache);
      return;
    case EntityKind::kPoint:
      if (const std::optional<PointRecord> point = document.store.findPoint(entityId)) {
        writeDxfGroup(out, 0, "POINT");
        writeDxfEntityHead(cache, out, style);
        writeDxfGroup(out, 100, "AcDbPoint");
        writePoint(out, 10, point->position);
      }
      return;
    case EntityKind::kDimension:
      writeDimension(out, document, entityId, source.get(), style, cache);
      return;
    // The attribute tag matters for text alone, and the other kinds ignore it.
    case EntityKind::kText:
      if (const TextRecord* text = document.store.textRecord(entityId))
        writeText(out, *text, DxfObjectPlane::of(source.get()), style, cache, attdefTag);
      return;
    default:
      return;
  }
}

}  // namespace kv
