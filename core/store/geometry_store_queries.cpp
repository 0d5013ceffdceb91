// Reads of stored entities by id, text and material edits, and the id lists of the store.
#include "core/store/geometry_store.h"

#include <type_traits>
#include <utility>

#include "core/store/internal/record_access.h"

namespace kv {
namespace {

using internal::rangeInside;

// The record of a live id when it has the wanted record type, else null.
template <typename Record, typename Store>
auto* recordOf(Store& store, std::uint64_t id) {
  using Result = std::conditional_t<std::is_const_v<Store>, const Record*, Record*>;
  // Stays null both when no record is visited and when the visited record has another type, so
  // callers cannot tell these two cases apart.
  Result found = nullptr;
  // The lambda is instantiated for different record types. The test has to be if constexpr,
  // because the assignment would not compile for a type other than the wanted one.
  internal::visitRecord(store, id, [&found](auto& record) {
    if constexpr (std::is_same_v<std::decay_t<decltype(record)>, Record>) found = &record;
  });
  return found;
}

// Turns a pointer into the store into an independent copy, which later edits or a purge() do not
// affect.
template <typename Record>
std::optional<Record> copyOf(const Record* record) {
  if (!record) return std::nullopt;
  return *record;
}

}  // namespace

bool GeometryStore::containsEntity(std::uint64_t id) const {
  return entityIndex.contains(id);
}

// An id that is not in the index gives 0.
std::uint8_t GeometryStore::entityKind(std::uint64_t id) const {
  const EntityRef* ref = entityIndex.lookUp(id);
  return ref == nullptr ? 0 : static_cast<std::uint8_t>(ref->kind);
}

std::optional<LineRecord> GeometryStore::findLine(std::uint64_t id) const {
  return copyOf(lineRecord(id));
}

// The pointer refers to the store's own record, so it must not be kept across calls that add
// records or compact the lists; findLine() gives a copy for that.
const LineRecord* GeometryStore::lineRecord(std::uint64_t id) const {
  return recordOf<LineRecord>(*this, id);
}

const PathRecord* GeometryStore::pathRecord(std::uint64_t id) const {
  return recordOf<PathRecord>(*this, id);
}

std::optional<PathRecord> GeometryStore::findPath(std::uint64_t id) const {
  return copyOf(pathRecord(id));
}

std::optional<PointRecord> GeometryStore::findPoint(std::uint64_t id) const {
  return copyOf(recordOf<PointRecord>(*this, id));
}

std::optional<DimensionRecord> GeometryStore::findDimension(std::uint64_t id) const {
  return copyOf(recordOf<DimensionRecord>(*this, id));
}

const TextRecord* GeometryStore::textRecord(std::uint64_t id) const {
  return recordOf<TextRecord>(*this, id);
}

std::optional<TextRecord> GeometryStore::findText(std::uint64_t id) const {
  return copyOf(textRecord(id));
}

bool GeometryStore::setTextString(std::uint64_t id, std::string text) {
  TextRecord* record = recordOf<TextRecord>(*this, id);
  if (!record || !record->alive) return false;
  // Setting the text it already has counts as success but records no change.
  if (record->text == text) return true;
  record->text = std::move(text);
  noteEntityChanged(id);
  markMutated();
  return true;
}

// The result is a view into pointArena and ends with the next growth or compaction of the arena. A
// missing id, a record that is not a path and a range outside the arena all give an empty view.
std::span<const Vec2> GeometryStore::pathPoints(std::uint64_t id) const {
  const PathRecord* path = pathRecord(id);
  if (!path || !rangeInside(path->pointOffset, path->pointCount, pointArena.size())) return {};
  return {pointArena.data() + path->pointOffset, path->pointCount};
}

// An own copy that can be edited; stretchEntity() moves points on it before writing anything back.
std::vector<Vec2> GeometryStore::copyPathPoints(std::uint64_t id) const {
  const std::span<const Vec2> points = pathPoints(id);
  return {points.begin(), points.end()};
}

// Gives 0 when the loop range does not fit the loop arena, so a nonzero count also tells
// surfaceLoopPoints() that its index into that arena is valid.
std::uint32_t GeometryStore::surfaceLoopCount(std::uint64_t id) const {
  const SurfaceRecord* surface = recordOf<SurfaceRecord>(*this, id);
  if (!surface || !rangeInside(surface->loopOffset, surface->loopCount, loopArena.size())) return 0;
  return surface->loopCount;
}

std::span<const Vec2> GeometryStore::surfaceLoopPoints(std::uint64_t id,
                                                       std::uint64_t loopIndex) const {
  if (loopIndex >= surfaceLoopCount(id)) return {};
  // Cannot be null here: a missing surface has a loop count of 0, and the test above has then
  // already returned.
  const SurfaceRecord* surface = recordOf<SurfaceRecord>(*this, id);
  const SurfaceLoopRef& loop = loopArena[surface->loopOffset + loopIndex];
  // The surface's own check covers loopArena only, so the loop's points need a check of their own.
  if (!rangeInside(loop.pointOffset, loop.pointCount, pointArena.size())) return {};
  return {pointArena.data() + loop.pointOffset, loop.pointCount};
}

std::vector<std::vector<Vec2>> GeometryStore::surfaceLoops(std::uint64_t id) const {
  const std::uint32_t count = surfaceLoopCount(id);
  std::vector<std::vector<Vec2>> loops;
  loops.reserve(count);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::span<const Vec2> points = surfaceLoopPoints(id, i);
    // All or nothing: if the second of three loops has no readable points, the result is empty
    // instead of holding two loops, so a caller never takes part of a surface for the whole.
    if (points.empty()) return {};
    loops.emplace_back(points.begin(), points.end());
  }
  return loops;
}

const SurfaceMaterial* GeometryStore::surfaceHatch(std::uint64_t id) const {
  const SurfaceRecord* surface = recordOf<SurfaceRecord>(*this, id);
  return surface ? &surface->material : nullptr;
}

std::optional<SurfaceMaterial> GeometryStore::findSurfaceHatch(std::uint64_t id) const {
  return copyOf(surfaceHatch(id));
}

// False means that the id names no surface. An equal material is written and marked as a mutation
// too, unlike an equal text in setTextString().
bool GeometryStore::setSurfaceHatch(std::uint64_t id, const SurfaceMaterial& material) {
  SurfaceRecord* surface = recordOf<SurfaceRecord>(*this, id);
  if (!surface) return false;
  surface->material = material;
  markMutated();
  return true;
}

EntityStyle GeometryStore::entityStyleOrDefault(std::uint64_t id) const {
  const EntityStyle* style = entityStyle(id);
  return style ? *style : EntityStyle{};
}

// The sorted list is rebuilt only when it was marked dirty, which is why this method is not const.
// The span views that one list, so a later rebuild changes what it shows.
std::span<const std::uint64_t> GeometryStore::entityIds() {
  if (idsDirty) {
    entityIndex.sortedIds(sortedIds);
    idsDirty = 0;
  }
  return sortedIds;
}

std::vector<std::uint64_t> GeometryStore::entityIdsOfKind(std::uint8_t kind) {
  std::vector<std::uint64_t> ids;
  // Once ids were remapped, storage order may differ from id order: records stored as 1, 2, 40, 4
  // must be listed as 1, 2, 4, 40. The sorted list is filtered by kind instead.
  if (idsRemapped) {
    for (const std::uint64_t id : entityIds()) {
      if (entityKind(id) == kind) ids.push_back(id);
    }
    return ids;
  }
  // Without remaps, records are appended in id order, so storage order is ascending.
  const auto collect = [&ids](const auto& records, auto&& accept) {
    for (const auto& record : records) {
      // Erased records stay in the lists until purge(), so they have to be skipped here.
      if (record.alive && accept(record)) ids.push_back(record.id);
    }
  };
  const auto any = [](const auto&) { return true; };
  switch (static_cast<EntityKind>(kind)) {
    case EntityKind::kLine:
      collect(lines, any);
      break;
    case EntityKind::kPolyline:
    case EntityKind::kCurve:
      // Polylines and curves share one list, so the stored kind decides which of them are
      // collected.
      collect(paths, [kind](const PathRecord& path) {
        return static_cast<std::uint8_t>(path.kind) == kind;
      });
      break;
    case EntityKind::kSurface:
      collect(surfaces, any);
      break;
    case EntityKind::kPoint:
      collect(pointRecords, any);
      break;
    case EntityKind::kDimension:
      collect(dimensions, any);
      break;
    case EntityKind::kText:
      collect(texts, any);
      break;
    default:
      break;
  }
  return ids;
}

}  // namespace kv
