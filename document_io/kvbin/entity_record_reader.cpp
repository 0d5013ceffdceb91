// Entity records of the native drawing file read back: the style block and the bodies by kind,
// each through the bounded body reader, so that no length or count a file announces is trusted
// beyond the bytes it holds.
#include "document_io/kvbin/entity_records.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/codec/binary_record_reader.h"
#include "core/store/geometry_store.h"
#include "document_io/kvbin/entity_record_bits.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "document_io/kvbin/record_bounds.h"
#include "document_io/kvbin/style_tail.h"

namespace kv {

namespace {

using namespace kvbin_record;

// Turns the bytes of one entity record into an entity of the geometry store. readKvbinEntity
// decodes the style block, hands the body to the reader for its kind, applies the style tail,
// skips what remains and gives the new entity its stored id. The body readers share one
// BodyCursor, which checks fixed parts, strings and counted lists against the record's length.
// Optional parts are recognised by the bytes still left, so they must be read in the order they
// were written.
Vec2 readVec2(BinaryRecordReader& reader) {
  const double x = readF64(reader);
  const double y = readF64(reader);
  return Vec2{x, y};
}

// Reads 12 bytes without a check of its own; readKvbinEntity has compared the body length with the
// style block size before calling.
EntityStyle readStyle(BinaryRecordReader& reader, EntityKind kind, std::uint16_t word) {
  KvbinStyleBlock block;
  block.color = reader.readU32();
  block.layer = reader.readU32();
  block.flags = reader.readU16();
  block.linetype = reader.readU16();
  return kvbinEntityStyle(block, kind, word);
}

// Keeps the bounds of one body but no position: what is left is measured from the reader's own
// count of bytes read. start is taken before the style block, so length covers the style block and
// the tail as well as the body between them.
struct BodyCursor {
  BinaryRecordReader& reader;
  std::uint64_t start;
  std::uint32_t length;

  void require(std::uint64_t n) const { requireRecordBytes(reader, start, length, n); }
  std::uint64_t left() const { return recordBytesLeft(reader, start, length); }
  std::string string() const { return readRecordString(reader, start, length); }
};

std::vector<Vec2> readPoints(const BodyCursor& body, std::uint32_t count) {
  // Checked before the allocation, in 64 bits so that a large count cannot wrap: 3 points need 48
  // bytes. The reserve is capped as well; a longer list simply grows as it is read.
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
  // Only 0, 1 and 2 pass: vertices and a spline cannot come together, and a polyline cannot hold a
  // spline. The opposite mismatch, vertices on a curve, is refused further down.
  if (extension > 2 || (kind == EntityKind::kPolyline && (extension & kPathHasSpline))) {
    throw std::runtime_error("unsupported path extension");
  }
  const std::uint32_t pointCount = reader.readU32();
  if (pointCount < 1 || pointCount > kKvbinMaxPathPoints) {
    throw std::runtime_error("invalid KVBIN06 path point count");
  }
  // With vertices or a spline these points are read but not used, as the store gets the exact
  // data. The writer puts a single point here in that case.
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
    // Each vertex is five reals, 40 bytes: the point's x and y, its bulge and two widths.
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
    // The knot count is fixed by the other two: 4 control points of degree 3 need 4 + 3 + 1 = 8
    // knots. Widening first keeps the sum from wrapping at 32 bits.
    if (knotCount != static_cast<std::uint64_t>(controlCount) + spline.degree + 1) {
      throw std::runtime_error("invalid KVBIN06 NURBS payload dimensions");
    }
    // Three reals for each control point, its weight included, and one for each knot: 4 points and
    // 8 knots take 160 bytes. Both counts have been bounded above, so the reserves need no cap.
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
    // Matching counts alone do not make a usable curve, so the values are checked before the store
    // sees them.
    if (!spline.isValid()) throw std::runtime_error("invalid KVBIN06 exact NURBS geometry");
    return store.addNativeSpline(spline, style);
  }
  return store.addPath(points, closed, kind, style);
}

// Reads the loops, then the fill, then two optional lists. A body that ends after the first five
// strings, or after the segments, is accepted, and the material keeps its defaults for the rest.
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
  // Covers the fixed fields only: 8 bytes for kind, padding and colour, 8 for opacity, 24 for
  // params and 16 for scale and angle. The strings that follow go through the bounded string
  // reader.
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
      // Repeated for each line because the dashes of earlier lines use up bytes that the check
      // before the loop counted. Two lines of 2 dashes pass that check with 88 bytes but take 120.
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
  // Bytes left at this point belong to the style tail, which readKvbinEntity reads.
  return store.addSurface(loops, style, std::move(material));
}

// The caller has already read the tag and checked for 44 bytes. Options travel as unsigned words,
// so 0xFFFFFFFF comes back as -1; the range check runs once all of them are in.
void readDim4(BinaryRecordReader& reader, DimensionMetadata& meta) {
  meta.dimScale = readF64(reader);
  for (std::int32_t& option : meta.sourceOptions) {
    option = static_cast<std::int32_t>(reader.readU32());
  }
  checkKvbinDimensionScale(meta);
}

// A chain of parts that may end early: three points, then type, angle and names, then DIM1, DIM2,
// DIM3 and DIM4. A part is taken up whenever bytes are left, so none can be dropped from the
// middle except DIM3, which is told from DIM4 by its tag.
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
    // One byte of type, 7 skipped, 8 for the angle and 8 unused make 24; the two strings follow.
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
      // A tag, five reals and four 32-bit words: 4 + 40 + 16 = 60.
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
        // The part's presence is what marks a rotation, so its flag can only be 1; a dimension
        // without a rotation leaves the whole part out.
        if (flag != 1 || !std::isfinite(rotation)) {
          throw std::runtime_error("Invalid DIM3 text rotation value");
        }
        meta.hasTextRotation = 1;
        meta.textRotation = rotation;
        if (body.left() > 0) {
          // These 48 bytes still include the tag. The other DIM4 branch has consumed it by then
          // and asks for 44.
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
  // Position, height and rotation take 32 bytes, the length field of the text the other 4.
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
  // A shorter rest is not an error: each group of fields is read only if it fits whole, and
  // otherwise its defaults stand, such as line spacing 1.2. The writer gives a text with a style
  // tail every group, so that the tail is not taken for one of them.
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

// Decodes three layouts. With the top bit of word set, the word holds the colour index and the
// generated-output mark. Without it, the top bit of the flags says that their low byte is a colour
// index, except on a surface, which keeps the low 15 bits as flags. With neither bit set, the
// flags are taken as they stand.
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
    // The shift moves the mark from bit 8 to bit 15, replacing whatever the stored flags had
    // there. Word 0x8107 with flags 0x0003 gives index 7, generated output and flags 0x8003.
    style.flags = static_cast<std::uint16_t>((flags & 0x7FFF) | ((word & kWordHasSecondByte) << 7));
  } else if (flags & 0x8000) {
    if (kind == EntityKind::kSurface) {
      style.flags = flags & 0x7FFF;
    } else {
      // For example, 0x8205 splits into index 5 and flags 0x0200; the marker bit itself is
      // dropped.
      style.plotColorIndex = static_cast<std::uint8_t>(flags & 0xFF);
      style.flags = flags & 0x7F00;
    }
  } else {
    style.flags = flags;
  }
  return style;
}

// Adds the entity under an id chosen by the store and renames it to entityId at the very end, so
// the steps between work with newId. The reader must stand at the first byte of the style block
// when this is called.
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
  // The tail is read into a copy, so the store is touched again only when the tail changed
  // something.
  EntityStyle tailed = style;
  readKvbinStyleTail(reader, body.left(), tailed);
  if (!(tailed == style) && !store.setEntityStyle(newId, tailed))
    throw std::runtime_error("failed restoring entity lineweight");
  const std::uint64_t used = reader.bytesRead - body.start;
  // Without this test the unsigned subtraction below could wrap and ask for a huge skip.
  if (used > bodyLength) throw std::runtime_error("KVBIN06 record overread");
  skipBytes(reader, bodyLength - used);
  if (!store.remapEntityId(newId, entityId)) failStoredEntityId();
}
}  // namespace kv
