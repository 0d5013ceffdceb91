// Appending a store built on its own behind another, as if its entities had been added there.
#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <utility>

#include "core/curve/checked_u32.h"
#include "core/store/geometry_store.h"
#include "core/store/revision_stamp.h"

namespace kv {
namespace {

// The adders' limit on a shared arena: every offset and count stays in 32 bits.
void checkArenaRoom(std::size_t ours, std::size_t theirs, const char* message) {
  if (ours > kMaxArenaEntries || theirs > kMaxArenaEntries - ours) throw std::length_error(message);
}

// The adders' limit on a record list: the index of its last record fits 32 bits.
void checkRecordRoom(std::size_t ours, std::size_t theirs, const char* message) {
  if (theirs != 0) checkedU32(static_cast<std::uint64_t>(ours) + theirs - 1, message);
}

// Grows geometrically, so that many small appends do not copy the list each time.
template <typename T>
void reserveForAppend(std::vector<T>& to, std::size_t more) {
  const std::size_t needed = to.size() + more;
  if (needed > to.capacity()) to.reserve(std::max(needed, 2 * to.capacity()));
}

template <typename Record, typename Adjust>
void appendRecords(std::vector<Record>& to, std::vector<Record>& from, std::uint64_t idShift,
                   Adjust adjust) {
  const std::size_t first = to.size();
  to.insert(to.end(), std::make_move_iterator(from.begin()), std::make_move_iterator(from.end()));
  for (std::size_t i = first; i < to.size(); ++i) {
    to[i].id += idShift;
    adjust(to[i]);
  }
}

template <typename Map>
void moveShiftedNodes(Map& from, Map& to, std::uint64_t shift) {
  while (!from.empty()) {
    auto node = from.extract(from.begin());
    node.key() += shift;
    to.insert(std::move(node));
  }
}

}  // namespace

std::uint64_t GeometryStore::appendStore(GeometryStore&& part) {
  const std::uint64_t consumed = part.nextEntityId - 1;
  if (consumed != 0 && (nextEntityId == 0 || consumed > UINT64_MAX - nextEntityId))
    throw std::overflow_error("entity id space exhausted");
  checkArenaRoom(pointArena.size(), part.pointArena.size(),
                 "shared point arena exceeds 32-bit range");
  checkArenaRoom(loopArena.size(), part.loopArena.size(),
                 "surface loop arena exceeds 32-bit range");
  checkRecordRoom(lines.size(), part.lines.size(), "too many line records");
  checkRecordRoom(paths.size(), part.paths.size(), "too many path records");
  checkRecordRoom(pointRecords.size(), part.pointRecords.size(), "too many point records");
  checkRecordRoom(dimensions.size(), part.dimensions.size(), "too many dimension records");
  checkRecordRoom(texts.size(), part.texts.size(), "too many text records");
  checkRecordRoom(surfaces.size(), part.surfaces.size(), "too many surface records");
  // Room first, so that moving the records below cannot fail halfway.
  reserveForAppend(pointArena, part.pointArena.size());
  reserveForAppend(loopArena, part.loopArena.size());
  reserveForAppend(lines, part.lines.size());
  reserveForAppend(paths, part.paths.size());
  reserveForAppend(pointRecords, part.pointRecords.size());
  reserveForAppend(dimensions, part.dimensions.size());
  reserveForAppend(texts, part.texts.size());
  reserveForAppend(surfaces, part.surfaces.size());

  const std::uint64_t shift = nextEntityId - 1;
  const auto pointBase = static_cast<std::uint32_t>(pointArena.size());
  const auto loopBase = static_cast<std::uint32_t>(loopArena.size());
  const auto lineBase = static_cast<std::uint32_t>(lines.size());
  const auto pathBase = static_cast<std::uint32_t>(paths.size());
  const auto pointRecordBase = static_cast<std::uint32_t>(pointRecords.size());
  const auto dimensionBase = static_cast<std::uint32_t>(dimensions.size());
  const auto textBase = static_cast<std::uint32_t>(texts.size());
  const auto surfaceBase = static_cast<std::uint32_t>(surfaces.size());

  pointArena.insert(pointArena.end(), part.pointArena.begin(), part.pointArena.end());
  for (const SurfaceLoopRef& loop : part.loopArena)
    loopArena.push_back({loop.pointOffset + pointBase, loop.pointCount});
  const auto unchanged = [](auto&) {};
  appendRecords(lines, part.lines, shift, unchanged);
  appendRecords(paths, part.paths, shift,
                [pointBase](PathRecord& path) { path.pointOffset += pointBase; });
  appendRecords(pointRecords, part.pointRecords, shift, unchanged);
  appendRecords(dimensions, part.dimensions, shift, unchanged);
  appendRecords(texts, part.texts, shift, unchanged);
  appendRecords(surfaces, part.surfaces, shift,
                [loopBase](SurfaceRecord& surface) { surface.loopOffset += loopBase; });

  const auto baseOf = [&](EntityKind kind) -> std::uint32_t {
    switch (kind) {
      case EntityKind::kLine:
        return lineBase;
      case EntityKind::kPolyline:
      case EntityKind::kCurve:
        return pathBase;
      case EntityKind::kPoint:
        return pointRecordBase;
      case EntityKind::kDimension:
        return dimensionBase;
      case EntityKind::kText:
        return textBase;
      case EntityKind::kSurface:
        return surfaceBase;
      default:
        return 0;
    }
  };
  // The part's ids come after this store's, in ascending order: they extend the index's run.
  for (const auto& [partId, ref] : part.entityIndex) {
    const std::uint64_t id = partId + shift;
    entityIndex.emplace(id, EntityRef{ref.kind, ref.index + baseOf(ref.kind)});
    noteEntityChanged(id);
  }
  moveShiftedNodes(part.cadSources, cadSources, shift);
  moveShiftedNodes(part.handles, handles, shift);

  nextEntityId += consumed;
  idsDirty = 1;
  // The part counted one change per mutation from its own start at 1.
  changeCount += part.changeCount - 1;
  revision = takeRevisionStamp();
  // part starts over as a fresh store, its lists keeping their room for the next part.
  part.clear();
  part.boundsCache.clear();
  part.boundsCacheRevision = 0;
  part.contentFlagsChangeCount = 0;
  part.hasVisibleWipeouts = 0;
  part.hasObjectCadSources = 0;
  part.changeCount = 1;
  return shift;
}

}  // namespace kv
