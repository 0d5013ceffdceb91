// Compaction of erased records and unused arena points, import reservation and clearing.
#include "core/store/geometry_store.h"

#include <algorithm>
#include <utility>

#include "core/curve/checked_u32.h"
#include "core/store/internal/record_access.h"

namespace kv {
namespace {

using internal::rangeInside;

// Rewrites the store's record lists and its shared point and loop arenas without erased records,
// and also presizes or empties them. purge() builds compacted copies, gives surviving paths and
// surfaces new offsets, moves the copies in together and then has rebuildIdMap() point the ids at
// the new positions. That order matters, because the map holds list indexes, which compaction
// changes. Paths and surface loops share pointArena, so both are copied into one new arena.
// reserveForImport() changes capacity but no content, while clear() also restarts the ids.
template <typename Record>
std::vector<Record> aliveRecords(const std::vector<Record>& records) {
  std::vector<Record> kept;
  kept.reserve(records.size());
  for (const Record& record : records) {
    if (record.alive) kept.push_back(record);
  }
  return kept;
}

// The caller must have checked the range against from, since nothing is checked here. The two
// vectors must be different ones: inserting a vector's own elements into itself is undefined.
void appendRange(std::vector<Vec2>& to, const std::vector<Vec2>& from, std::uint32_t offset,
                 std::uint32_t count) {
  to.insert(to.end(), from.begin() + offset, from.begin() + offset + count);
}

template <typename T>
void reserveAtLeast(std::vector<T>& v, std::uint64_t count) {
  if (count > v.capacity()) v.reserve(static_cast<std::size_t>(count));
}

}  // namespace

// Returns how many records were dropped: the erased ones, plus live paths and surfaces whose
// ranges do not lie inside their arenas. Ten lines with three erased, and nothing else stored,
// give 3.
std::uint64_t GeometryStore::purge() {
  const std::uint64_t before = lines.size() + paths.size() + pointRecords.size() +
                               dimensions.size() + texts.size() + surfaces.size();
  // Everything is built aside first, so a refused purge leaves the store as it was.
  std::vector<LineRecord> newLines = aliveRecords(lines);
  std::vector<PointRecord> newPoints = aliveRecords(pointRecords);
  std::vector<DimensionRecord> newDimensions = aliveRecords(dimensions);
  std::vector<TextRecord> newTexts = aliveRecords(texts);
  std::vector<Vec2> newArena;
  std::vector<PathRecord> newPaths;
  for (const PathRecord& path : paths) {
    if (!path.alive || !rangeInside(path.pointOffset, path.pointCount, pointArena.size())) continue;
    PathRecord moved = path;
    // The offset is the arena's size before the append. With live paths of 4 and 3 points and an
    // erased one of 5 between them, the new offsets are 0 and 4 and the arena ends with 7 points.
    moved.pointOffset = checkedU32(newArena.size(), "purge point arena overflow");
    appendRange(newArena, pointArena, path.pointOffset, path.pointCount);
    newPaths.push_back(std::move(moved));
  }
  std::vector<SurfaceRecord> newSurfaces;
  std::vector<SurfaceLoopRef> newLoops;
  for (const SurfaceRecord& surface : surfaces) {
    if (!surface.alive || !rangeInside(surface.loopOffset, surface.loopCount, loopArena.size()))
      continue;
    // Both marks are taken before the first loop is copied, so a surface that fails halfway can be
    // cut off again without touching what earlier records added.
    const std::size_t arenaMark = newArena.size();
    const std::size_t loopMark = newLoops.size();
    SurfaceRecord moved = surface;
    moved.loopOffset = checkedU32(newLoops.size(), "purge surface loop arena overflow");
    bool complete = true;
    for (std::uint32_t l = 0; l < surface.loopCount; ++l) {
      const SurfaceLoopRef& loop = loopArena[surface.loopOffset + l];
      if (!rangeInside(loop.pointOffset, loop.pointCount, pointArena.size())) {
        complete = false;
        break;
      }
      const std::uint32_t offset = checkedU32(newArena.size(), "purge point arena overflow");
      // Called for its check alone; the result is not needed.
      checkedU32(newLoops.size(), "purge surface loop arena overflow");
      appendRange(newArena, pointArena, loop.pointOffset, loop.pointCount);
      newLoops.push_back(SurfaceLoopRef{offset, loop.pointCount});
    }
    if (!complete) {
      // A broken loop drops the surface together with the loops already copied for it.
      newArena.resize(arenaMark);
      newLoops.resize(loopMark);
      continue;
    }
    newSurfaces.push_back(std::move(moved));
  }
  lines = std::move(newLines);
  pointRecords = std::move(newPoints);
  dimensions = std::move(newDimensions);
  texts = std::move(newTexts);
  paths = std::move(newPaths);
  surfaces = std::move(newSurfaces);
  loopArena = std::move(newLoops);
  pointArena = std::move(newArena);
  // Lowering the next id would hand erased ids out again, and block components, selections
  // and overlays that still name them would bind to new entities.
  nextEntityId = std::max(nextEntityId, rebuildIdMap());
  // Comes after the lists and the id map agree again.
  markMutated();
  const std::uint64_t after = lines.size() + paths.size() + pointRecords.size() +
                              dimensions.size() + texts.size() + surfaces.size();
  return before - after;
}

// Returns the id after the largest live one, or 1 when no record is alive. It also drops the list
// of changed ids and marks the sorted ids and the spatial data as out of date, since both may
// describe the former contents.
std::uint64_t GeometryStore::rebuildIdMap() {
  const std::size_t records = lines.size() + paths.size() + pointRecords.size() +
                              dimensions.size() + texts.size() + surfaces.size();
  entityIndex.clear();
  entityIndex.reserve(records);
  sortedIds.reserve(records);
  idsDirty = 1;
  spatialStale = 1;
  changedIds.clear();
  std::uint64_t largest = 0;
  const auto enter = [&](const auto& arena, auto kindOf) {
    for (std::size_t i = 0; i < arena.size(); ++i) {
      if (!arena[i].alive) continue;
      // If two live records carried the same id, the one entered later would replace the earlier,
      // in the order of the enter() calls below.
      entityIndex[arena[i].id] = EntityRef{kindOf(arena[i]), static_cast<std::uint32_t>(i)};
      largest = std::max(largest, arena[i].id);
    }
  };
  const auto fixed = [](EntityKind kind) { return [kind](const auto&) { return kind; }; };
  enter(lines, fixed(EntityKind::kLine));
  // This list holds both polylines and curves, so the kind comes from each record instead of being
  // fixed for the list.
  enter(paths, [](const PathRecord& path) { return path.kind; });
  enter(pointRecords, fixed(EntityKind::kPoint));
  enter(dimensions, fixed(EntityKind::kDimension));
  enter(texts, fixed(EntityKind::kText));
  enter(surfaces, fixed(EntityKind::kSurface));
  // Adding 1 to the largest 64-bit value would wrap to 0, so it stays at the maximum.
  return largest == UINT64_MAX ? UINT64_MAX : largest + 1;
}

void GeometryStore::reserveForImport(const ImportCounts& counts) {
  if (counts.entityCapacity > entityIndex.size())
    entityIndex.reserve(static_cast<std::size_t>(counts.entityCapacity));
  reserveAtLeast(sortedIds, counts.entityCapacity);
  reserveAtLeast(lines, counts.lineCapacity);
  reserveAtLeast(paths, counts.pathCapacity);
  reserveAtLeast(pointArena, counts.pathPointCapacity);
  reserveAtLeast(pointRecords, counts.pointCapacity);
  reserveAtLeast(dimensions, counts.dimensionCapacity);
  reserveAtLeast(texts, counts.textCapacity);
  reserveAtLeast(surfaces, counts.surfaceCapacity);
  reserveAtLeast(loopArena, counts.surfaceLoopCapacity);
}

// Unlike purge(), this starts ids again from 1, so ids held from before the call can come to name
// new entities.
void GeometryStore::clear() {
  nextEntityId = 1;
  cadSources.clear();
  handles.clear();
  lines.clear();
  paths.clear();
  pointArena.clear();
  pointRecords.clear();
  dimensions.clear();
  texts.clear();
  surfaces.clear();
  loopArena.clear();
  entityIndex.clear();
  sortedIds.clear();
  // With no records left, storage order and id order agree again, and entityIdsOfKind() can go
  // back to reading the lists directly.
  idsRemapped = 0;
  idsDirty = 1;
  spatialStale = 1;
  changedIds.clear();
  canvasEntries.clear();
  boundsColumns.reset();
  spatialBatch.reset();
  largeEntries.clear();
  gridDim = 0;
  canvasExtent = Aabb2::empty();
  rowCount = 0;
  markMutated();
}

}  // namespace kv
