// Entity records of the native drawing file written: the style block, the bodies by kind and the
// lengths they announce; entity_record_reader.cpp reads them back.
#include "document_io/kvbin/entity_records.h"

#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/codec/binary_record_writer.h"
#include "core/store/geometry_store.h"
#include "document_io/kvbin/entity_record_bits.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "document_io/kvbin/style_tail.h"

namespace kv {

namespace {

using namespace kvbin_record;

// Encodes entities of the geometry store as record bodies: style block, body by kind, optional
// style tail. kvbinEntityBodyLength works out the byte count and writeKvbinEntity produces the
// bytes, each walking the record on its own, so a field added to one must be added to the other
// and to the reader. Both run the same checks on paths, surfaces, dimensions and text sizes. Both
// also derive from the style tail whether a dimension or text is written in full. The length and
// the style word are returned to the caller, not written here.
void writeVec2(BinaryRecordWriter& writer, Vec2 point) {
  writeF64(writer, point.x);
  writeF64(writer, point.y);
}

// Compares in 64 bits before narrowing, so an oversized body fails and is not announced with a
// wrapped length.
std::uint32_t checkedBodyLength(std::uint64_t length) {
  if (length > kKvbinMaxBodyBytes) throw std::runtime_error("entity record exceeds 4 GiB");
  return static_cast<std::uint32_t>(length);
}

// Such a dimension is stored as its three points alone. The reader then supplies type 1, default
// metadata and the name Standard, which is why an empty name counts the same as that one.
bool isCompactDimension(const DimensionRecord& record) {
  return record.dimensionType == 1 &&
         (record.styleName.empty() || record.styleName == kStandardStyle) &&
         record.textOverride.empty() && record.metadata == DimensionMetadata{};
}

// The reader refuses these values, so a record holding them must not be written.
void checkDimensionWritable(const DimensionRecord& record) {
  const DimensionMetadata& meta = record.metadata;
  // The finite test is needed beside the sign test because NaN does not compare as less than 0.
  // The text rotation is tested only when its flag is set, as only then is it written.
  if (record.dimensionType > kMaxDimensionType || !std::isfinite(record.angle) ||
      !meta.isWithinLimits() || (meta.hasTextRotation && !std::isfinite(meta.textRotation)) ||
      !std::isfinite(meta.dimScale) || meta.dimScale < 0.0 ||
      std::any_of(meta.sourceOptions.begin(), meta.sourceOptions.end(),
                  [](std::int32_t v) { return v < -1 || v > kMaxDimensionOption; })) {
    throw std::runtime_error("invalid dimension record");
  }
  requireKvbinStringFits(record.styleName.size());
  requireKvbinStringFits(record.textOverride.size());
}

// Mirrors the limits of readPathBody. The two kind tests keep a polyline from holding a spline and
// a curve from holding vertices, so the extension byte does not get both bits, a value the reader
// refuses.
void checkPathWritable(const PathRecord& record, std::size_t pointCount) {
  if (pointCount == 0) throw std::runtime_error("invalid path record");
  if (pointCount > kKvbinMaxPathPoints) throw std::runtime_error("path exceeds point limit");
  if (record.kind == EntityKind::kPolyline && record.spline) {
    throw std::runtime_error("unsupported path extension");
  }
  if (record.kind == EntityKind::kCurve && !record.vertices.empty()) {
    throw std::runtime_error("polyline extension on non-polyline");
  }
  if (record.vertices.size() > kKvbinMaxPathPoints) {
    throw std::runtime_error("path exceeds point limit");
  }
  if (record.spline && !record.spline->isValid()) {
    throw std::runtime_error("invalid persistent NURBS spline");
  }
}

// Runs from both the length calculation and the writer, so neither relies on the other having been
// called. A loop needs at least 3 points; dashes are limited per line, not in total.
void checkSurfaceWritable(const GeometryStore& store, std::uint64_t id,
                          const SurfaceMaterial& material) {
  const std::uint32_t loops = store.surfaceLoopCount(id);
  if (loops == 0 || loops > kKvbinMaxSurfaceLoops) {
    throw std::runtime_error("surface exceeds loop limit");
  }
  for (std::uint32_t i = 0; i < loops; ++i) {
    const std::size_t points = store.surfaceLoopPoints(id, i).size();
    if (points < 3 || points > kKvbinMaxPathPoints) {
      throw std::runtime_error("surface loop exceeds point limit");
    }
  }
  if (material.segments.size() > kKvbinMaxHatchItems) {
    throw std::runtime_error("surface hatch segment limit exceeded");
  }
  if (material.patternLines.size() > kKvbinMaxHatchItems) {
    throw std::runtime_error("surface hatch pattern-line limit exceeded");
  }
  for (const HatchLineFamily& line : material.patternLines) {
    if (line.dashes.size() > kKvbinMaxHatchItems) {
      throw std::runtime_error("surface hatch dash limit exceeded");
    }
  }
  requireKvbinStringFits(material.imagePath.size());
  for (const std::string& text : material.strings)
    requireKvbinStringFits(text.size());
  requireKvbinStringFits(material.patternName.size());
}

std::uint64_t surfaceBodyLength(const GeometryStore& store, std::uint64_t id) {
  // A surface without a stored material is sized as a default one; writeSurfaceBody must make the
  // same substitution for the length to hold.
  const SurfaceMaterial* material = store.surfaceHatch(id);
  const SurfaceMaterial fallback;
  const SurfaceMaterial& used = material ? *material : fallback;
  checkSurfaceWritable(store, id, used);
  // 12 bytes of style block and 4 for the loop count.
  std::uint64_t length = 16;
  const std::uint32_t loops = store.surfaceLoopCount(id);
  for (std::uint32_t i = 0; i < loops; ++i) {
    length += 4 + 16ull * store.surfaceLoopPoints(id, i).size();
  }
  // 56 bytes of fixed fill fields, six string length fields (24) and two list counts (8) make 88.
  // One loop of 4 points with empty strings and no hatch comes to 16 + 68 + 88 = 172.
  length += 88 + used.imagePath.size() + used.patternName.size();
  for (const std::string& text : used.strings)
    length += text.size();
  length += 32ull * used.segments.size();
  for (const HatchLineFamily& line : used.patternLines)
    length += 44 + 8ull * line.dashes.size();
  return length;
}

// A body followed by a style tail is written whole, every optional part present, so that the
// tail is where an older reader stops reading.
std::uint64_t dimensionBodyLength(const DimensionRecord& record, bool whole) {
  checkDimensionWritable(record);
  // 12 bytes of style block and 48 for three points.
  if (isCompactDimension(record) && !whole) return 60;
  // The 60 of the compact form, 24 for type, angle and padding, and 8 for two string length
  // fields.
  std::uint64_t length = 92 + record.styleName.size() + record.textOverride.size();
  const DimensionMetadata& meta = record.metadata;
  if (meta == DimensionMetadata{} && !whole) return length;
  // DIM1 has 32 fixed bytes, DIM2 has 60, and their five strings need 20 for length fields: 112.
  // The 16 for a rotation are its tag, flag and value, and the final 48 are DIM4. A full record
  // with empty strings and no rotation is 92 + 112 + 48 = 252.
  length += 112 + meta.textPrefix.size() + meta.textSuffix.size() + meta.sourceFont.size() +
            meta.textStyleName.size() + meta.arrowBlockName.size();
  if (meta.hasTextRotation) length += 16;
  return length + 48;
}

// The order is the one readStyle expects. The plot colour index is not among these 12 bytes; it
// travels in the word from kvbinStyleWord.
void writeStyleBlock(BinaryRecordWriter& writer, const EntityStyle& style) {
  const KvbinStyleBlock block = kvbinStyleBlock(style);
  writer.writeU32(block.color);
  writer.writeU32(block.layer);
  writer.writeU16(block.flags);
  writer.writeU16(block.linetype);
}

void writePathBody(BinaryRecordWriter& writer, const GeometryStore& store, std::uint64_t id) {
  const PathRecord* record = store.pathRecord(id);
  if (record == nullptr) throw std::runtime_error("invalid path record");
  const std::span<const Vec2> points = store.pathPoints(id);
  checkPathWritable(*record, points.size());
  const bool hasVertices = !record->vertices.empty();
  const bool hasSpline = record->spline.has_value();
  writer.writeU8(record->closed ? 1 : 0);
  writer.writeU8((hasVertices ? kPathHasVertices : 0) | (hasSpline ? kPathHasSpline : 0));
  writer.writeU16(0);
  // The exact geometry replaces the point list, but the reader demands at least one point, so the
  // first is written as a filler. checkPathWritable has already refused an empty list, which
  // front() relies on.
  if (hasVertices || hasSpline) {
    writer.writeU32(1);
    writeVec2(writer, points.front());
  } else {
    writer.writeU32(static_cast<std::uint32_t>(points.size()));
    for (const Vec2& point : points)
      writeVec2(writer, point);
  }
  if (hasVertices) {
    writer.writeU32(static_cast<std::uint32_t>(record->vertices.size()));
    for (const PolylineVertex& vertex : record->vertices) {
      writeVec2(writer, vertex.point);
      writeF64(writer, vertex.bulge);
      writeF64(writer, vertex.startWidth);
      writeF64(writer, vertex.endWidth);
    }
  }
  if (hasSpline) {
    const NurbsCurveData& spline = *record->spline;
    writer.writeU32(spline.degree);
    writer.writeU32(spline.flags);
    writer.writeU32(static_cast<std::uint32_t>(spline.controlPoints.size()));
    writer.writeU32(static_cast<std::uint32_t>(spline.knots.size()));
    // All knots go first, then each control point with its weight, as readPathBody expects. The
    // second loop indexes the weights by control point, so there must be a weight for each.
    for (double knot : spline.knots)
      writeF64(writer, knot);
    for (std::size_t i = 0; i < spline.controlPoints.size(); ++i) {
      writeVec2(writer, spline.controlPoints[i]);
      writeF64(writer, spline.weights[i]);
    }
  }
}

// The pattern name and both list counts are written even when empty. The reader takes any bytes
// left for these parts, so without them a style tail would be read as a pattern name.
void writeSurfaceBody(BinaryRecordWriter& writer, const GeometryStore& store, std::uint64_t id) {
  const SurfaceMaterial* material = store.surfaceHatch(id);
  const SurfaceMaterial fallback;
  const SurfaceMaterial& used = material ? *material : fallback;
  checkSurfaceWritable(store, id, used);
  const std::uint32_t loops = store.surfaceLoopCount(id);
  writer.writeU32(loops);
  for (std::uint32_t i = 0; i < loops; ++i) {
    const std::span<const Vec2> points = store.surfaceLoopPoints(id, i);
    writer.writeU32(static_cast<std::uint32_t>(points.size()));
    for (const Vec2& point : points)
      writeVec2(writer, point);
  }
  writer.writeU8(used.kind);
  writer.writeU8(0);
  writer.writeU16(0);
  writer.writeU32(used.color);
  writeF64(writer, used.opacity);
  for (double value : used.params)
    writeF64(writer, value);
  writeF64(writer, used.patternScale);
  writeF64(writer, used.patternAngle);
  writer.writeString(used.imagePath);
  for (const std::string& text : used.strings)
    writer.writeString(text);
  writer.writeString(used.patternName);
  writer.writeU32(static_cast<std::uint32_t>(used.segments.size()));
  for (const auto& segment : used.segments) {
    writeVec2(writer, segment.first);
    writeVec2(writer, segment.second);
  }
  writer.writeU32(static_cast<std::uint32_t>(used.patternLines.size()));
  for (const HatchLineFamily& line : used.patternLines) {
    writeF64(writer, line.angle);
    writeVec2(writer, line.base);
    writeVec2(writer, line.offset);
    // The dash count sits inside each line, so lines differ in size: 44 bytes plus 8 for each
    // dash.
    writer.writeU32(static_cast<std::uint32_t>(line.dashes.size()));
    for (double dash : line.dashes)
      writeF64(writer, dash);
  }
}

// Stops early at the same two places as dimensionBodyLength, and the conditions must stay alike in
// both. whole overrides both stops, since a style tail straight after the points would be read as
// the dimension type.
void writeDimensionBody(BinaryRecordWriter& writer, const DimensionRecord& record, bool whole) {
  checkDimensionWritable(record);
  writeVec2(writer, record.p1);
  writeVec2(writer, record.p2);
  writeVec2(writer, record.p3);
  if (isCompactDimension(record) && !whole) return;
  // The type and seven zeros fill 8 bytes. The reader passes over these zeros and over the 8-byte
  // zero after the angle.
  writer.writeU8(record.dimensionType);
  for (int i = 0; i < 7; ++i)
    writer.writeU8(0);
  writeF64(writer, record.angle);
  writer.writeU64(0);
  writer.writeString(record.styleName);
  writer.writeString(record.textOverride);
  const DimensionMetadata& meta = record.metadata;
  // Default metadata needs no further parts, because the reader starts from the same defaults.
  if (meta == DimensionMetadata{} && !whole) return;
  writer.writeU32(kKvbinDim1Tag);
  writer.writeU32(static_cast<std::uint32_t>(meta.precision));
  writeF64(writer, meta.linearScale);
  writeF64(writer, meta.textHeight);
  writeF64(writer, meta.arrowSize);
  writer.writeString(meta.textPrefix);
  writer.writeString(meta.textSuffix);
  // DIM2 goes out whenever DIM1 does: the reader takes whatever follows DIM1 for DIM2 and throws
  // on another tag.
  writer.writeU32(kKvbinDim2Tag);
  writeF64(writer, meta.textGap);
  writeF64(writer, meta.extensionOffset);
  writeF64(writer, meta.extensionOverrun);
  writeF64(writer, meta.dimLineExtension);
  writeF64(writer, meta.auxScale);
  writer.writeU32(static_cast<std::uint32_t>(meta.dimLineColor));
  writer.writeU32(static_cast<std::uint32_t>(meta.extLineColor));
  writer.writeU32(static_cast<std::uint32_t>(meta.textColor));
  writer.writeU32(static_cast<std::uint32_t>(meta.suppressFlags));
  writer.writeString(meta.sourceFont);
  writer.writeString(meta.textStyleName);
  writer.writeString(meta.arrowBlockName);
  // Without a rotation the part is left out, and the reader then meets the DIM4 tag directly.
  if (meta.hasTextRotation) {
    writer.writeU32(kKvbinDim3Tag);
    writer.writeU32(1);
    writeF64(writer, meta.textRotation);
  }
  writer.writeU32(kKvbinDim4Tag);
  writeF64(writer, meta.dimScale);
  for (std::int32_t option : meta.sourceOptions) {
    writer.writeU32(static_cast<std::uint32_t>(option));
  }
}

// The bytes a text body holds after its line spacing: its slant (two reals), then its lines'
// alignment and its attachment row (two bytes in eight). Readers skip what a body holds beyond the
// fields they know, so an upright, left-aligned text of the font's width is written as before,
// without them.
constexpr std::uint64_t kTextSlantBytes = 16;
constexpr std::uint64_t kTextAlignmentBytes = 8;

// Returns 24, 16 or 0. Fields are found by position, so a text with the default slant but another
// alignment still gets its slant written in front: 24 bytes. A slanted text with default alignment
// and row takes 16.
std::uint64_t textTailBytes(const TextRecord& record, bool whole) {
  if (whole || record.lineAlignment != kTextLinesLeft || record.attachmentRow != kTextRowTop)
    return kTextSlantBytes + kTextAlignmentBytes;
  return record.slant != TextSlant{} ? kTextSlantBytes : 0;
}

// Font, box width and line spacing are written for every text, although the reader accepts a body
// that ends before them. Only what follows the line spacing depends on the record.
void writeTextBody(BinaryRecordWriter& writer, const TextRecord& record, bool whole) {
  requireKvbinStringFits(record.text.size());
  requireKvbinStringFits(record.font.size());
  writeVec2(writer, record.position);
  writeF64(writer, record.height);
  writeF64(writer, record.rotation);
  writer.writeString(record.text);
  writer.writeString(record.font);
  writer.writeU8(record.isMText ? 1 : 0);
  writer.writeU8(0);
  writer.writeU16(0);
  writer.writeU32(0);
  writeF64(writer, record.boxWidth);
  writeF64(writer, record.lineSpacing);
  const std::uint64_t tail = textTailBytes(record, whole);
  // The tail is 0, 16 or 24, so this test covers the slant in both longer forms and the next one
  // only the longest.
  if (tail >= kTextSlantBytes) {
    writeF64(writer, record.slant.widthFactor);
    writeF64(writer, record.slant.obliqueAngle);
  }
  if (tail == kTextSlantBytes + kTextAlignmentBytes) {
    writer.writeU8(record.lineAlignment);
    writer.writeU8(record.attachmentRow);
    writer.writeU16(0);
    writer.writeU32(0);
  }
}

}  // namespace

void failStoredEntityId() {
  throw std::runtime_error("duplicate or invalid stable EntityId in KVBIN06");
}

// Counts style block, body and tail, the same span the reader measures from the start of the style
// block. A non-zero tail asks for the full form of a dimension or text, exactly as whole does in
// writeKvbinEntity.
std::uint32_t kvbinEntityBodyLength(const GeometryStore& store, std::uint64_t id) {
  const std::uint64_t tail = kvbinStyleTailBytes(store.entityStyleOrDefault(id));
  switch (static_cast<EntityKind>(store.entityKind(id))) {
    case EntityKind::kLine:
      // 12 bytes of style block and 32 for two points; a point entity has 12 + 16 = 28.
      return checkedBodyLength(44 + tail);
    case EntityKind::kPoint:
      return checkedBodyLength(28 + tail);
    case EntityKind::kPolyline:
    case EntityKind::kCurve: {
      const PathRecord* record = store.pathRecord(id);
      if (record == nullptr) throw std::runtime_error("invalid path record");
      const std::size_t points = store.pathPoints(id).size();
      checkPathWritable(*record, points);
      // 12 bytes of style block and 8 for closed flag, extension, padding and point count.
      std::uint64_t length = 20 + tail;
      if (!record->vertices.empty() || record->spline) {
        // The single filler point. A polyline with 2 vertices comes to 20 + 16 + 4 + 80 = 120
        // before the tail.
        length += 16;
      } else {
        length += 16ull * points;
      }
      if (!record->vertices.empty()) length += 4 + 40ull * record->vertices.size();
      if (record->spline) {
        // Four 32-bit fields, then 8 bytes for each real: 4 control points and 8 knots add 16 +
        // 160.
        length += 16 + 8ull * (3ull * record->spline->controlPoints.size() +
                               record->spline->knots.size());
      }
      return checkedBodyLength(length);
    }
    case EntityKind::kSurface:
      return checkedBodyLength(surfaceBodyLength(store, id) + tail);
    case EntityKind::kDimension: {
      const std::optional<DimensionRecord> record = store.findDimension(id);
      if (!record) throw std::runtime_error("invalid dimension record");
      return checkedBodyLength(dimensionBodyLength(*record, tail != 0) + tail);
    }
    case EntityKind::kText: {
      const TextRecord* record = store.textRecord(id);
      if (record == nullptr) throw std::runtime_error("invalid text record");
      requireKvbinStringFits(record->text.size());
      requireKvbinStringFits(record->font.size());
      // The 76 are 12 of style block, 32 for position, height and rotation, 8 for two string
      // length fields, and 24 from the MText flag to the line spacing.
      return checkedBodyLength(76ull + record->text.size() + record->font.size() +
                               textTailBytes(*record, tail != 0) + tail);
    }
    default:
      throw std::runtime_error("unsupported entity in KVBIN06");
  }
}

// Bit 15 of the stored flags follows generatedOutput, whatever style.flags has there: flags 0x8003
// with generatedOutput 0 become 0x0003.
KvbinStyleBlock kvbinStyleBlock(const EntityStyle& style) {
  std::uint16_t flags = style.flags & 0x7FFF;
  if (style.generatedOutput != 0) flags |= 0x8000;
  return {style.color, static_cast<std::uint32_t>(style.layerId), flags,
          static_cast<std::uint16_t>(style.linetypeCode)};
}

// Index 7 gives 0x8007, or 0x8107 with generated output. The top bit tells kvbinEntityStyle to
// take the index from this word and not from the flags.
std::uint16_t kvbinStyleWord(const EntityStyle& style) {
  return static_cast<std::uint16_t>(kWordCurrentLayout | style.plotColorIndex |
                                    (style.generatedOutput != 0 ? kWordHasSecondByte : 0));
}

// controlCount is 64 bits wide, so adding the degree and 1 cannot wrap before the knot limit is
// tested. The reader calls this before it reserves memory for the counts.
void checkKvbinSplineCounts(std::uint32_t degree, std::uint64_t controlCount) {
  if (degree < 1 || degree > kKvbinMaxSplineDegree || controlCount < kKvbinMinSplineControlPoints ||
      controlCount > kKvbinMaxSplineControlPoints ||
      controlCount + degree + 1 > kKvbinMaxSplineKnots) {
    throw std::runtime_error("invalid KVBIN06 NURBS payload dimensions");
  }
}

// Applied to values just read; checkDimensionWritable holds the same ranges on the writing side,
// so the two must change together. A scale of 0 is accepted.
void checkKvbinDimensionScale(const DimensionMetadata& meta) {
  if (!std::isfinite(meta.dimScale) || meta.dimScale < 0.0) {
    throw std::runtime_error("Invalid DIM4 DIMSCALE");
  }
  for (std::int32_t option : meta.sourceOptions) {
    if (option < -1 || option > kMaxDimensionOption) {
      throw std::runtime_error("Invalid DIM4 source DIMSTYLE option");
    }
  }
}

// Writes neither id, kind, length nor style word, which readKvbinEntity takes as arguments. The
// style block goes out before the body is checked, so an exception leaves a partial record in the
// writer. Calling kvbinEntityBodyLength first brings up path, surface, dimension and text errors
// before a byte is written.
void writeKvbinEntity(BinaryRecordWriter& writer, const GeometryStore& store, std::uint64_t id) {
  const EntityKind kind = static_cast<EntityKind>(store.entityKind(id));
  const EntityStyle style = store.entityStyleOrDefault(id);
  const bool whole = kvbinStyleTailBytes(style) != 0;
  writeStyleBlock(writer, style);
  switch (kind) {
    case EntityKind::kLine: {
      const std::optional<LineRecord> record = store.findLine(id);
      if (!record) throw std::runtime_error("invalid line record");
      writeVec2(writer, record->a);
      writeVec2(writer, record->b);
      break;
    }
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
      writePathBody(writer, store, id);
      break;
    case EntityKind::kSurface:
      writeSurfaceBody(writer, store, id);
      break;
    case EntityKind::kPoint: {
      const std::optional<PointRecord> record = store.findPoint(id);
      if (!record) throw std::runtime_error("invalid point record");
      writeVec2(writer, record->position);
      break;
    }
    case EntityKind::kDimension: {
      const std::optional<DimensionRecord> record = store.findDimension(id);
      if (!record) throw std::runtime_error("invalid dimension record");
      writeDimensionBody(writer, *record, whole);
      break;
    }
    case EntityKind::kText: {
      const TextRecord* record = store.textRecord(id);
      if (record == nullptr) throw std::runtime_error("invalid text record");
      writeTextBody(writer, *record, whole);
      break;
    }
    default:
      throw std::runtime_error("unsupported entity in KVBIN06");
  }
  // The tail has to come last, because the reader looks for it in whatever the body readers have
  // left over.
  writeKvbinStyleTail(writer, style);
}

}  // namespace kv
