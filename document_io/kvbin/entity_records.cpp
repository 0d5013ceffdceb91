// Entity records of the native drawing file: style block, bodies by kind, announced lengths
// and the bounded body reader.
#include "document_io/kvbin/entity_records.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/codec/binary_record_reader.h"
#include "core/codec/binary_record_writer.h"
#include "core/store/geometry_store.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "document_io/kvbin/record_bounds.h"
#include "document_io/kvbin/style_tail.h"

namespace kv {

namespace {

// Elements reserved up front for a list whose count came from the file; the rest grows as the
// bytes actually arrive, so a forged count cannot make a large allocation.
constexpr std::uint16_t kWordHasSecondByte = 0x0100;
constexpr std::uint16_t kWordReservedBits = 0x7E00;
constexpr std::uint16_t kWordCurrentLayout = 0x8000;
constexpr std::uint8_t kPathHasVertices = 0x1;
constexpr std::uint8_t kPathHasSpline = 0x2;
// Options of the source dimension style lie in this range; -1 means unset.
constexpr std::int32_t kMaxDimensionOption = 65535;
constexpr const char* kStandardStyle = "Standard";

void writeVec2(BinaryRecordWriter& writer, Vec2 point) {
  writeF64(writer, point.x);
  writeF64(writer, point.y);
}

Vec2 readVec2(BinaryRecordReader& reader) {
  const double x = readF64(reader);
  const double y = readF64(reader);
  return Vec2{x, y};
}

std::uint32_t checkedBodyLength(std::uint64_t length) {
  if (length > kKvbinMaxBodyBytes) throw std::runtime_error("entity record exceeds 4 GiB");
  return static_cast<std::uint32_t>(length);
}

bool isCompactDimension(const DimensionRecord& record) {
  return record.dimensionType == 1 &&
         (record.styleName.empty() || record.styleName == kStandardStyle) &&
         record.textOverride.empty() && record.metadata == DimensionMetadata{};
}

// The reader refuses these values, so a record holding them must not be written.
void checkDimensionWritable(const DimensionRecord& record) {
  const DimensionMetadata& meta = record.metadata;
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
  const SurfaceMaterial* material = store.surfaceHatch(id);
  const SurfaceMaterial fallback;
  const SurfaceMaterial& used = material ? *material : fallback;
  checkSurfaceWritable(store, id, used);
  std::uint64_t length = 16;
  const std::uint32_t loops = store.surfaceLoopCount(id);
  for (std::uint32_t i = 0; i < loops; ++i) {
    length += 4 + 16ull * store.surfaceLoopPoints(id, i).size();
  }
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
  if (isCompactDimension(record) && !whole) return 60;
  std::uint64_t length = 92 + record.styleName.size() + record.textOverride.size();
  const DimensionMetadata& meta = record.metadata;
  if (meta == DimensionMetadata{} && !whole) return length;
  length += 112 + meta.textPrefix.size() + meta.textSuffix.size() + meta.sourceFont.size() +
            meta.textStyleName.size() + meta.arrowBlockName.size();
  if (meta.hasTextRotation) length += 16;
  return length + 48;
}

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
    for (double knot : spline.knots)
      writeF64(writer, knot);
    for (std::size_t i = 0; i < spline.controlPoints.size(); ++i) {
      writeVec2(writer, spline.controlPoints[i]);
      writeF64(writer, spline.weights[i]);
    }
  }
}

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
    writer.writeU32(static_cast<std::uint32_t>(line.dashes.size()));
    for (double dash : line.dashes)
      writeF64(writer, dash);
  }
}

void writeDimensionBody(BinaryRecordWriter& writer, const DimensionRecord& record, bool whole) {
  checkDimensionWritable(record);
  writeVec2(writer, record.p1);
  writeVec2(writer, record.p2);
  writeVec2(writer, record.p3);
  if (isCompactDimension(record) && !whole) return;
  writer.writeU8(record.dimensionType);
  for (int i = 0; i < 7; ++i)
    writer.writeU8(0);
  writeF64(writer, record.angle);
  writer.writeU64(0);
  writer.writeString(record.styleName);
  writer.writeString(record.textOverride);
  const DimensionMetadata& meta = record.metadata;
  if (meta == DimensionMetadata{} && !whole) return;
  writer.writeU32(kKvbinDim1Tag);
  writer.writeU32(static_cast<std::uint32_t>(meta.precision));
  writeF64(writer, meta.linearScale);
  writeF64(writer, meta.textHeight);
  writeF64(writer, meta.arrowSize);
  writer.writeString(meta.textPrefix);
  writer.writeString(meta.textSuffix);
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

std::uint64_t textTailBytes(const TextRecord& record, bool whole) {
  if (whole || record.lineAlignment != kTextLinesLeft || record.attachmentRow != kTextRowTop)
    return kTextSlantBytes + kTextAlignmentBytes;
  return record.slant != TextSlant{} ? kTextSlantBytes : 0;
}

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

EntityStyle readStyle(BinaryRecordReader& reader, EntityKind kind, std::uint16_t word) {
  KvbinStyleBlock block;
  block.color = reader.readU32();
  block.layer = reader.readU32();
  block.flags = reader.readU16();
  block.linetype = reader.readU16();
  return kvbinEntityStyle(block, kind, word);
}

struct BodyCursor {
  BinaryRecordReader& reader;
  std::uint64_t start;
  std::uint32_t length;

  void require(std::uint64_t n) const { requireRecordBytes(reader, start, length, n); }
  std::uint64_t left() const { return recordBytesLeft(reader, start, length); }
  std::string string() const { return readRecordString(reader, start, length); }
};

std::vector<Vec2> readPoints(const BodyCursor& body, std::uint32_t count) {
  body.require(16ull * count);
  std::vector<Vec2> points;
  points.reserve(std::min<std::size_t>(count, kKvbinReserveCap));
  for (std::uint32_t i = 0; i < count; ++i)
    points.push_back(readVec2(body.reader));
  return points;
}

std::uint64_t readPathBody(const BodyCursor& body, GeometryStore& store, EntityKind kind,
                           const EntityStyle& style) {
  BinaryRecordReader& reader = body.reader;
  body.require(8);
  const bool closed = reader.readU8() != 0;
  const std::uint8_t extension = reader.readU8();
  reader.readU16();
  if (extension > 2 || (kind == EntityKind::kPolyline && (extension & kPathHasSpline))) {
    throw std::runtime_error("unsupported path extension");
  }
  const std::uint32_t pointCount = reader.readU32();
  if (pointCount < 1 || pointCount > kKvbinMaxPathPoints) {
    throw std::runtime_error("invalid KVBIN06 path point count");
  }
  std::vector<Vec2> points = readPoints(body, pointCount);
  if (extension & kPathHasVertices) {
    if (kind != EntityKind::kPolyline) {
      throw std::runtime_error("polyline extension on non-polyline");
    }
    body.require(4);
    const std::uint32_t vertexCount = reader.readU32();
    if (vertexCount < 1 || vertexCount > kKvbinMaxPathPoints) {
      throw std::runtime_error("invalid polyline vertex count");
    }
    body.require(40ull * vertexCount);
    std::vector<PolylineVertex> vertices;
    vertices.reserve(std::min<std::size_t>(vertexCount, kKvbinReserveCap));
    for (std::uint32_t i = 0; i < vertexCount; ++i) {
      PolylineVertex vertex;
      vertex.point = readVec2(reader);
      vertex.bulge = readF64(reader);
      vertex.startWidth = readF64(reader);
      vertex.endWidth = readF64(reader);
      vertices.push_back(vertex);
    }
    return store.addPolyline(vertices, closed, style);
  }
  if (extension & kPathHasSpline) {
    body.require(16);
    NurbsCurveData spline;
    spline.degree = reader.readU32();
    spline.flags = reader.readU32();
    const std::uint32_t controlCount = reader.readU32();
    const std::uint32_t knotCount = reader.readU32();
    checkKvbinSplineCounts(spline.degree, controlCount);
    if (knotCount != static_cast<std::uint64_t>(controlCount) + spline.degree + 1) {
      throw std::runtime_error("invalid KVBIN06 NURBS payload dimensions");
    }
    body.require(8ull * (3ull * controlCount + knotCount));
    spline.knots.reserve(knotCount);
    for (std::uint32_t i = 0; i < knotCount; ++i)
      spline.knots.push_back(readF64(reader));
    spline.controlPoints.reserve(controlCount);
    spline.weights.reserve(controlCount);
    for (std::uint32_t i = 0; i < controlCount; ++i) {
      spline.controlPoints.push_back(readVec2(reader));
      spline.weights.push_back(readF64(reader));
    }
    if (!spline.isValid()) throw std::runtime_error("invalid KVBIN06 exact NURBS geometry");
    return store.addNativeSpline(spline, style);
  }
  return store.addPath(points, closed, kind, style);
}

std::uint64_t readSurfaceBody(const BodyCursor& body, GeometryStore& store,
                              const EntityStyle& style) {
  BinaryRecordReader& reader = body.reader;
  body.require(4);
  const std::uint32_t loopCount = reader.readU32();
  if (loopCount < 1 || loopCount > kKvbinMaxSurfaceLoops) {
    throw std::runtime_error("invalid KVBIN06 surface loop count");
  }
  // Each loop takes at least 4 bytes, so the body bounds the allocation below.
  body.require(4ull * loopCount);
  std::vector<std::vector<Vec2>> loops;
  loops.reserve(loopCount);
  for (std::uint32_t i = 0; i < loopCount; ++i) {
    body.require(4);
    const std::uint32_t pointCount = reader.readU32();
    if (pointCount < 3 || pointCount > kKvbinMaxPathPoints) {
      throw std::runtime_error("invalid KVBIN06 surface loop point count");
    }
    loops.push_back(readPoints(body, pointCount));
  }
  body.require(56);
  SurfaceMaterial material;
  material.kind = reader.readU8();
  reader.readU8();
  reader.readU16();
  material.color = reader.readU32();
  material.opacity = readF64(reader);
  for (double& value : material.params)
    value = readF64(reader);
  material.patternScale = readF64(reader);
  material.patternAngle = readF64(reader);
  material.imagePath = body.string();
  for (std::size_t i = 0; i < 4; ++i)
    material.strings[i] = body.string();
  if (body.left() > 0) {
    material.patternName = body.string();
    body.require(4);
    const std::uint32_t segmentCount = reader.readU32();
    if (segmentCount > kKvbinMaxHatchItems) {
      throw std::runtime_error("invalid surface hatch segment count");
    }
    body.require(32ull * segmentCount);
    material.segments.reserve(segmentCount);
    for (std::uint32_t i = 0; i < segmentCount; ++i) {
      const Vec2 a = readVec2(reader);
      const Vec2 b = readVec2(reader);
      material.segments.emplace_back(a, b);
    }
  }
  if (body.left() > 0) {
    body.require(4);
    const std::uint32_t lineCount = reader.readU32();
    if (lineCount > kKvbinMaxHatchItems) {
      throw std::runtime_error("invalid surface hatch pattern-line count");
    }
    body.require(44ull * lineCount);
    material.patternLines.reserve(lineCount);
    for (std::uint32_t i = 0; i < lineCount; ++i) {
      body.require(44);
      HatchLineFamily line;
      line.angle = readF64(reader);
      line.base = readVec2(reader);
      line.offset = readVec2(reader);
      const std::uint32_t dashCount = reader.readU32();
      if (dashCount > kKvbinMaxHatchItems) {
        throw std::runtime_error("invalid surface hatch dash count");
      }
      body.require(8ull * dashCount);
      line.dashes.reserve(dashCount);
      for (std::uint32_t k = 0; k < dashCount; ++k)
        line.dashes.push_back(readF64(reader));
      material.patternLines.push_back(std::move(line));
    }
  }
  return store.addSurface(loops, style, std::move(material));
}

void readDim4(BinaryRecordReader& reader, DimensionMetadata& meta) {
  meta.dimScale = readF64(reader);
  for (std::int32_t& option : meta.sourceOptions) {
    option = static_cast<std::int32_t>(reader.readU32());
  }
  checkKvbinDimensionScale(meta);
}

std::uint64_t readDimensionBody(const BodyCursor& body, GeometryStore& store,
                                const EntityStyle& style) {
  BinaryRecordReader& reader = body.reader;
  body.require(48);
  Vec2 p1 = readVec2(reader);
  Vec2 p2 = readVec2(reader);
  Vec2 p3 = readVec2(reader);
  std::uint8_t type = 1;
  double angle = 0.0;
  std::string styleName;
  std::string textOverride;
  DimensionMetadata meta;
  if (body.left() > 0) {
    body.require(24);
    type = reader.readU8();
    skipBytes(reader, 7);
    angle = readF64(reader);
    reader.readU64();
    styleName = body.string();
    textOverride = body.string();
  }
  if (body.left() > 0) {
    body.require(32);
    if (reader.readU32() != kKvbinDim1Tag) {
      throw std::runtime_error("Invalid dimension numeric style extension");
    }
    meta.precision = static_cast<std::int32_t>(reader.readU32());
    meta.linearScale = readF64(reader);
    meta.textHeight = readF64(reader);
    meta.arrowSize = readF64(reader);
    meta.textPrefix = body.string();
    meta.textSuffix = body.string();
    if (body.left() > 0) {
      body.require(60);
      if (reader.readU32() != kKvbinDim2Tag) {
        throw std::runtime_error("Invalid DIM2 presentation extension");
      }
      meta.textGap = readF64(reader);
      meta.extensionOffset = readF64(reader);
      meta.extensionOverrun = readF64(reader);
      meta.dimLineExtension = readF64(reader);
      meta.auxScale = readF64(reader);
      meta.dimLineColor = static_cast<std::int32_t>(reader.readU32());
      meta.extLineColor = static_cast<std::int32_t>(reader.readU32());
      meta.textColor = static_cast<std::int32_t>(reader.readU32());
      meta.suppressFlags = static_cast<std::int32_t>(reader.readU32());
      meta.sourceFont = body.string();
      meta.textStyleName = body.string();
      meta.arrowBlockName = body.string();
    }
    if (body.left() > 0) {
      body.require(4);
      const std::uint32_t tag = reader.readU32();
      if (tag == kKvbinDim3Tag) {
        body.require(12);
        const std::uint32_t flag = reader.readU32();
        const double rotation = readF64(reader);
        if (flag != 1 || !std::isfinite(rotation)) {
          throw std::runtime_error("Invalid DIM3 text rotation value");
        }
        meta.hasTextRotation = 1;
        meta.textRotation = rotation;
        if (body.left() > 0) {
          body.require(48);
          if (reader.readU32() != kKvbinDim4Tag) {
            throw std::runtime_error("Invalid DIM4 style extension");
          }
          readDim4(reader, meta);
        }
      } else if (tag == kKvbinDim4Tag) {
        body.require(44);
        readDim4(reader, meta);
      } else {
        throw std::runtime_error("Unknown DIMENSION metadata extension");
      }
    }
  }
  // The store keeps no dimension without a style name.
  if (styleName.empty()) styleName = kStandardStyle;
  return store.addDimension(p1, p2, p3, style, type, angle, std::move(styleName),
                            std::move(textOverride), std::move(meta));
}

std::uint64_t readTextBody(const BodyCursor& body, GeometryStore& store, const EntityStyle& style) {
  BinaryRecordReader& reader = body.reader;
  body.require(36);
  Vec2 position = readVec2(reader);
  const double height = readF64(reader);
  const double rotation = readF64(reader);
  std::string text = body.string();
  std::string font;
  if (body.left() > 0) font = body.string();
  std::uint8_t isMText = 0;
  double boxWidth = 0.0;
  double lineSpacing = 1.2;
  if (body.left() >= 24) {
    isMText = reader.readU8() != 0 ? 1 : 0;
    reader.readU8();
    reader.readU16();
    reader.readU32();
    boxWidth = readF64(reader);
    lineSpacing = readF64(reader);
  }
  TextSlant slant;
  if (body.left() >= kTextSlantBytes) {
    slant.widthFactor = readF64(reader);
    slant.obliqueAngle = readF64(reader);
  }
  std::uint8_t lineAlignment = kTextLinesLeft;
  std::uint8_t attachmentRow = kTextRowTop;
  if (body.left() >= kTextAlignmentBytes) {
    lineAlignment = reader.readU8();
    attachmentRow = reader.readU8();
    reader.readU16();
    reader.readU32();
  }
  return store.addText(position, std::move(text), height, rotation, style, std::move(font), isMText,
                       boxWidth, lineSpacing, slant, lineAlignment, attachmentRow);
}

}  // namespace

EntityStyle kvbinEntityStyle(const KvbinStyleBlock& block, EntityKind kind, std::uint16_t word) {
  EntityStyle style;
  style.color = block.color;
  style.layerId = static_cast<std::int32_t>(block.layer);
  const std::uint16_t flags = block.flags;
  style.linetypeCode = static_cast<std::int16_t>(block.linetype);
  style.linetypeScale = 1.0f;
  if (word & kWordCurrentLayout) {
    if (word & kWordReservedBits) throw std::runtime_error("invalid entity style metadata");
    style.plotColorIndex = static_cast<std::uint8_t>(word & 0xFF);
    style.generatedOutput = (word & kWordHasSecondByte) ? 1 : 0;
    style.flags = static_cast<std::uint16_t>((flags & 0x7FFF) | ((word & kWordHasSecondByte) << 7));
  } else if (flags & 0x8000) {
    if (kind == EntityKind::kSurface) {
      style.flags = flags & 0x7FFF;
    } else {
      style.plotColorIndex = static_cast<std::uint8_t>(flags & 0xFF);
      style.flags = flags & 0x7F00;
    }
  } else {
    style.flags = flags;
  }
  return style;
}

void failStoredEntityId() {
  throw std::runtime_error("duplicate or invalid stable EntityId in KVBIN06");
}

std::uint32_t kvbinEntityBodyLength(const GeometryStore& store, std::uint64_t id) {
  const std::uint64_t tail = kvbinStyleTailBytes(store.entityStyleOrDefault(id));
  switch (static_cast<EntityKind>(store.entityKind(id))) {
    case EntityKind::kLine:
      return checkedBodyLength(44 + tail);
    case EntityKind::kPoint:
      return checkedBodyLength(28 + tail);
    case EntityKind::kPolyline:
    case EntityKind::kCurve: {
      const PathRecord* record = store.pathRecord(id);
      if (record == nullptr) throw std::runtime_error("invalid path record");
      const std::size_t points = store.pathPoints(id).size();
      checkPathWritable(*record, points);
      std::uint64_t length = 20 + tail;
      if (!record->vertices.empty() || record->spline) {
        length += 16;
      } else {
        length += 16ull * points;
      }
      if (!record->vertices.empty()) length += 4 + 40ull * record->vertices.size();
      if (record->spline) {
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
      return checkedBodyLength(76ull + record->text.size() + record->font.size() +
                               textTailBytes(*record, tail != 0) + tail);
    }
    default:
      throw std::runtime_error("unsupported entity in KVBIN06");
  }
}

KvbinStyleBlock kvbinStyleBlock(const EntityStyle& style) {
  std::uint16_t flags = style.flags & 0x7FFF;
  if (style.generatedOutput != 0) flags |= 0x8000;
  return {style.color, static_cast<std::uint32_t>(style.layerId), flags,
          static_cast<std::uint16_t>(style.linetypeCode)};
}

std::uint16_t kvbinStyleWord(const EntityStyle& style) {
  return static_cast<std::uint16_t>(kWordCurrentLayout | style.plotColorIndex |
                                    (style.generatedOutput != 0 ? kWordHasSecondByte : 0));
}

void checkKvbinSplineCounts(std::uint32_t degree, std::uint64_t controlCount) {
  if (degree < 1 || degree > kKvbinMaxSplineDegree || controlCount < kKvbinMinSplineControlPoints ||
      controlCount > kKvbinMaxSplineControlPoints ||
      controlCount + degree + 1 > kKvbinMaxSplineKnots) {
    throw std::runtime_error("invalid KVBIN06 NURBS payload dimensions");
  }
}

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
  writeKvbinStyleTail(writer, style);
}

void readKvbinEntity(BinaryRecordReader& reader, GeometryStore& store, std::uint8_t kind,
                     std::uint64_t entityId, std::uint32_t bodyLength, std::uint16_t styleWord) {
  if (bodyLength < kKvbinStyleBlockBytes) throw std::runtime_error("invalid KVBIN06 record length");
  const BodyCursor body{reader, reader.bytesRead, bodyLength};
  const EntityKind entityKind = static_cast<EntityKind>(kind);
  const EntityStyle style = readStyle(reader, entityKind, styleWord);
  std::uint64_t newId = 0;
  switch (entityKind) {
    case EntityKind::kLine: {
      body.require(32);
      Vec2 a = readVec2(reader);
      Vec2 b = readVec2(reader);
      newId = store.addLine(a, b, style);
      break;
    }
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
      newId = readPathBody(body, store, entityKind, style);
      break;
    case EntityKind::kSurface:
      newId = readSurfaceBody(body, store, style);
      break;
    case EntityKind::kPoint: {
      body.require(16);
      Vec2 position = readVec2(reader);
      newId = store.addPoint(position, style);
      break;
    }
    case EntityKind::kDimension:
      newId = readDimensionBody(body, store, style);
      break;
    case EntityKind::kText:
      newId = readTextBody(body, store, style);
      break;
    default:
      throw std::runtime_error("unknown KVBIN06 entity type");
  }
  EntityStyle tailed = style;
  readKvbinStyleTail(reader, body.left(), tailed);
  if (!(tailed == style) && !store.setEntityStyle(newId, tailed))
    throw std::runtime_error("failed restoring entity lineweight");
  const std::uint64_t used = reader.bytesRead - body.start;
  if (used > bodyLength) throw std::runtime_error("KVBIN06 record overread");
  skipBytes(reader, bodyLength - used);
  if (!store.remapEntityId(newId, entityId)) failStoredEntityId();
}

}  // namespace kv
