// Construction, id allocation, change noting and the adders of the geometry store.
#include "core/store/geometry_store.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <utility>

#include "core/curve/checked_u32.h"
#include "core/geometry/quantize.h"
#include "core/geometry/round_to_pico.h"
#include "core/store/internal/record_access.h"
#include "core/store/revision_stamp.h"
#include "core/text/cad_text.h"

namespace kv {
namespace {

// Hands the exception back instead of throwing it, so each call site reads as a throw. The
// 24-character buffer holds any 64-bit index, which needs at most 20 digits, so the conversion
// result needs no error check.
std::invalid_argument vertexError(std::size_t index, const char* field) {
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, index).ptr;
  return std::invalid_argument("invalid polyline vertex index=" + std::string(digits, end) +
                               " field=" + field);
}

// A segment whose ends coincide within 1e-9 draws nothing, so its bulge is never used.
bool isActiveSegment(Vec2 from, Vec2 to) {
  return !nearlyEqual(from, to);
}

// Stops at the first bad vertex and names its index and field. It only reads, and addPolyline runs
// it before anything is stored, so a refused polyline leaves the store unchanged.
void validatePolyline(std::span<const PolylineVertex> vertices, bool closed) {
  const std::size_t count = vertices.size();
  for (std::size_t i = 0; i < count; ++i) {
    const PolylineVertex& v = vertices[i];
    if (!std::isfinite(v.point.x) || !std::isfinite(v.point.y))
      throw vertexError(i, "point (not finite)");
    if (!std::isfinite(v.bulge)) throw vertexError(i, "bulge (not finite)");
    if (!std::isfinite(v.startWidth) || v.startWidth < 0.0)
      throw vertexError(i, "startWidth (invalid)");
    if (!std::isfinite(v.endWidth) || v.endWidth < 0.0) throw vertexError(i, "endWidth (invalid)");
    // The last vertex of an open polyline starts no segment, so its bulge has to be finite but is
    // not held to the limit.
    if (!closed && i + 1 == count) continue;
    // The modulo joins the last vertex of a closed polyline to the first: with four vertices,
    // index 3 is paired with index 0. A lone closed vertex is paired with itself, which is no
    // active segment, so any finite bulge passes.
    if (isActiveSegment(v.point, vertices[(i + 1) % count].point) &&
        std::fabs(v.bulge) > kMaxActiveBulge) {
      throw vertexError(i, "bulge (active segment exceeds supported range)");
    }
  }
}

// Grows the arena geometrically (an exact reserve per entity would copy the whole arena on
// every add) and stores each point quantised.
void appendQuantized(std::vector<Vec2>& arena, std::span<const Vec2> points) {
  // The points must not be a view into the same arena, because the resize may move its storage
  // before the loop reads them.
  const std::size_t offset = arena.size();
  arena.resize(offset + points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    arena[offset + i] = internal::quantizePoint(points[i]);
}

}  // namespace

GeometryStore::GeometryStore() : revision(takeRevisionStamp()) {}

// Copy and assignment are defaulted, but this list is written by hand, so a new member has to be
// added here too or it will not travel with a move. The source keeps its next id and so goes on
// numbering where it stood. Its idsDirty becomes 1 because its sorted list has been taken away,
// and its null traits table makes the next traits read build a new one.
GeometryStore::GeometryStore(GeometryStore&& other)
    : nextEntityId(other.nextEntityId),
      lines(std::move(other.lines)),
      paths(std::move(other.paths)),
      pointArena(std::move(other.pointArena)),
      pointRecords(std::move(other.pointRecords)),
      dimensions(std::move(other.dimensions)),
      texts(std::move(other.texts)),
      surfaces(std::move(other.surfaces)),
      loopArena(std::move(other.loopArena)),
      // Exchanging with fresh maps guarantees the source is empty, which a plain move of an
      // unordered_map does not promise.
      entityIndex(std::exchange(other.entityIndex, {})),
      cadSources(std::exchange(other.cadSources, {})),
      handles(std::exchange(other.handles, {})),
      sortedIds(std::move(other.sortedIds)),
      idsDirty(std::exchange(other.idsDirty, 1)),
      spatialStale(other.spatialStale),
      canvasEntries(std::move(other.canvasEntries)),
      boundsColumns(std::move(other.boundsColumns)),
      spatialBatch(std::move(other.spatialBatch)),
      largeEntries(std::move(other.largeEntries)),
      canvasExtent(other.canvasExtent),
      gridDim(other.gridDim),
      cellWidth(other.cellWidth),
      cellHeight(other.cellHeight),
      rowCount(other.rowCount),
      changedIds(std::move(other.changedIds)),
      idsRemapped(other.idsRemapped),
      boundsCacheRevision(other.boundsCacheRevision),
      boundsCache(std::exchange(other.boundsCache, {})),
      traitsTable(std::move(other.traitsTable)),
      contentFlagsChangeCount(other.contentFlagsChangeCount),
      hasVisibleWipeouts(other.hasVisibleWipeouts),
      hasObjectCadSources(other.hasObjectCadSources),
      changeCount(other.changeCount),
      revision(other.revision) {}

// Id 0 is never handed out, since other calls use it to mean no entity. The largest value is
// refused as well, because adding one to it would wrap the counter to 0. The counter moves only
// after the check, so an exhausted store keeps throwing. An adder that throws after this call has
// still used up its id, which leaves a gap in the numbering.
std::uint64_t GeometryStore::allocateEntityId() {
  const std::uint64_t id = nextEntityId;
  if (id == 0 || id == UINT64_MAX) throw std::overflow_error("entity id space exhausted");
  nextEntityId = id + 1;
  return id;
}

void GeometryStore::noteEntityChanged(std::uint64_t id) {
  // A stale index is going to be rebuilt from all entities, so single changes no longer need to be
  // listed.
  if (id == 0 || spatialStale) return;
  // Without a batch there is nothing that noted changes could patch, so the whole index is marked
  // stale.
  if (!spatialBatch) {
    spatialStale = 1;
    changedIds.clear();
    return;
  }
  // The search is linear but short, as the list never stays longer than kMaxNotedChanges. An
  // entity changed repeatedly takes one place only.
  if (std::find(changedIds.begin(), changedIds.end(), id) != changedIds.end()) return;
  changedIds.push_back(id);
  // The 512th distinct id tips the balance: the list is dropped and the index is left for a full
  // rebuild.
  if (changedIds.size() > kMaxNotedChanges) {
    spatialStale = 1;
    changedIds.clear();
  }
}

// The traits table is compared with the revision on each read, so a change that skips this call
// would leave old traits in use. The adders call it last, once the record and its map entry are
// both in place.
void GeometryStore::markMutated() {
  ++changeCount;
  revision = takeRevisionStamp();
}

// The index is the position the record is about to take, so the caller must append to the list of
// that kind before anything looks the id up. Setting idsDirty tells that the sorted id list no
// longer matches the map.
void GeometryStore::recordNewEntity(std::uint64_t id, EntityKind kind, std::uint32_t index) {
  entityIndex[id] = EntityRef{kind, index};
  idsDirty = 1;
}

std::uint64_t GeometryStore::addLine(Vec2& start, Vec2& end, const EntityStyle& style) {
  start = internal::quantizePoint(start);
  end = internal::quantizePoint(end);
  const std::uint64_t id = allocateEntityId();
  // Checked before the map is touched, so a full list throws without leaving an id that points at
  // no record.
  const std::uint32_t index = checkedU32(lines.size(), "too many line records");
  recordNewEntity(id, EntityKind::kLine, index);
  lines.push_back(LineRecord{id, start, end, style, 1, 0});
  noteEntityChanged(id);
  markMutated();
  return id;
}

// The shared path for polylines and splines, which pass in points already worked out and then
// attach their own source data to the record. Kind, point count and arena room are settled before
// an id is taken.
std::uint64_t GeometryStore::addPath(std::span<const Vec2> points, bool closed, EntityKind kind,
                                     const EntityStyle& style) {
  if (kind != EntityKind::kPolyline && kind != EntityKind::kCurve) {
    throw std::invalid_argument("addPath requires Polyline or Curve");
  }
  if (points.empty()) throw std::invalid_argument("path requires at least one point");
  // The first test keeps the subtraction in the second from wrapping below zero, and subtracting
  // avoids a sum that could overflow. With 4294967290 points stored, 5 more are accepted and 6 are
  // refused.
  if (pointArena.size() > kMaxArenaEntries ||
      points.size() > kMaxArenaEntries - pointArena.size()) {
    throw std::length_error("shared point arena exceeds 32-bit range");
  }
  const std::uint64_t id = allocateEntityId();
  PathRecord record;
  record.id = id;
  record.kind = kind;
  // Has to be read before the points are appended, while the arena size is still the position of
  // the first new point.
  record.pointOffset = checkedU32(pointArena.size(), "point arena offset overflow");
  record.pointCount = checkedU32(points.size(), "path point count overflow");
  record.style = style;
  record.closed = closed ? 1 : 0;
  const std::uint32_t index = checkedU32(paths.size(), "too many path records");
  recordNewEntity(id, kind, index);
  paths.push_back(std::move(record));
  appendQuantized(pointArena, points);
  noteEntityChanged(id);
  markMutated();
  return id;
}

// Keeps two forms of the shape: the expanded points go to the arena through addPath, and the
// vertices with their bulges and widths stay on the record.
std::uint64_t GeometryStore::addPolyline(std::span<const PolylineVertex> vertices, bool closed,
                                         const EntityStyle& style) {
  if (vertices.empty()) {
    throw std::invalid_argument("polyline has no vertices or reconstructible anchor");
  }
  validatePolyline(vertices, closed);
  const std::vector<Vec2> points = expandBulgePolyline(vertices, closed);
  const std::uint64_t id = addPath(points, closed, EntityKind::kPolyline, style);
  // The lookup cannot fail, since addPath has just recorded the id. The vertices are kept exactly
  // as given, while the arena points are quantised.
  paths[entityIndex.at(id).index].vertices.assign(vertices.begin(), vertices.end());
  return id;
}

// The curve is tessellated before anything is added, so an error there leaves the store as it was.
// The lowest flag bit decides whether the path is stored as closed.
std::uint64_t GeometryStore::addNativeSpline(const NurbsCurveData& spline,
                                             const EntityStyle& style) {
  if (!spline.isValid()) throw std::invalid_argument("invalid native SPLINE data");
  const std::vector<Vec2> points = tessellateNurbs(spline);
  const std::uint64_t id = addPath(points, (spline.flags & 1u) != 0, EntityKind::kCurve, style);
  paths[entityIndex.at(id).index].spline = spline;
  return id;
}

std::uint64_t GeometryStore::addPoint(Vec2& position, const EntityStyle& style) {
  position = internal::quantizePoint(position);
  const std::uint64_t id = allocateEntityId();
  const std::uint32_t index = checkedU32(pointRecords.size(), "too many point records");
  recordNewEntity(id, EntityKind::kPoint, index);
  pointRecords.push_back(PointRecord{id, position, style, 1});
  noteEntityChanged(id);
  markMutated();
  return id;
}

std::uint64_t GeometryStore::addDimension(Vec2& p1, Vec2& p2, Vec2& p3, const EntityStyle& style,
                                          std::uint8_t dimensionType, double angle,
                                          std::string styleName, std::string textOverride,
                                          DimensionMetadata metadata) {
  // All checks come before the points are quantised, so a refused dimension leaves the caller's
  // points as they were. The style name must not be empty, but the override text may be.
  if (dimensionType > kMaxDimensionType || !std::isfinite(angle) || styleName.empty() ||
      styleName.size() > kMaxDimensionStyleNameBytes ||
      textOverride.size() > kMaxDimensionOverrideBytes || !metadata.isWithinLimits()) {
    throw std::invalid_argument("invalid DIMENSION metadata");
  }
  p1 = internal::quantizePoint(p1);
  p2 = internal::quantizePoint(p2);
  p3 = internal::quantizePoint(p3);
  const std::uint64_t id = allocateEntityId();
  const std::uint32_t index = checkedU32(dimensions.size(), "too many dimension records");
  DimensionRecord record;
  record.id = id;
  record.p1 = p1;
  record.p2 = p2;
  record.p3 = p3;
  record.style = style;
  record.dimensionType = dimensionType;
  record.angle = angle;
  record.styleName = std::move(styleName);
  record.textOverride = std::move(textOverride);
  record.metadata = std::move(metadata);
  recordNewEntity(id, EntityKind::kDimension, index);
  dimensions.push_back(std::move(record));
  noteEntityChanged(id);
  markMutated();
  return id;
}

std::uint64_t GeometryStore::addText(Vec2& position, std::string text, double height,
                                     double rotation, const EntityStyle& style, std::string font,
                                     std::uint8_t isMText, double boxWidth, double lineSpacing,
                                     TextSlant slant, std::uint8_t lineAlignment,
                                     std::uint8_t attachmentRow) {
  // Expanded first, so that the emptiness test below judges the string that will be stored.
  text = expandPercentCodes(text);
  // Hidden source geometry may carry an empty text; a visible text must show something.
  if (text.empty() && (style.flags & kStyleNotShownAlone) == 0) {
    throw std::invalid_argument("text entity requires non-empty text");
  }
  // Written as a negated comparison so that NaN is refused too; a test for height <= 0.0 would let
  // it through.
  if (!(height > 0.0)) throw std::invalid_argument("text height must be positive");
  position = internal::quantizePoint(position);
  const std::uint64_t id = allocateEntityId();
  const std::uint32_t index = checkedU32(texts.size(), "too many text records");
  TextRecord record;
  record.id = id;
  record.position = position;
  record.height = height;
  record.rotation = roundToPico(rotation);
  record.style = style;
  record.text = std::move(text);
  record.font = std::move(font);
  record.isMText = isMText;
  // A negative or NaN width fails the comparison and is stored as 0.
  record.boxWidth = boxWidth > 0.0 ? boxWidth : 0.0;
  // NaN is handled apart because clamp would pass it on unchanged. Otherwise 0.2 becomes 0.5 and
  // 10 becomes 4.
  record.lineSpacing = std::isnan(lineSpacing) ? 4.0 : std::clamp(lineSpacing, 0.5, 4.0);
  record.slant.widthFactor =
      slant.widthFactor > 0.0 && std::isfinite(slant.widthFactor) ? slant.widthFactor : 1.0;
  record.slant.obliqueAngle = std::isfinite(slant.obliqueAngle) ? slant.obliqueAngle : 0.0;
  if (isMText != 0 && (lineAlignment == kTextLinesCentred || lineAlignment == kTextLinesRight))
    record.lineAlignment = lineAlignment;
  if (isMText != 0 && (attachmentRow == kTextRowMiddle || attachmentRow == kTextRowBottom))
    record.attachmentRow = attachmentRow;
  recordNewEntity(id, EntityKind::kText, index);
  texts.push_back(std::move(record));
  noteEntityChanged(id);
  markMutated();
  return id;
}

std::uint64_t GeometryStore::addSurface(const std::vector<std::vector<Vec2>>& loops,
                                        const EntityStyle& style, SurfaceMaterial material) {
  if (loops.empty() || loops.front().size() < 3) {
    throw std::invalid_argument("surface requires an outer loop with >=3 points");
  }
  // The loop list is tested on its own first, so the subtraction that follows cannot wrap.
  if (loops.size() > kMaxArenaEntries || loopArena.size() > kMaxArenaEntries - loops.size()) {
    throw std::length_error("surface loop arena exceeds 32-bit range");
  }
  std::uint64_t totalPoints = 0;
  for (const std::vector<Vec2>& loop : loops) {
    // Holes need three points as well, and one short loop refuses the whole surface.
    if (loop.size() < 3) throw std::invalid_argument("surface loop requires >=3 points");
    totalPoints += loop.size();
  }
  if (totalPoints > kMaxArenaEntries || pointArena.size() > kMaxArenaEntries - totalPoints) {
    throw std::length_error("shared point arena exceeds 32-bit range");
  }
  const std::uint64_t id = allocateEntityId();
  // Every limit is settled before anything is appended, so a refused surface leaves no loops
  // or points behind: with the totals checked above, no loop offset or count can overflow.
  SurfaceRecord record;
  record.id = id;
  record.loopOffset = checkedU32(loopArena.size(), "surface loop offset overflow");
  record.loopCount = checkedU32(loops.size(), "surface loop count overflow");
  record.style = style;
  record.material = std::move(material);
  const std::uint32_t index = checkedU32(surfaces.size(), "too many surface records");
  for (const std::vector<Vec2>& loop : loops) {
    // The offset is taken before this loop's points are appended. With 10 points in the arena,
    // loops of 4 and 3 points get offsets 10 and 14, and the arena ends at 17.
    loopArena.push_back(SurfaceLoopRef{static_cast<std::uint32_t>(pointArena.size()),
                                       static_cast<std::uint32_t>(loop.size())});
    appendQuantized(pointArena, loop);
  }
  recordNewEntity(id, EntityKind::kSurface, index);
  surfaces.push_back(std::move(record));
  noteEntityChanged(id);
  markMutated();
  return id;
}

}  // namespace kv
