// The "KVREV01" revision state encoder and its bounded decoder.
#include "document_io/revision/revision_state_codec.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <sstream>
#include <stdexcept>
#include <string>
#include <unordered_set>
#include <utility>

#include "core/codec/binary_record_reader.h"
#include "core/codec/binary_record_writer.h"
#include "core/text/ascii_upper.h"
#include "document/document.h"
#include "xref/reference_paths.h"

namespace kv {

namespace {

// Exactly eight bytes with the closing zero included. encode and decode both go by sizeof, so the
// zero is written and compared as well.
constexpr char kMagic[8] = {'K', 'V', 'R', 'E', 'V', '0', '1', '\0'};
// decode chooses sections by this number: linked projections from 6, the full viewport record from
// 7, dimension styles from 8 and point display from 9. The fields carry no tags, so a changed
// layout needs a higher number here and a matching branch in decode.
constexpr std::uint16_t kWrittenVersion = 9;
constexpr std::uint16_t kOldestVersion = 5;
// Eight bytes of magic, two of version and two reserved. Shorter input is refused before the magic
// is compared, which keeps that comparison inside the buffer.
constexpr std::size_t kMinimumBytes = 12;
// The limit is inclusive: 1000000 passes and 1000001 fails. Writer and reader share it, so a list
// that was accepted for writing is not refused for its length on reading.
constexpr std::uint32_t kMaxListCount = 1000000;
constexpr std::uint32_t kMaxDimStyleRows = 100000;
constexpr std::uint32_t kMaxDimStyleFields = 256;
// Counted in bytes, so a name with multi-byte characters reaches the limit with fewer than 255
// characters.
constexpr std::size_t kMaxDimStyleNameBytes = 255;
constexpr std::uint32_t kMaxStringBytes = 16u * 1024u * 1024u;
// Set by readViewport in statusFlags for a record older than version 7 whose on byte is 0.
constexpr std::uint32_t kViewportOff = 0x20000;
// The fewest bytes one record of a list takes, to bound what a count may reserve.
constexpr std::uint64_t kMinNodeBytes = 80;
constexpr std::uint64_t kMinProjectionBytes = 160;
constexpr std::uint64_t kMinViewportBytes = 200;
// Ten doubles take 80 bytes and the on byte 1, which leaves 4 for an empty name. A change to a
// record's layout means working out its minimum again; one set too high merely reserves less.
constexpr std::uint64_t kMinOldViewportBytes = 85;
constexpr std::uint64_t kMinDimStyleBytes = 20;

// The message travels up as an exception. captureCheckpoint, captureRevision and restoreInto catch
// it and hand it to their callers as the error text.
[[noreturn]] void fail(const char* message) {
  throw std::runtime_error(message);
}

// ---- writing ----

void writeBool(BinaryRecordWriter& out, bool value) {
  out.writeU8(value ? 1 : 0);
}

// An empty path becomes an empty string without conversion, and StateReader::pathText turns it
// back into an empty path.
void writePathText(BinaryRecordWriter& out, const std::filesystem::path& path) {
  out.writeString(path.empty() ? std::string() : portablePathString(path));
}

// The fields have neither names nor tags, so their order and widths must match readNode exactly.
// Both list sizes are tested before anything is written, which also makes the later casts to 32
// bits lossless.
void writeNode(BinaryRecordWriter& out, const XrefTreeDb::Node& node) {
  if (node.children.size() > kMaxListCount) fail("revision xref child count exceeds safety limit");
  if (node.instanceHandles.size() > kMaxListCount) {
    fail("revision xref insert-handle count exceeds safety limit");
  }
  out.writeU32(node.id);
  out.writeU32(node.parentId);
  out.writeString(node.definitionName);
  out.writeString(node.definitionHandle);
  out.writeString(node.recordedPath);
  writePathText(out, node.resolvedPath);
  writeAabb2(out, node.bounds);
  out.writeU64(node.reserved);
  writeBool(out, node.loaded != 0);
  writeBool(out, node.overlay != 0);
  writeBool(out, node.active != 0);
  out.writeU8(node.kind);
  // Written apart from the number of handles that follows; the two are not required to agree here.
  out.writeU32(node.instanceCount);
  out.writeU32(static_cast<std::uint32_t>(node.instanceHandles.size()));
  for (const std::string& handle : node.instanceHandles)
    out.writeString(handle);
  out.writeU32(static_cast<std::uint32_t>(node.children.size()));
  for (std::uint32_t child : node.children)
    out.writeU32(child);
}

// Two fields are left out on purpose of the format: clipBounds, which readProjection works out
// from the polygon, and sourceId, which decode sets to 0 until the source is found again by its
// path.
void writeProjection(BinaryRecordWriter& out, const LegacyLinkedProjection& record) {
  if (record.clipPolygon.size() > kMaxListCount) {
    fail("revision legacy linked-projection clip exceeds safety limit");
  }
  out.writeU64(record.id);
  writePathText(out, record.sourcePath);
  const AffineFunction2D& p = record.placement;
  for (double value : {p.tx, p.ty, p.m00, p.m10, p.m01, p.m11})
    writeF64(out, value);
  out.writeU8(record.carriedA);
  out.writeU8(record.carriedB);
  writeBool(out, record.carriedC);
  // A filler byte that readProjection reads and drops. The zeros further down do the same, and
  // removing one on a single side would shift the fields after it.
  out.writeU8(0);
  out.writeU32(record.carriedE);
  out.writeU64(record.carriedD);
  out.writeU32(static_cast<std::uint32_t>(record.clipPolygon.size()));
  for (const Vec2& point : record.clipPolygon) {
    writeF64(out, point.x);
    writeF64(out, point.y);
  }
  for (double value :
       {record.columnStep.x, record.columnStep.y, record.rowStep.x, record.rowStep.y}) {
    writeF64(out, value);
  }
  out.writeU16(record.columnCount);
  out.writeU16(record.rowCount);
  writeBool(out, record.visible);
  writeBool(out, record.overlay);
  writeBool(out, record.carriedK);
  writeBool(out, record.carriedN);
  writeBool(out, record.carriedO);
  out.writeU8(0);
  out.writeU16(0);
  out.writeU32(record.layerId);
  out.writeU32(record.color);
  out.writeU16(record.carriedP);
  out.writeU16(0);
  writeF64(out, record.carriedQ);
  out.writeU32(record.carriedR);
  out.writeString(record.carriedS);
  out.writeU64(record.sourceRevision);
}

// Signed fields travel as their 32-bit pattern: -1 is written as 0xFFFFFFFF, and the cast in
// readPlotEntry makes it -1 again.
void writePlotEntry(BinaryRecordWriter& out, const PlotStyleEntry& entry) {
  writeBool(out, entry.useObjectColor);
  out.writeU32(entry.rgb);
  writeF64(out, entry.lineweightMm);
  out.writeU32(static_cast<std::uint32_t>(entry.screening));
  writeBool(out, entry.grayscale);
  writeBool(out, entry.dithering);
  out.writeU32(static_cast<std::uint32_t>(entry.linetype));
  out.writeU32(static_cast<std::uint32_t>(entry.endStyle));
  out.writeU32(static_cast<std::uint32_t>(entry.joinStyle));
  out.writeU32(static_cast<std::uint32_t>(entry.fillStyle));
}

// The block has no length and no version test of its own, and readSettings reads it the same way
// for each accepted version. A field added here must therefore be read conditionally, or older
// states would be misread from that point on.
void writeSettings(BinaryRecordWriter& out, const Document& document) {
  const DraftingSettings& drafting = document.drafting;
  writeBool(out, document.plotStyleDisplay != 0);
  out.writeString(document.revisionText1);
  out.writeString(document.revisionText2);
  out.writeU32(document.revisionValue);
  // These switches are stored as integers in the document and reduced to 0 or 1 here, so a value
  // of 2 comes back as 1.
  writeBool(out, drafting.snapMaster != 0);
  writeBool(out, drafting.gridSnap != 0);
  writeBool(out, drafting.objectSnap != 0);
  writeBool(out, drafting.ortho != 0);
  writeBool(out, drafting.polar != 0);
  out.writeU8(0);
  out.writeU16(0);
  out.writeU32(drafting.objectSnapModes);
  writeF64(out, drafting.polarIncrement);
  writeF64(out, drafting.gridSnapSpacing);
  writeF64(out, document.gridOrigin.x);
  writeF64(out, document.gridOrigin.y);
  writeF64(out, document.gridAngle);
  writeBool(out, document.clipPlaneEnabled != 0);
  writeF64(out, document.clipPlanePoint.x);
  writeF64(out, document.clipPlanePoint.y);
  writeF64(out, document.clipPlaneDirection.x);
  writeF64(out, document.clipPlaneDirection.y);
  writeF64(out, document.textHeight);
  writeF64(out, document.textRotation);
  writeF64(out, document.mtextWidth);
  writeF64(out, document.textLineSpacing);
  const DimensionStyle& dim = document.dimStyle;
  out.writeString(dim.name);
  writeF64(out, dim.textHeight);
  writeF64(out, dim.arrowSize);
  writeF64(out, dim.reserved);
  writeF64(out, dim.extensionOffset);
  writeF64(out, dim.extensionOverrun);
  out.writeU32(dim.precision);
  out.writeU32(dim.color);
  out.writeU8(dim.terminator);
  writeF64(out, dim.tickSize);
  writeF64(out, dim.tickAngle);
}

void writeViewport(BinaryRecordWriter& out, const LayoutViewport& viewport) {
  std::string reason;
  // A viewport that fails its own validation stops the whole encoding. This keeps out a state that
  // readViewport would refuse when the checkpoint is restored.
  if (!viewport.validate(&reason)) {
    throw std::runtime_error("invalid layout viewport: " + reason);
  }
  if (viewport.frozenLayers.size() > kMaxListCount || viewport.clipPolygon.size() > kMaxListCount) {
    fail("layout viewport metadata exceeds safety limit");
  }
  out.writeString(viewport.name);
  out.writeU32(viewport.id);
  out.writeU32(static_cast<std::uint32_t>(viewport.status));
  for (double value :
       {viewport.paperCenterX, viewport.paperCenterY, viewport.paperWidth, viewport.paperHeight,
        viewport.viewCenterX, viewport.viewCenterY, viewport.viewHeight, viewport.viewTargetX,
        viewport.viewTargetY, viewport.viewTargetZ, viewport.viewDirectionX,
        viewport.viewDirectionY, viewport.viewDirectionZ, viewport.viewParameter7}) {
    writeF64(out, value);
  }
  // No count is written. The reader loops over the same container of a fresh viewport, so its size
  // has to be equal on both sides.
  for (double value : viewport.furtherViewParameters)
    writeF64(out, value);
  out.writeU32(viewport.statusFlags);
  out.writeU8(viewport.renderMode);
  out.writeU8(0);
  out.writeU16(0);
  out.writeU32(static_cast<std::uint32_t>(viewport.frozenLayers.size()));
  for (const std::string& layer : viewport.frozenLayers)
    out.writeString(layer);
  out.writeString(viewport.clipBoundaryHandle);
  out.writeU64(viewport.value);
  out.writeU32(static_cast<std::uint32_t>(viewport.clipPolygon.size()));
  for (const Vec2& point : viewport.clipPolygon) {
    writeF64(out, point.x);
    writeF64(out, point.y);
  }
}

// Used by writer and reader alike: a name must be non-empty, at most 255 bytes long and free of
// line breaks.
bool isValidDimStyleName(const std::string& name) {
  return !name.empty() && name.size() <= kMaxDimStyleNameBytes &&
         name.find_first_of("\r\n") == std::string::npos;
}

void writeDimStyles(BinaryRecordWriter& out, const std::vector<DimStyleRecord>& rows) {
  if (rows.size() > kMaxDimStyleRows) fail("DIMSTYLE table too large for revision");
  out.writeU32(static_cast<std::uint32_t>(rows.size()));
  std::unordered_set<std::string> names;
  std::unordered_set<std::string> handles;
  for (const DimStyleRecord& row : rows) {
    // Names are compared in the form asciiUpperCopy gives, so uniqueness does not rest on the
    // exact spelling. insert reports false for a form already seen.
    if (!isValidDimStyleName(row.name) || !names.insert(asciiUpperCopy(row.name)).second) {
      fail("duplicate/invalid revision DIMSTYLE name");
    }
    // Rows without a handle are exempt, so several of them may stand in one table. Others are
    // compared after normalizeHexDigits.
    if (!row.handle.empty() && !handles.insert(normalizeHexDigits(row.handle)).second) {
      fail("duplicate revision DIMSTYLE handle");
    }
    if (row.properties.size() > kMaxDimStyleFields) fail("DIMSTYLE fields exceed revision limit");
    out.writeString(row.name);
    out.writeString(row.handle);
    out.writeString(row.textStyleName);
    out.writeString(row.fontPath);
    out.writeU32(static_cast<std::uint32_t>(row.properties.size()));
    // The pairs keep their stored order, and no check is made for repeated keys.
    for (const auto& [key, value] : row.properties) {
      out.writeString(key);
      out.writeString(value);
    }
  }
}

// ---- reading ----

struct StateReader {
  // A reference, so reads made through this struct and directly on the record reader advance the
  // same position. The functions below mix both freely.
  BinaryRecordReader& in;

  // Takes the bits as they come, a NaN or infinity included; where a finite value is required, the
  // caller tests it, as decode does for the point size.
  double f64() { return std::bit_cast<double>(in.readU64()); }
  // Any non-zero byte counts as set.
  bool flag() { return in.readU8() != 0; }
  std::string text() { return in.readString(kMaxStringBytes); }
  std::filesystem::path pathText() {
    const std::string portable = text();
    return portable.empty() ? std::filesystem::path() : pathFromPortableString(portable);
  }
  // A count refused above the limit; what it may reserve is bounded by the bytes left.
  std::uint32_t count(std::uint32_t limit, const char* message) {
    const std::uint32_t value = in.readU32();
    if (value > limit) fail(message);
    return value;
  }
  // Limits the memory a mere count can claim. With a count of 1000000, 160 bytes left and 16 bytes
  // per record, room for 10 is reserved. The result is no limit on the list, which still grows as
  // records are read.
  std::size_t reservable(std::uint32_t count, std::uint64_t minimumBytes) const {
    return static_cast<std::size_t>(std::min<std::uint64_t>(count, in.remaining / minimumBytes));
  }
  std::vector<Vec2> points(std::uint32_t count) {
    std::vector<Vec2> list;
    // A point is two doubles, hence 16 bytes.
    list.reserve(reservable(count, 16));
    for (std::uint32_t i = 0; i < count; ++i) {
      const double x = f64();
      list.push_back({x, f64()});
    }
    return list;
  }
};

// Fills a node without judging its links to parents and children. The graph is checked as a whole
// by the tree's restore in decode, once the nodes have been collected.
XrefTreeDb::Node readNode(StateReader& r) {
  XrefTreeDb::Node node;
  node.id = r.in.readU32();
  node.parentId = r.in.readU32();
  node.definitionName = r.text();
  node.definitionHandle = r.text();
  node.recordedPath = r.text();
  node.resolvedPath = r.pathText();
  node.bounds = readAabb2(r.in);
  node.reserved = r.in.readU64();
  node.loaded = r.flag() ? 1 : 0;
  node.overlay = r.flag() ? 1 : 0;
  node.active = r.flag() ? 1 : 0;
  node.kind = r.in.readU8();
  node.instanceCount = r.in.readU32();
  const std::uint32_t handles =
      r.count(kMaxListCount, "revision xref insert-handle count exceeds safety limit");
  // 4 is the least a handle string takes here; for the child ids below it is their exact size.
  node.instanceHandles.reserve(r.reservable(handles, 4));
  for (std::uint32_t i = 0; i < handles; ++i)
    node.instanceHandles.push_back(r.text());
  const std::uint32_t children =
      r.count(kMaxListCount, "revision xref child count exceeds safety limit");
  node.children.reserve(r.reservable(children, 4));
  for (std::uint32_t i = 0; i < children; ++i)
    node.children.push_back(r.in.readU32());
  return node;
}

LegacyLinkedProjection readProjection(StateReader& r) {
  LegacyLinkedProjection record;
  record.id = r.in.readU64();
  record.sourcePath = r.pathText();
  AffineFunction2D& p = record.placement;
  for (double* value : {&p.tx, &p.ty, &p.m00, &p.m10, &p.m01, &p.m11})
    *value = r.f64();
  record.carriedA = r.in.readU8();
  record.carriedB = r.in.readU8();
  record.carriedC = r.flag();
  r.in.readU8();
  record.carriedE = r.in.readU32();
  record.carriedD = r.in.readU64();
  const std::uint32_t clipCount =
      r.count(kMaxListCount, "revision legacy linked-projection clip exceeds safety limit");
  record.clipPolygon = r.points(clipCount);
  // Rebuilds the bounds, which the state does not carry. With an empty polygon they stay as a new
  // record has them.
  for (const Vec2& point : record.clipPolygon)
    record.clipBounds.expand(point);
  for (double* value :
       {&record.columnStep.x, &record.columnStep.y, &record.rowStep.x, &record.rowStep.y}) {
    *value = r.f64();
  }
  record.columnCount = r.in.readU16();
  record.rowCount = r.in.readU16();
  record.visible = r.flag();
  record.overlay = r.flag();
  record.carriedK = r.flag();
  record.carriedN = r.flag();
  record.carriedO = r.flag();
  r.in.readU8();
  r.in.readU16();
  record.layerId = r.in.readU32();
  record.color = r.in.readU32();
  record.carriedP = r.in.readU16();
  r.in.readU16();
  record.carriedQ = r.f64();
  record.carriedR = r.in.readU32();
  record.carriedS = r.text();
  record.sourceRevision = r.in.readU64();
  return record;
}

// Mirrors writePlotEntry field by field. There is no range check here on the values read.
PlotStyleEntry readPlotEntry(StateReader& r) {
  PlotStyleEntry entry;
  entry.useObjectColor = r.flag();
  entry.rgb = r.in.readU32();
  entry.lineweightMm = r.f64();
  entry.screening = static_cast<std::int32_t>(r.in.readU32());
  entry.grayscale = r.flag();
  entry.dithering = r.flag();
  entry.linetype = static_cast<std::int32_t>(r.in.readU32());
  entry.endStyle = static_cast<std::int32_t>(r.in.readU32());
  entry.joinStyle = static_cast<std::int32_t>(r.in.readU32());
  entry.fillStyle = static_cast<std::int32_t>(r.in.readU32());
  return entry;
}

// Overwrites the settings in place, in the order writeSettings uses. If reading stops midway, the
// document holds a mixture, which is why restoreInto decodes into a scratch document.
void readSettings(StateReader& r, Document& document) {
  DraftingSettings& drafting = document.drafting;
  document.plotStyleDisplay = r.flag() ? 1 : 0;
  document.revisionText1 = r.text();
  document.revisionText2 = r.text();
  document.revisionValue = r.in.readU32();
  drafting.snapMaster = r.flag() ? 1 : 0;
  drafting.gridSnap = r.flag() ? 1 : 0;
  drafting.objectSnap = r.flag() ? 1 : 0;
  drafting.ortho = r.flag() ? 1 : 0;
  drafting.polar = r.flag() ? 1 : 0;
  r.in.readU8();
  r.in.readU16();
  drafting.objectSnapModes = r.in.readU32();
  drafting.polarIncrement = r.f64();
  drafting.gridSnapSpacing = r.f64();
  document.gridOrigin.x = r.f64();
  document.gridOrigin.y = r.f64();
  document.gridAngle = r.f64();
  document.clipPlaneEnabled = r.flag() ? 1 : 0;
  document.clipPlanePoint.x = r.f64();
  document.clipPlanePoint.y = r.f64();
  document.clipPlaneDirection.x = r.f64();
  document.clipPlaneDirection.y = r.f64();
  document.textHeight = r.f64();
  document.textRotation = r.f64();
  document.mtextWidth = r.f64();
  document.textLineSpacing = r.f64();
  DimensionStyle& dim = document.dimStyle;
  dim.name = r.text();
  dim.textHeight = r.f64();
  dim.arrowSize = r.f64();
  dim.reserved = r.f64();
  dim.extensionOffset = r.f64();
  dim.extensionOverrun = r.f64();
  dim.precision = r.in.readU32();
  dim.color = r.in.readU32();
  dim.terminator = r.in.readU8();
  dim.tickSize = r.f64();
  dim.tickAngle = r.f64();
}

// Reads either record layout and returns the current type. position counts from 1 and matters just
// for versions 5 and 6, whose records have no id.
LayoutViewport readViewport(StateReader& r, std::uint16_t version, std::uint32_t position) {
  LayoutViewport viewport;
  viewport.name = r.text();
  if (version >= 7) {
    viewport.id = r.in.readU32();
    viewport.status = static_cast<std::int32_t>(r.in.readU32());
    for (double* value : {&viewport.paperCenterX, &viewport.paperCenterY, &viewport.paperWidth,
                          &viewport.paperHeight, &viewport.viewCenterX, &viewport.viewCenterY,
                          &viewport.viewHeight, &viewport.viewTargetX, &viewport.viewTargetY,
                          &viewport.viewTargetZ, &viewport.viewDirectionX, &viewport.viewDirectionY,
                          &viewport.viewDirectionZ, &viewport.viewParameter7}) {
      *value = r.f64();
    }
    for (double& value : viewport.furtherViewParameters)
      value = r.f64();
    viewport.statusFlags = r.in.readU32();
    viewport.renderMode = r.in.readU8();
    r.in.readU8();
    r.in.readU16();
    const std::uint32_t frozen =
        r.count(kMaxListCount, "revision layout viewport frozen-layer count exceeds safety limit");
    viewport.frozenLayers.reserve(r.reservable(frozen, 4));
    for (std::uint32_t i = 0; i < frozen; ++i)
      viewport.frozenLayers.push_back(r.text());
    viewport.clipBoundaryHandle = r.text();
    viewport.value = r.in.readU64();
    const std::uint32_t clip =
        r.count(kMaxListCount, "revision layout viewport clip count exceeds safety limit");
    viewport.clipPolygon = r.points(clip);
  } else {
    // The older layout has another order, with the view height after the target, and lacks the
    // target's Z and the view direction. Those keep the values of a new viewport.
    for (double* value : {&viewport.paperCenterX, &viewport.paperCenterY, &viewport.paperWidth,
                          &viewport.paperHeight, &viewport.viewCenterX, &viewport.viewCenterY,
                          &viewport.viewTargetX, &viewport.viewTargetY, &viewport.viewHeight,
                          &viewport.viewParameter7}) {
      *value = r.f64();
    }
    const bool on = r.in.readU8() != 0;
    // The place in the list serves as id and status: the third record gets 3 for both. If its on
    // byte is 0, the id stays 3, the status becomes 0 and the off flag is added.
    viewport.id = position;
    viewport.status = static_cast<std::int32_t>(position);
    if (!on) {
      viewport.statusFlags |= kViewportOff;
      viewport.status = 0;
    }
  }
  std::string reason;
  // Applies to both layouts, so an older record filled up with defaults has to pass the same
  // validation as a current one.
  if (!viewport.validate(&reason)) {
    throw std::runtime_error("invalid revision layout viewport: " + reason);
  }
  return viewport;
}

// Appends to rows and expects them empty, since the duplicate checks see just the rows read here.
// decode clears the table before the call.
void readDimStyles(StateReader& r, std::vector<DimStyleRecord>& rows) {
  const std::uint32_t count = r.count(kMaxDimStyleRows, "revision DIMSTYLE count exceeds limit");
  rows.reserve(r.reservable(count, kMinDimStyleBytes));
  std::unordered_set<std::string> names;
  std::unordered_set<std::string> handles;
  for (std::uint32_t i = 0; i < count; ++i) {
    DimStyleRecord row;
    row.name = r.text();
    row.handle = r.text();
    row.textStyleName = r.text();
    row.fontPath = r.text();
    const std::uint32_t fields = r.in.readU32();
    // The field count is tested together with the name, before a field is read, and shares its
    // message. Having passed, it is at most 256 and can be reserved directly below.
    if (fields > kMaxDimStyleFields || !isValidDimStyleName(row.name) ||
        !names.insert(asciiUpperCopy(row.name)).second) {
      fail("invalid/duplicate revision DIMSTYLE row");
    }
    if (!row.handle.empty() && !handles.insert(normalizeHexDigits(row.handle)).second) {
      fail("duplicate revision DIMSTYLE handle");
    }
    row.properties.reserve(fields);
    for (std::uint32_t k = 0; k < fields; ++k) {
      // The key is read in a statement of its own. Two reads as arguments of one call could run in
      // either order and swap key and value.
      std::string key = r.text();
      row.properties.emplace_back(std::move(key), r.text());
    }
    rows.push_back(std::move(row));
  }
}

}  // namespace

// Writes the sections in one fixed order that decode repeats. An oversized list, an invalid
// viewport or a bad dimension style row throws, so the caller receives either a complete state or
// none.
std::vector<std::uint8_t> RevisionStateCodec::encode(const Document& document) {
  std::ostringstream stream(std::ios::binary);
  BinaryRecordWriter out{&stream, nullptr, 0};
  out.writeBytes(kMagic, sizeof kMagic);
  out.writeU16(kWrittenVersion);
  out.writeU16(0);
  // The box is written even when the region is off, so the layout does not depend on the flag.
  // decode then reads the box and ignores it.
  writeBool(out, document.snapRegionEnabled != 0);
  writeAabb2(out, document.snapRegion);

  const std::vector<XrefTreeDb::Node>& nodes = document.xrefTree.nodes;
  if (nodes.size() > kMaxListCount) fail("revision xref count exceeds safety limit");
  out.writeU32(static_cast<std::uint32_t>(nodes.size()));
  for (const XrefTreeDb::Node& node : nodes)
    writeNode(out, node);

  const std::vector<LegacyLinkedProjection>& projections = document.legacyProjections.records;
  if (projections.size() > kMaxListCount) {
    fail("revision legacy linked-projection count exceeds safety limit");
  }
  out.writeU32(static_cast<std::uint32_t>(projections.size()));
  for (const LegacyLinkedProjection& record : projections)
    writeProjection(out, record);

  // Colour index 0 answers with entry 7, so position 0 carries a copy of it.
  for (int aci = 0; aci < static_cast<int>(kPlotStyleEntryCount); ++aci) {
    // No count goes ahead of the entries; decode reads as many as PlotStyleEntries holds, so that
    // number is part of the format.
    writePlotEntry(out, document.plotStyles.entryForAci(static_cast<std::uint8_t>(aci)));
  }
  out.writeString(document.plotStyles.name);
  writeBool(out, document.plotStyles.enabled);
  writeSettings(out, document);
  out.writeU32(document.viewportBackground);

  if (document.layoutViewports.size() > kMaxListCount) {
    fail("revision paper viewport count exceeds safety limit");
  }
  out.writeU32(static_cast<std::uint32_t>(document.layoutViewports.size()));
  for (const LayoutViewport& viewport : document.layoutViewports)
    writeViewport(out, viewport);
  out.writeString(document.textFont);
  writeDimStyles(out, document.dimStyleTable);
  // These last two values belong to version 9. decode expects the end of the bytes right after
  // them.
  out.writeU32(static_cast<std::uint32_t>(document.pointDisplay.mode));
  writeF64(out, document.pointDisplay.size);

  const std::string bytes = stream.str();
  return std::vector<std::uint8_t>(bytes.begin(), bytes.end());
}

// Changes target section by section and throws on the first fault, so target may then be partly
// overwritten. Callers that must keep their document pass a scratch one, as restoreInto does.
void RevisionStateCodec::decode(std::span<const std::uint8_t> bytes, Document& target) {
  if (bytes.size() < kMinimumBytes) fail("revision state bytecode is too small");
  if (std::memcmp(bytes.data(), kMagic, sizeof kMagic) != 0) fail("bad revision state bytecode");
  std::istringstream stream(std::string(bytes.begin(), bytes.end()), std::ios::binary);
  // The reader starts with the full size as its budget. What is left of it bounds the reservations
  // and must be 0 at the end.
  BinaryRecordReader in{&stream, bytes.size(), nullptr, 0};
  StateReader r{in};
  char magic[sizeof kMagic];
  // The magic was compared above; reading it again moves the stream on to the version.
  in.readBytes(magic, sizeof magic);
  const std::uint16_t version = in.readU16();
  in.readU16();  // reserved
  if (version < kOldestVersion || version > kWrittenVersion) {
    fail("unsupported revision state version");
  }

  const bool regionFlag = r.flag();
  const Aabb2 region = readAabb2(in);
  // The region is switched on just when the box is not inverted: a minX of 5 with a maxX of 3
  // gives 0 despite the stored flag. A box of zero width still counts, and a NaN edge fails the
  // comparison.
  if (regionFlag) {
    target.snapRegion = region;
    target.snapRegionEnabled = region.maxX >= region.minX && region.maxY >= region.minY ? 1 : 0;
  } else {
    target.snapRegionEnabled = 0;
  }

  const std::uint32_t nodeCount =
      r.count(kMaxListCount, "revision xref count exceeds safety limit");
  std::vector<XrefTreeDb::Node> nodes;
  nodes.reserve(r.reservable(nodeCount, kMinNodeBytes));
  for (std::uint32_t i = 0; i < nodeCount; ++i)
    nodes.push_back(readNode(r));
  // The nodes go into a separate tree, so target's tree is replaced by an accepted graph or not at
  // all.
  XrefTree tree;
  if (!tree.restore(std::move(nodes))) fail("invalid revision xref graph");
  target.xrefTree = std::move(tree);

  // A version 5 state goes straight from the tree to the plot styles, and target keeps the
  // projections it has, which are none in a new document.
  if (version >= 6) {
    const std::uint32_t count =
        r.count(kMaxListCount, "revision legacy linked-projection count exceeds safety limit");
    std::vector<LegacyLinkedProjection> records;
    records.reserve(r.reservable(count, kMinProjectionBytes));
    for (std::uint32_t i = 0; i < count; ++i) {
      records.push_back(readProjection(r));
      // The id is not part of the state. relinkLegacyProjections sets it after decoding when the
      // checkpoint has a registry that knows the path.
      records.back().sourceId = 0;
    }
    if (!target.legacyProjections.restore(std::move(records))) {
      fail("invalid revision legacy linked-projection graph");
    }
  }

  PlotStyleEntries entries;
  resetPlotStyleEntries(entries);
  for (PlotStyleEntry& entry : entries)
    entry = readPlotEntry(r);
  std::string plotName = r.text();
  const bool plotEnabled = r.flag();
  target.plotStyles.assign(entries, std::move(plotName), plotEnabled);

  readSettings(r, target);
  target.viewportBackground = in.readU32();

  const std::uint32_t viewportCount =
      r.count(kMaxListCount, "revision paper viewport count exceeds safety limit");
  target.layoutViewports.clear();
  // The smallest record size depends on the version, since the older viewport record is much
  // shorter.
  target.layoutViewports.reserve(
      r.reservable(viewportCount, version >= 7 ? kMinViewportBytes : kMinOldViewportBytes));
  for (std::uint32_t i = 0; i < viewportCount; ++i) {
    // Passes the position counting from 1, so that an older viewport does not get the id 0.
    target.layoutViewports.push_back(readViewport(r, version, i + 1));
  }
  target.textFont = r.text();

  // Cleared even for versions without the table, so the styles target had before cannot survive
  // into the restored state.
  target.dimStyleTable.clear();
  if (version >= 8) readDimStyles(r, target.dimStyleTable);
  // Defaults first, for states older than version 9 that carry no point display.
  target.pointDisplay = {};
  if (version >= 9) {
    target.pointDisplay.mode = static_cast<std::int32_t>(in.readU32());
    target.pointDisplay.size = r.f64();
    if (!std::isfinite(target.pointDisplay.size)) fail("invalid revision point size");
  }
  // Leftover bytes mean that writer and reader disagree about the layout, so the state is refused
  // even though each section could be read.
  if (in.remaining != 0) fail("revision state has trailing bytes");
}

}  // namespace kv
