// Planning and writing the entity section of the native file in its packed layout.
#include "document_io/kvbin/packed_entity_records.h"

#include <bit>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "core/codec/binary_record_writer.h"
#include "document_io/kvbin/entity_scan.h"
#include "document_io/kvbin/packed_points.h"
#include "document_io/kvbin/packed_values.h"
#include "document_io/kvbin/style_tail.h"

namespace kv {

namespace {

// Bytes in front of a body for its kind, flags and length.
constexpr std::size_t kHeaderRoom = 2 + kPackedCountMaxBytes;
// Most bytes a packed record takes beyond its fixed-layout body: the header, the id step and
// the style index, and half a byte per real for its code.
constexpr std::uint64_t kRecordSlackBytes = kHeaderRoom + 2 * kPackedCountMaxBytes + 1;
// The style count and the eight capacities.
constexpr std::uint64_t kSectionHeadBytes = 9 * kPackedCountMaxBytes;

// Every field that operator== compares goes into the hash, and nothing else does, so equal styles
// land in the same bucket. The multiplications push the earlier fields towards the high bits; the
// final shift folds those back into the low ones. A collision costs only a comparison, and the
// hash is not written to the file, so the mixing can change without touching the format.
struct PackedStyleHash {
  std::size_t operator()(const KvbinPackedStyle& style) const {
    std::uint64_t h = style.block.color;
    h = h * 0x9E3779B97F4A7C15ull ^ style.block.layer;
    h = h * 0x9E3779B97F4A7C15ull ^ (std::uint64_t{style.block.flags} << 16 | style.block.linetype);
    h = h * 0x9E3779B97F4A7C15ull ^ (std::uint64_t{style.word} << 8 | style.lineweight);
    return static_cast<std::size_t>(h ^ (h >> 29));
  }
};

// The lineweight is set to 0 when the style has no tail bytes. Two entities that differ only in a
// lineweight the file would not carry thus share one table entry.
KvbinPackedStyle packedStyleOf(const EntityStyle& style) {
  return {kvbinStyleBlock(style), kvbinStyleWord(style),
          kvbinStyleTailBytes(style) != 0 ? style.lineweight : std::uint8_t{0}};
}

// Compares bits, so -0.0 does not count as zero. A value left out of the file comes back as +0.0,
// and an == test here would lose the sign.
bool isZero(double value) {
  return std::bit_cast<std::uint64_t>(value) == 0;
}

// Codes each value against the one before it, the first against 0. No length is written: dashes
// have their count put in front by the caller, while a spline's knots and weights go out without
// one.
void packRun(PackedWriter& out, std::span<const double> values) {
  out.endReals();
  double previous = 0.0;
  for (double value : values) {
    out.real(value, previous);
    previous = value;
  }
}

std::uint8_t onGrid(bool grid) {
  return grid ? kPackedOnGrid : 0;
}

// Packs the bodies of one section's records, keeping what they share from one to the next.
class RecordPacker {
 public:
  RecordPacker(PackedWriter& out, const GeometryStore& store) : out_(out), store_(store) {}

  // Writes the body of the entity; returns the flags of its kind.
  std::uint8_t pack(std::uint64_t id, EntityKind kind) {
    // Kind flags reuse the same bits: 0x04 means "on the grid" for a line but "closed" for a path.
    // They have a meaning only together with the kind byte that precedes them in the record.
    switch (kind) {
      case EntityKind::kLine: {
        const std::optional<LineRecord> record = store_.findLine(id);
        if (!record) throw std::runtime_error("invalid line record");
        // The second end is coded against the first, so a short line far from the origin does not
        // pay for its full coordinates twice.
        const Vec2 ends[] = {record->a, record->b};
        return onGrid(writePackedPlaces(out_, ends));
      }
      case EntityKind::kPoint: {
        const std::optional<PointRecord> record = store_.findPoint(id);
        if (!record) throw std::runtime_error("invalid point record");
        return onGrid(writePackedPlaces(out_, {&record->position, 1}));
      }
      case EntityKind::kPolyline:
      case EntityKind::kCurve:
        return packPath(id);
      case EntityKind::kSurface:
        packSurface(id);
        return 0;
      case EntityKind::kDimension: {
        const std::optional<DimensionRecord> record = store_.findDimension(id);
        if (!record) throw std::runtime_error("invalid dimension record");
        return packDimension(*record);
      }
      case EntityKind::kText: {
        const TextRecord* record = store_.textRecord(id);
        if (record == nullptr) throw std::runtime_error("invalid text record");
        return packText(*record);
      }
      default:
        throw std::runtime_error("unsupported entity in KVBIN06");
    }
  }

 private:
  std::uint8_t packPath(std::uint64_t id) {
    const PathRecord* record = store_.pathRecord(id);
    if (record == nullptr) throw std::runtime_error("invalid path record");
    const std::uint8_t closed = record->closed ? kPackedPathClosed : 0;
    // Vertices take precedence over a spline, and a spline over the plain points. The flags tell
    // the three apart: kPackedPathVertices, kPackedPathSpline, or neither for a bare point list.
    if (!record->vertices.empty()) return closed | packVertices(record->vertices);
    if (record->spline) {
      const NurbsCurveData& spline = *record->spline;
      out_.count(spline.degree);
      out_.count(spline.flags);
      lists_.write(out_, spline.controlPoints);
      packRun(out_, spline.knots);
      packRun(out_, spline.weights);
      return closed | kPackedPathSpline;
    }
    lists_.write(out_, store_.pathPoints(id));
    return closed;
  }

  std::uint8_t packVertices(std::span<const PolylineVertex> vertices) {
    // The columns byte precedes the columns, so a first pass over the vertices has to settle which
    // are needed. One vertex with a bulge of 0.5 among four gives columns = 0x01: all four bulges
    // are written, three of them zeros, and no widths.
    std::uint8_t columns = 0;
    vertexPoints_.clear();
    for (const PolylineVertex& vertex : vertices) {
      vertexPoints_.push_back(vertex.point);
      if (!isZero(vertex.bulge)) columns |= kPackedVertexBulges;
      if (!isZero(vertex.startWidth) || !isZero(vertex.endWidth)) columns |= kPackedVertexWidths;
    }
    lists_.write(out_, vertexPoints_);
    out_.u8(columns);
    if (columns & kPackedVertexBulges) {
      out_.endReals();
      double bulge = 0.0;
      for (const PolylineVertex& vertex : vertices) {
        out_.real(vertex.bulge, bulge);
        bulge = vertex.bulge;
      }
    }
    if (columns & kPackedVertexWidths) {
      out_.endReals();
      // Start and end widths alternate in the file, but each is coded against the previous value
      // of its own column. A polyline of constant width 2 at the start and 5 at the end therefore
      // repeats its predictors from the second vertex on.
      double start = 0.0;
      double end = 0.0;
      for (const PolylineVertex& vertex : vertices) {
        out_.real(vertex.startWidth, start);
        out_.real(vertex.endWidth, end);
        start = vertex.startWidth;
        end = vertex.endWidth;
      }
    }
    return kPackedPathVertices;
  }

  void packSurface(std::uint64_t id) {
    const SurfaceMaterial* found = store_.surfaceHatch(id);
    // A surface without a hatch is written with a default-constructed material. The body has the
    // same layout either way and needs no flag to tell the cases apart.
    const SurfaceMaterial fallback;
    const SurfaceMaterial& material = found ? *found : fallback;
    const std::uint32_t loops = store_.surfaceLoopCount(id);
    out_.count(loops);
    for (std::uint32_t i = 0; i < loops; ++i)
      lists_.write(out_, store_.surfaceLoopPoints(id, i));
    out_.u8(material.kind);
    out_.u32(material.color);
    out_.endReals();
    out_.real(material.opacity);
    // The parameters, like the strings below, go out without a count. Changing how many there are
    // changes the layout of the section.
    for (double value : material.params)
      out_.real(value);
    out_.real(material.patternScale);
    out_.real(material.patternAngle);
    out_.text(material.imagePath);
    for (const std::string& text : material.strings)
      out_.text(text);
    out_.text(material.patternName);
    out_.count(material.segments.size());
    out_.endReals();
    // Each segment starts from the end of the one before, and its own end is coded against its
    // start. For (0,0)-(10,0) followed by (10,0)-(10,5), the second start equals its predictor in
    // both coordinates, and so does the x of its end.
    Vec2 previous{0.0, 0.0};
    for (const auto& [from, to] : material.segments) {
      out_.real(from.x, previous.x);
      out_.real(from.y, previous.y);
      out_.real(to.x, from.x);
      out_.real(to.y, from.y);
      previous = to;
    }
    out_.count(material.patternLines.size());
    for (const HatchLineFamily& line : material.patternLines) {
      out_.endReals();
      for (double value : {line.angle, line.base.x, line.base.y, line.offset.x, line.offset.y})
        out_.real(value);
      out_.count(line.dashes.size());
      packRun(out_, line.dashes);
    }
  }

  std::uint8_t packDimension(const DimensionRecord& record) {
    const Vec2 points[] = {record.p1, record.p2, record.p3};
    std::uint8_t flags = onGrid(writePackedPlaces(out_, points));
    // Unlike the fixed layout, the angle of an aligned dimension of the standard style is kept.
    if (record.dimensionType != 1 || !isZero(record.angle) || record.styleName != "Standard" ||
        !record.textOverride.empty()) {
      // The four values share one flag: if one of them differs from its default, all are written.
      // A dimension of type 1 with angle 0, style "Standard" and no override takes no bytes for
      // them.
      flags |= kPackedDimensionNamed;
      out_.u8(record.dimensionType);
      out_.real(record.angle);
      out_.text(record.styleName);
      out_.text(record.textOverride);
    }
    const DimensionMetadata& meta = record.metadata;
    // The metadata is left out as a whole when it equals the default. A new field that the
    // comparison covers must also be written below, or a dimension differing only in that field
    // would set the flag and still lose the value.
    if (meta == DimensionMetadata{}) return flags;
    out_.integer(meta.precision);
    for (double value : {meta.linearScale, meta.textHeight, meta.arrowSize})
      out_.real(value);
    out_.text(meta.textPrefix);
    out_.text(meta.textSuffix);
    for (double value : {meta.textGap, meta.extensionOffset, meta.extensionOverrun,
                         meta.dimLineExtension, meta.auxScale})
      out_.real(value);
    for (std::int32_t value :
         {meta.dimLineColor, meta.extLineColor, meta.textColor, meta.suppressFlags})
      out_.integer(value);
    out_.text(meta.sourceFont);
    out_.text(meta.textStyleName);
    out_.text(meta.arrowBlockName);
    // The marker is normalised to 0 or 1, and the rotation follows only after a 1, so the byte has
    // to be read before the reals that come after it.
    out_.u8(meta.hasTextRotation != 0 ? 1 : 0);
    if (meta.hasTextRotation != 0) out_.real(meta.textRotation);
    out_.real(meta.dimScale);
    for (std::int32_t option : meta.sourceOptions)
      out_.integer(option);
    return flags | kPackedDimensionMetadata;
  }

  std::uint8_t packText(const TextRecord& record) {
    std::uint8_t flags = onGrid(writePackedPlaces(out_, {&record.position, 1}));
    if (record.isMText) flags |= kPackedTextMultiline;
    for (double value : {record.height, record.rotation, record.boxWidth, record.lineSpacing})
      out_.real(value);
    // Slant and alignment are optional pairs: the flag is set as soon as one member differs from
    // its default, and then both go out. The order is fixed: slant, alignment, text, font.
    if (record.slant != TextSlant{}) {
      flags |= kPackedTextSlant;
      out_.real(record.slant.widthFactor);
      out_.real(record.slant.obliqueAngle);
    }
    if (record.lineAlignment != kTextLinesLeft || record.attachmentRow != kTextRowTop) {
      flags |= kPackedTextAlignment;
      out_.u8(record.lineAlignment);
      out_.u8(record.attachmentRow);
    }
    out_.text(record.text);
    // The font is written only when it changes from one text to the next, whatever entities lie
    // between. Fonts A, A, B, A put A, B and A in the file and set the flag on the first, third
    // and fourth text.
    if (record.font != previousFont_) {
      flags |= kPackedTextFont;
      out_.text(record.font);
      previousFont_ = record.font;
    }
    return flags;
  }

  PackedWriter& out_;
  const GeometryStore& store_;
  PackedPointsWriter lists_;
  std::vector<Vec2> vertexPoints_;
  // State carried across records: one packer has to serve the whole section, in file order. A
  // fresh packer in the middle would compare against the wrong font.
  std::string previousFont_;
};

void addCapacity(GeometryStore::ImportCounts& counts, const GeometryStore& store, std::uint64_t id,
                 EntityKind kind) {
  // The per-kind counters come from countKind; the switch adds what a count of entities cannot
  // give, the points of paths and surfaces and the surfaces' loops.
  countKind(counts, kind);
  switch (kind) {
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
      // Vertices and splines expand on adding into as many points as they did here.
      counts.pathPointCapacity += store.pathPoints(id).size();
      break;
    case EntityKind::kSurface: {
      const std::uint32_t loops = store.surfaceLoopCount(id);
      counts.surfaceLoopCapacity += loops;
      for (std::uint32_t i = 0; i < loops; ++i)
        counts.pathPointCapacity += store.surfaceLoopPoints(id, i).size();
      break;
    }
    default:
      break;
  }
}

}  // namespace

KvbinPackedPlan planKvbinPackedEntities(const GeometryStore& store,
                                        std::span<const std::uint64_t> ids) {
  KvbinPackedPlan plan;
  // The empty plan keeps maxBytes at 0, matching writeKvbinPackedEntities, which writes not even a
  // section head when there are no ids.
  if (ids.empty()) return plan;
  plan.styleIndices.reserve(ids.size());
  std::unordered_map<KvbinPackedStyle, std::uint32_t, PackedStyleHash> indices;
  KvbinPackedStyle previous;
  std::uint32_t previousIndex = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::uint64_t id = ids[i];
    const KvbinPackedStyle style = packedStyleOf(store.entityStyleOrDefault(id));
    // A run of equal styles skips the hash lookup. The test for i == 0 is needed because previous
    // starts as a default style: a first entity of that very style would otherwise get index 0
    // without the style entering the table.
    if (i == 0 || !(style == previous)) {
      // The index offered is the table's size before the style is appended; emplace keeps the
      // existing index when the style is known. Styles A, A, B, A give the table A, B and the
      // indices 0, 0, 1, 0.
      const auto [at, added] =
          indices.emplace(style, static_cast<std::uint32_t>(plan.styles.size()));
      if (added) plan.styles.push_back(style);
      previous = style;
      previousIndex = at->second;
    }
    plan.styleIndices.push_back(previousIndex);
    // The fixed layout's length runs every check the reader makes of the entity.
    const std::uint64_t fixed = kvbinEntityBodyLength(store, id);
    // An upper bound, not the exact size. Half a byte for each 8-byte real is a sixteenth of the
    // body, and the 1 in the slack covers the rounding down: five reals take 40 bytes, 40 / 16
    // gives 2, and their codes need 2.5.
    plan.maxBytes += fixed + fixed / 16 + kRecordSlackBytes;
    addCapacity(plan.capacities, store, id, static_cast<EntityKind>(store.entityKind(id)));
  }
  // Set once from the ids, after the loop. It is not among the eight capacities written to the
  // file, since the reader is handed the entity count.
  plan.capacities.entityCapacity = ids.size();
  plan.maxBytes += kSectionHeadBytes + kKvbinPackedStyleBytes * plan.styles.size();
  return plan;
}

// The plan must come from the same store and the same ids, with no change in between: styleIndices
// is addressed by position, and the capacities are written as planned.
void writeKvbinPackedEntities(BinaryRecordWriter& writer, const GeometryStore& store,
                              std::span<const std::uint64_t> ids, const KvbinPackedPlan& plan) {
  if (ids.empty()) return;
  PackedWriter head;
  head.count(plan.styles.size());
  for (const KvbinPackedStyle& style : plan.styles) {
    head.u32(style.block.color);
    head.u32(style.block.layer);
    head.u16(style.block.flags);
    head.u16(style.block.linetype);
    head.u16(style.word);
    head.u8(style.lineweight);
  }
  const GeometryStore::ImportCounts& counts = plan.capacities;
  // The capacities carry no labels, so their order here is part of the format.
  for (std::uint64_t value : {counts.lineCapacity, counts.pathCapacity, counts.pathPointCapacity,
                              counts.pointCapacity, counts.dimensionCapacity, counts.textCapacity,
                              counts.surfaceCapacity, counts.surfaceLoopCapacity})
    head.count(value);
  writer.writeBytes(head.body().data(), head.bodySize());

  // A record's length is known only once its body is packed, yet stands in front of it. The body
  // therefore keeps room for the largest header, and framed puts the header there, so that one
  // write takes the whole record.
  PackedWriter body(kHeaderRoom);
  PackedWriter header;
  RecordPacker packer(body, store);
  // Starting from 0 lets an entity with id 1 go without a step. For ids 1, 2, 5 only the last sets
  // kPackedIdStep, with the count 5 - 2 - 1 = 2. Ids must be strictly ascending and above 0, or
  // the unsigned subtraction wraps.
  std::uint64_t previousId = 0;
  // The first entity's style has table index 0, so the first record needs no style index.
  std::uint32_t previousStyle = 0;
  for (std::size_t i = 0; i < ids.size(); ++i) {
    const std::uint64_t id = ids[i];
    const auto kind = static_cast<EntityKind>(store.entityKind(id));
    body.clear();
    std::uint8_t flags = 0;
    if (id != previousId + 1) {
      flags |= kPackedIdStep;
      body.count(id - previousId - 1);
    }
    if (plan.styleIndices[i] != previousStyle) {
      flags |= kPackedStyleSet;
      body.count(plan.styleIndices[i]);
      previousStyle = plan.styleIndices[i];
    }
    // The id step and the style index are already in the body and count towards its length. Kind
    // flags start at 0x04 and leave the two low bits alone. The header has to wait for this call,
    // which yields both the flags and the final size.
    flags |= packer.pack(id, kind);
    header.clear();
    header.u8(static_cast<std::uint8_t>(kind));
    header.u8(flags);
    header.count(body.bodySize());
    const std::span<const std::byte> record = body.framed(header.body());
    writer.writeBytes(record.data(), record.size());
    previousId = id;
  }
}

}  // namespace kv
