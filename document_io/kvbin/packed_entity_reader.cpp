// Reading the entity section of the native file in its packed layout. A record lying whole in
// the staging block is decoded where it lies; one across the block's end is copied out first.
#include "document_io/kvbin/packed_entity_records.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/codec/binary_record_reader.h"
#include "core/store/stored_id_load.h"
#include "document_io/kvbin/kvbin_layout.h"
#include "document_io/kvbin/packed_points.h"
#include "document_io/kvbin/packed_values.h"
#include "document_io/kvbin/style_tail.h"

namespace kv {

namespace {

// Reads a style table and a set of capacities, then decodes the records one by one into the
// geometry store. nextRecord finds the bytes of a record and SectionReader turns them into an
// entity. A record can leave out its id step, style index and text font, which then follow from
// the records before it, so the records must be read in file order by one SectionReader. Limits
// are tested before memory is reserved, because the counts come from the file.
constexpr const char* kBadRecord = "invalid KVBIN06 packed entity record";
constexpr const char* kBadFlags = "invalid KVBIN06 packed entity flags";
// Kind, flags and the longest length: what a record header can take.
constexpr std::size_t kHeaderBytes = 2 + kPackedCountMaxBytes;
// Bytes a pattern line takes at least: the control bytes of its five reals and its dash count.
constexpr std::uint64_t kPatternLineMinBytes = 4;

bool onGrid(std::uint8_t flags) {
  return (flags & kPackedOnGrid) != 0;
}

// The bytes are a view into the staging block or the copy buffer, so a record must be decoded
// before the next one is fetched.
struct Record {
  std::uint8_t kind = 0;
  std::uint8_t flags = 0;
  std::span<const std::byte> bytes;
};

// Position, remaining payload and bytes read must move together, or later bounds tests would work
// with wrong numbers.
void consumeStaged(BinaryRecordReader& reader, std::size_t n) {
  // The block's bytes went through the CRC when they were fetched.
  reader.blockAt += n;
  reader.remaining -= n;
  reader.bytesRead += n;
}

// A count read a byte at a time from the reader, with the packed reader's rules.
std::uint64_t readCount(BinaryRecordReader& reader) {
  std::array<std::byte, kPackedCountMaxBytes> bytes{};
  std::size_t n = 0;
  // The high bit of a byte says that another follows. Reading stops after the first byte without
  // it, or when the array is full: 0x85 0x01 takes two bytes.
  do {
    bytes[n] = static_cast<std::byte>(reader.readU8());
  } while ((bytes[n++] & std::byte{0x80}) != std::byte{0} && n < bytes.size());
  PackedReader count({bytes.data(), n});
  return count.count();
}

// Tries to use the record in place and otherwise copies it into the room. Both ways leave the
// reader just behind the record.
Record nextRecord(BinaryRecordReader& reader, std::vector<std::byte>& room) {
  const std::size_t staged = reader.blockEnd - reader.blockAt;
  // A header of the greatest length must be staged, so it can be decoded without running off the
  // block. Near the block's end even a short record takes the slower way.
  if (staged >= kHeaderBytes) {
    const auto* at = reinterpret_cast<const std::byte*>(reader.block.data() + reader.blockAt);
    PackedReader head({at, kHeaderBytes});
    Record record;
    record.kind = head.u8();
    record.flags = head.u8();
    const std::uint64_t length = head.count();
    // What the header really took: with a one-byte length it is 3 bytes.
    const std::size_t headBytes = kHeaderBytes - head.left();
    // The subtraction cannot go below zero, since at least a full header is staged. If the test
    // fails, nothing has been consumed yet, and the code below reads the same header again.
    if (length <= staged - headBytes) {
      record.bytes = {at + headBytes, static_cast<std::size_t>(length)};
      consumeStaged(reader, headBytes + record.bytes.size());
      return record;
    }
  }
  Record record;
  record.kind = reader.readU8();
  record.flags = reader.readU8();
  const std::uint64_t length = readCount(reader);
  if (length > reader.remaining) throw std::runtime_error(kBadRecord);
  // The room grows as the bytes arrive, by at most what it holds already: a length that the
  // header's payload length allows but the file does not hold fails as a short file before it
  // can allocate much more than the file is long.
  room.clear();
  // The first piece is at most one staging block, and later ones at most double the room. A record
  // of five blocks arrives in pieces of 1, 1, 2 and 1 blocks.
  while (room.size() < length) {
    const std::size_t at = room.size();
    const auto piece = static_cast<std::size_t>(
        std::min<std::uint64_t>(length - at, std::max(at, kKvbinStagingBlockBytes)));
    room.resize(at + piece);
    reader.readBytes(room.data() + at, piece);
  }
  record.bytes = room;
  return record;
}

// The flags a kind may set besides the id step and the style. Surfaces and unknown kinds fall to
// the default and may set none; an unknown kind is then refused in SectionReader::read.
std::uint8_t kindFlags(EntityKind kind) {
  switch (kind) {
    case EntityKind::kLine:
    case EntityKind::kPoint:
      return kPackedOnGrid;
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
      return kPackedPathClosed | kPackedPathVertices | kPackedPathSpline;
    case EntityKind::kDimension:
      return kPackedOnGrid | kPackedDimensionNamed | kPackedDimensionMetadata;
    case EntityKind::kText:
      return kPackedOnGrid | kPackedTextMultiline | kPackedTextSlant | kPackedTextAlignment |
             kPackedTextFont;
    default:
      return 0;
  }
}

std::vector<EntityStyle> readStyles(BinaryRecordReader& reader, std::uint32_t entityCount) {
  const std::uint64_t count = readCount(reader);
  // An empty table is refused because the first record may use entry 0 without naming it. Dividing
  // the remaining bytes avoids a product that could overflow, and bounds the reserve below.
  if (count == 0 || count > entityCount || count > reader.remaining / kKvbinPackedStyleBytes) {
    throw std::runtime_error("invalid KVBIN06 entity style table");
  }
  std::vector<EntityStyle> styles;
  styles.reserve(static_cast<std::size_t>(count));
  for (std::uint64_t i = 0; i < count; ++i) {
    KvbinStyleBlock block;
    block.color = reader.readU32();
    block.layer = reader.readU32();
    block.flags = reader.readU16();
    block.linetype = reader.readU16();
    const std::uint16_t word = reader.readU16();
    const std::uint8_t lineweight = reader.readU8();
    // Only the current style word says what the block's flags mean whatever the kind.
    if ((word & 0x8000) == 0) throw std::runtime_error("invalid entity style metadata");
    // The table comes before the entities, so no kind is known yet and kLine stands in for it.
    EntityStyle style = kvbinEntityStyle(block, EntityKind::kLine, word);
    setKvbinLineweight(style, lineweight);
    styles.push_back(style);
  }
  return styles;
}

// The capacities the writer counted; bounded by what the payload can hold, since they come
// from the file.
GeometryStore::ImportCounts readCapacities(BinaryRecordReader& reader, std::uint32_t count) {
  GeometryStore::ImportCounts counts;
  counts.entityCapacity = count;
  // The order of this list is the order in the file.
  for (std::uint64_t* field :
       {&counts.lineCapacity, &counts.pathCapacity, &counts.pathPointCapacity,
        &counts.pointCapacity, &counts.dimensionCapacity, &counts.textCapacity,
        &counts.surfaceCapacity, &counts.surfaceLoopCapacity}) {
    *field = readCount(reader);
  }
  // An entity count of 10 cuts a claimed line capacity of 1000000 down to 10, since no kind can
  // have more entities than the section.
  for (std::uint64_t* field :
       {&counts.lineCapacity, &counts.pathCapacity, &counts.pointCapacity,
        &counts.dimensionCapacity, &counts.textCapacity, &counts.surfaceCapacity}) {
    *field = std::min<std::uint64_t>(*field, count);
  }
  // A loop takes at least a byte, and so, in all but the expansions of vertices and splines,
  // does a point; a file may not make the reader reserve much more than the file holds.
  counts.pathPointCapacity = std::min(counts.pathPointCapacity, reader.remaining);
  counts.surfaceLoopCapacity = std::min(counts.surfaceLoopCapacity, reader.remaining);
  return counts;
}

// Holds what one record passes on to the next: the last id, the style index and the font. The two
// vectors at the end are work buffers reused between records.
class SectionReader {
 public:
  SectionReader(GeometryStore& store, std::vector<EntityStyle> styles)
      : store_(store), load_(store), styles_(std::move(styles)) {}

  // The optional id step comes first, then the optional style index, then the body of the kind.
  // Ids rise from record to record.
  void read(const Record& record) {
    const auto kind = static_cast<EntityKind>(record.kind);
    // A flag can announce extra fields, so an unknown one is refused instead of ignored: the bytes
    // after it could be misread.
    if ((record.flags & ~(kPackedIdStep | kPackedStyleSet | kindFlags(kind))) != 0) {
      throw std::runtime_error(kBadFlags);
    }
    PackedReader in(record.bytes);
    // The step counts the ids left out. After id 7, a record without a step gets 8 and one with
    // step 4 gets 12.
    const std::uint64_t step = (record.flags & kPackedIdStep) ? in.count() : 0;
    // Keeps the sum below from wrapping around. The greatest step let through gives exactly the
    // largest 64-bit id.
    if (step >= ~std::uint64_t{0} - previousId_) failStoredEntityId();
    const std::uint64_t id = previousId_ + 1 + step;
    // Without the flag the style of the record before stays in force; at the start that is entry
    // 0.
    if (record.flags & kPackedStyleSet) {
      styleIndex_ = in.count();
      if (styleIndex_ >= styles_.size())
        throw std::runtime_error("invalid KVBIN06 entity style index");
    }
    const EntityStyle& style = styles_[static_cast<std::size_t>(styleIndex_)];
    // Lines, points and plain paths are added under their final id through load_. The other forms
    // get an id from the store first and are then moved to the stored one by remap.
    switch (kind) {
      case EntityKind::kLine: {
        Vec2 ends[2];
        readPackedPlaces(in, onGrid(record.flags), ends);
        if (!load_.addLine(id, ends[0], ends[1], style)) failStoredEntityId();
        break;
      }
      case EntityKind::kPoint: {
        Vec2 position;
        readPackedPlaces(in, onGrid(record.flags), {&position, 1});
        if (!load_.addPoint(id, position, style)) failStoredEntityId();
        break;
      }
      case EntityKind::kPolyline:
      case EntityKind::kCurve:
        readPath(in, id, kind, record.flags, style);
        break;
      case EntityKind::kSurface:
        remap(readSurface(in, style), id);
        break;
      case EntityKind::kDimension:
        remap(readDimension(in, record.flags, style), id);
        break;
      case EntityKind::kText:
        remap(readText(in, record.flags, style), id);
        break;
      default:
        throw std::runtime_error("unknown KVBIN06 entity type");
    }
    // Bytes after the body belong to a later writer; this reader skips them.
    previousId_ = id;
  }

 private:
  // The entity is already in the store at this point, so a refused id ends the load with an error.
  void remap(std::uint64_t added, std::uint64_t id) {
    if (!store_.remapEntityId(added, id)) failStoredEntityId();
  }

  // A point list of `min` to `max` points, else `message`.
  void readPoints(PackedReader& in, std::uint64_t min, std::uint64_t max, const char* message,
                  std::vector<Vec2>& points) {
    // The head is read by itself so that the count can be refused before the points are unpacked.
    const PackedPointsHead head = readPackedPointsHead(in);
    if (head.count < min || head.count > max) throw std::runtime_error(message);
    readPackedPoints(in, head, points);
  }

  // Reads n values, each against the one before it and the first against 0. Two reals share a
  // control byte, so n of them need at least n / 2 bytes. Testing that first keeps a false count
  // from sizing the vector.
  void readRun(PackedReader& in, std::size_t n, std::vector<double>& values) {
    in.require(n / 2);
    in.endReals();
    values.resize(n);
    double previous = 0.0;
    for (double& value : values) {
      value = in.real(previous);
      previous = value;
    }
  }

  // A path takes one of three forms: vertices with bulges or widths, a spline, or a plain point
  // list. The flags choose the form.
  void readPath(PackedReader& in, std::uint64_t id, EntityKind kind, std::uint8_t flags,
                const EntityStyle& style) {
    const bool closed = (flags & kPackedPathClosed) != 0;
    const bool hasVertices = (flags & kPackedPathVertices) != 0;
    const bool hasSpline = (flags & kPackedPathSpline) != 0;
    // The two extensions exclude each other, and a spline needs the curve kind. Vertices on a
    // curve are refused further down.
    if ((hasVertices && hasSpline) || (hasSpline && kind == EntityKind::kPolyline)) {
      throw std::runtime_error("unsupported path extension");
    }
    if (hasVertices) {
      if (kind != EntityKind::kPolyline) {
        throw std::runtime_error("polyline extension on non-polyline");
      }
      remap(store_.addPolyline(readVertices(in), closed, style), id);
      return;
    }
    if (hasSpline) {
      remap(store_.addNativeSpline(readSpline(in), style), id);
      return;
    }
    readPoints(in, 1, kKvbinMaxPathPoints, "invalid KVBIN06 path point count", points_);
    if (!load_.addPath(id, points_, closed, kind, style)) failStoredEntityId();
  }

  // The result is a view of vertices_ and holds until the next polyline with vertices is read.
  std::span<const PolylineVertex> readVertices(PackedReader& in) {
    readPoints(in, 1, kKvbinMaxPathPoints, "invalid polyline vertex count", points_);
    // Says which columns follow the points. A column left out keeps the defaults of
    // PolylineVertex.
    const std::uint8_t columns = in.u8();
    if ((columns & ~(kPackedVertexBulges | kPackedVertexWidths)) != 0) {
      throw std::runtime_error(kBadFlags);
    }
    // Assigning fresh vertices clears bulges and widths left by the polyline before.
    vertices_.assign(points_.size(), PolylineVertex{});
    for (std::size_t i = 0; i < points_.size(); ++i)
      vertices_[i].point = points_[i];
    if (columns & kPackedVertexBulges) {
      in.endReals();
      double previous = 0.0;
      for (PolylineVertex& vertex : vertices_) {
        vertex.bulge = in.real(previous);
        previous = vertex.bulge;
      }
    }
    if (columns & kPackedVertexWidths) {
      in.endReals();
      double start = 0.0;
      double end = 0.0;
      // Start and end widths alternate in the bytes, but each is read against the width of its own
      // sort at the vertex before.
      for (PolylineVertex& vertex : vertices_) {
        vertex.startWidth = in.real(start);
        vertex.endWidth = in.real(end);
        start = vertex.startWidth;
        end = vertex.endWidth;
      }
    }
    return vertices_;
  }

  NurbsCurveData readSpline(PackedReader& in) {
    constexpr const char* kBadCounts = "invalid KVBIN06 NURBS payload dimensions";
    NurbsCurveData spline;
    spline.degree = in.count32(kKvbinMaxSplineDegree, kBadCounts);
    spline.flags = in.count32(0xFFFFFFFFu, "invalid KVBIN06 packed count");
    readPoints(in, kKvbinMinSplineControlPoints, kKvbinMaxSplineControlPoints, kBadCounts,
               spline.controlPoints);
    const std::size_t controlCount = spline.controlPoints.size();
    // Checked before the knots are read, because their number is derived from these two counts.
    checkKvbinSplineCounts(spline.degree, controlCount);
    // Degree 3 with 4 control points means 4 + 3 + 1 = 8 knots, followed by 4 weights.
    readRun(in, controlCount + spline.degree + 1, spline.knots);
    readRun(in, controlCount, spline.weights);
    if (!spline.isValid()) throw std::runtime_error("invalid KVBIN06 exact NURBS geometry");
    return spline;
  }

  // Reads the loops, the material, the hatch segments and the pattern lines. Nothing in the bytes
  // names a field, so the order of the reads is the format.
  std::uint64_t readSurface(PackedReader& in, const EntityStyle& style) {
    const std::uint32_t loopCount =
        in.count32(kKvbinMaxSurfaceLoops, "invalid KVBIN06 surface loop count");
    // The call above bounds the count from above; zero loops are refused here.
    if (loopCount < 1) throw std::runtime_error("invalid KVBIN06 surface loop count");
    // Each loop takes at least its count's byte, so the record bounds the list.
    in.require(loopCount);
    std::vector<std::vector<Vec2>> loops(loopCount);
    // Each loop gets its own vector, because the store takes them together. A loop needs at least
    // 3 points.
    for (std::vector<Vec2>& loop : loops)
      readPoints(in, 3, kKvbinMaxPathPoints, "invalid KVBIN06 surface loop point count", loop);
    SurfaceMaterial material;
    material.kind = in.u8();
    material.color = in.u32();
    in.endReals();
    material.opacity = in.real();
    for (double& value : material.params)
      value = in.real();
    material.patternScale = in.real();
    material.patternAngle = in.real();
    material.imagePath = in.text();
    for (std::string& text : material.strings)
      text = in.text();
    material.patternName = in.text();
    const std::uint32_t segmentCount =
        in.count32(kKvbinMaxHatchItems, "invalid surface hatch segment count");
    // Four reals, two control bytes, a segment.
    in.require(2ull * segmentCount);
    in.endReals();
    material.segments.resize(segmentCount);
    // A segment's start is read against the end of the one before, and its end against its own
    // start. Reading them in another order would give wrong coordinates.
    Vec2 previous{0.0, 0.0};
    for (auto& [from, to] : material.segments) {
      from.x = in.real(previous.x);
      from.y = in.real(previous.y);
      to.x = in.real(from.x);
      to.y = in.real(from.y);
      previous = to;
    }
    const std::uint32_t lineCount =
        in.count32(kKvbinMaxHatchItems, "invalid surface hatch pattern-line count");
    // Tested before the list is sized, since each pattern line takes at least this many bytes.
    in.require(kPatternLineMinBytes * lineCount);
    material.patternLines.resize(lineCount);
    for (HatchLineFamily& line : material.patternLines) {
      in.endReals();
      for (double* value :
           {&line.angle, &line.base.x, &line.base.y, &line.offset.x, &line.offset.y})
        *value = in.real();
      const std::uint32_t dashes =
          in.count32(kKvbinMaxHatchItems, "invalid surface hatch dash count");
      // No separate bound is needed for the dashes: readRun tests the count against the record.
      readRun(in, dashes, line.dashes);
    }
    return store_.addSurface(loops, style, std::move(material));
  }

  // Type, angle and names come as one group and the metadata as another. A group whose flag is not
  // set takes no bytes, and its fields keep the defaults set here.
  std::uint64_t readDimension(PackedReader& in, std::uint8_t flags, const EntityStyle& style) {
    Vec2 points[3];
    readPackedPlaces(in, onGrid(flags), points);
    std::uint8_t type = 1;
    double angle = 0.0;
    std::string styleName;
    std::string textOverride;
    if (flags & kPackedDimensionNamed) {
      type = in.u8();
      angle = in.real();
      styleName = in.text();
      textOverride = in.text();
    }
    DimensionMetadata meta;
    if (flags & kPackedDimensionMetadata) {
      meta.precision = in.integer();
      for (double* value : {&meta.linearScale, &meta.textHeight, &meta.arrowSize})
        *value = in.real();
      meta.textPrefix = in.text();
      meta.textSuffix = in.text();
      // The lists of pointers give the order in the record, so moving an entry changes the format.
      for (double* value : {&meta.textGap, &meta.extensionOffset, &meta.extensionOverrun,
                            &meta.dimLineExtension, &meta.auxScale})
        *value = in.real();
      for (std::int32_t* value :
           {&meta.dimLineColor, &meta.extLineColor, &meta.textColor, &meta.suppressFlags})
        *value = in.integer();
      meta.sourceFont = in.text();
      meta.textStyleName = in.text();
      meta.arrowBlockName = in.text();
      meta.hasTextRotation = in.u8();
      // The value decides whether a rotation follows, so just 0 and 1 are accepted.
      if (meta.hasTextRotation > 1) throw std::runtime_error("Invalid DIM3 text rotation value");
      if (meta.hasTextRotation != 0) {
        meta.textRotation = in.real();
        if (!std::isfinite(meta.textRotation)) {
          throw std::runtime_error("Invalid DIM3 text rotation value");
        }
      }
      meta.dimScale = in.real();
      for (std::int32_t& option : meta.sourceOptions)
        option = in.integer();
      checkKvbinDimensionScale(meta);
    }
    // The store keeps no dimension without a style name.
    if (styleName.empty()) styleName = "Standard";
    return store_.addDimension(points[0], points[1], points[2], style, type, angle,
                               std::move(styleName), std::move(textOverride), std::move(meta));
  }

  // Height, rotation, box width and line spacing are stored for every text; slant, alignment and
  // font just when flagged.
  std::uint64_t readText(PackedReader& in, std::uint8_t flags, const EntityStyle& style) {
    Vec2 position;
    readPackedPlaces(in, onGrid(flags), {&position, 1});
    const double height = in.real();
    const double rotation = in.real();
    const double boxWidth = in.real();
    const double lineSpacing = in.real();
    TextSlant slant;
    if (flags & kPackedTextSlant) {
      slant.widthFactor = in.real();
      slant.obliqueAngle = in.real();
    }
    // Used when the alignment flag is not set: lines to the left, attached at the top row.
    std::uint8_t lineAlignment = kTextLinesLeft;
    std::uint8_t attachmentRow = kTextRowTop;
    if (flags & kPackedTextAlignment) {
      lineAlignment = in.u8();
      attachmentRow = in.u8();
    }
    std::string text = in.text();
    // A text without a font takes that of the last text that had one, even with other kinds in
    // between. For fonts A, A, B the first and third records carry a name; before any name the
    // font is empty.
    if (flags & kPackedTextFont) previousFont_ = in.text();
    return store_.addText(position, std::move(text), height, rotation, style, previousFont_,
                          (flags & kPackedTextMultiline) ? 1 : 0, boxWidth, lineSpacing, slant,
                          lineAlignment, attachmentRow);
  }

  GeometryStore& store_;
  StoredIdLoad load_;
  std::vector<EntityStyle> styles_;
  // Starting at 0 gives the first record id 1 when it has no step.
  std::uint64_t previousId_ = 0;
  std::uint64_t styleIndex_ = 0;
  std::string previousFont_;
  std::vector<Vec2> points_;
  std::vector<PolylineVertex> vertices_;
};

}  // namespace

void readKvbinPackedEntities(BinaryRecordReader& reader, GeometryStore& store,
                             std::uint32_t count) {
  // An empty section has neither a style table nor capacities, so nothing is read.
  if (count == 0) return;
  // Refuses a count that the remaining bytes cannot hold even at the smallest record size, before
  // anything is reserved for it.
  if (count > reader.remaining / kKvbinPackedRecordMinBytes) throw std::runtime_error(kBadRecord);
  std::vector<EntityStyle> styles = readStyles(reader, count);
  // The capacities follow the style table in the file, so this call must stay behind readStyles.
  store.reserveForImport(readCapacities(reader, count));
  SectionReader section(store, std::move(styles));
  // Shared by the whole loop, so its memory is reused for later records that cross a block's end.
  std::vector<std::byte> room;
  for (std::uint32_t i = 0; i < count; ++i)
    section.read(nextRecord(reader, room));
}

}  // namespace kv
