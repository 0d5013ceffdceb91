// Adding entities under the ids a file stores, as the adders followed by a remap would.
#include "core/store/stored_id_load.h"

#include <stdexcept>
#include <vector>

#include "core/curve/checked_u32.h"
#include "core/store/geometry_store.h"
#include "core/store/internal/record_access.h"
#include "core/store/revision_stamp.h"

namespace kv {

// Only recordLoaded sets changed_, so a load whose adds were all refused leaves the revision as it
// was.
StoredIdLoad::~StoredIdLoad() {
  if (changed_) store_.revision = takeRevisionStamp();
}

// Each adder calls this before acceptsStoredId, so an id is used up even when the stored id
// replaces it or is refused.
std::uint64_t StoredIdLoad::takeAddedId() {
  return store_.allocateEntityId();
}

bool StoredIdLoad::acceptsStoredId(std::uint64_t addedId, std::uint64_t storedId) const {
  if (storedId == 0) return false;
  if (storedId == addedId) return true;
  if (store_.entityIndex.contains(storedId)) return false;
  // recordLoaded sets nextEntityId to storedId + 1, which would wrap to 0 for this value.
  if (storedId == UINT64_MAX) throw std::overflow_error("entity id space exhausted");
  return true;
}

// The caller has already appended the record, and index is its position in the array for its kind.
void StoredIdLoad::recordLoaded(std::uint64_t addedId, std::uint64_t storedId, EntityKind kind,
                                std::uint32_t index) {
  store_.entityIndex.emplace(storedId, EntityRef{kind, index});
  store_.idsDirty = 1;
  changed_ = true;
  // This counts the add; a changed id is counted again below, so such an entity moves changeCount
  // by two and one that keeps its added id by one.
  ++store_.changeCount;
  if (storedId == addedId) {
    store_.noteEntityChanged(storedId);
    return;
  }
  // What the remap of the added id does.
  store_.spatialStale = 1;
  store_.idsRemapped = 1;
  // This also drops ids noted by earlier adds of the same load.
  store_.changedIds.clear();
  // Keeps later ids above the stored one: with nextEntityId at 11, a stored id of 50 moves it to
  // 51, while 5 leaves it at 11.
  if (storedId >= store_.nextEntityId) store_.nextEntityId = storedId + 1;
  ++store_.changeCount;
}

bool StoredIdLoad::addLine(std::uint64_t storedId, Vec2 start, Vec2 end, const EntityStyle& style) {
  start = internal::quantizePoint(start);
  end = internal::quantizePoint(end);
  const std::uint64_t addedId = takeAddedId();
  // The size before the push is the position the new record will take.
  const std::uint32_t index = checkedU32(store_.lines.size(), "too many line records");
  // A refusal has to come before the push, or a record without an index entry would remain.
  if (!acceptsStoredId(addedId, storedId)) return false;
  store_.lines.push_back(LineRecord{storedId, start, end, style, 1, 0});
  recordLoaded(addedId, storedId, EntityKind::kLine, index);
  return true;
}

bool StoredIdLoad::addPoint(std::uint64_t storedId, Vec2 position, const EntityStyle& style) {
  position = internal::quantizePoint(position);
  const std::uint64_t addedId = takeAddedId();
  const std::uint32_t index = checkedU32(store_.pointRecords.size(), "too many point records");
  if (!acceptsStoredId(addedId, storedId)) return false;
  store_.pointRecords.push_back(PointRecord{storedId, position, style, 1});
  recordLoaded(addedId, storedId, EntityKind::kPoint, index);
  return true;
}

bool StoredIdLoad::addPath(std::uint64_t storedId, std::span<const Vec2> points, bool closed,
                           EntityKind kind, const EntityStyle& style) {
  // The kind, emptiness and arena checks run before takeAddedId, so a call they reject uses up no
  // id.
  if (kind != EntityKind::kPolyline && kind != EntityKind::kCurve) {
    throw std::invalid_argument("addPath requires Polyline or Curve");
  }
  if (points.empty()) throw std::invalid_argument("path requires at least one point");
  std::vector<Vec2>& arena = store_.pointArena;
  // The first test keeps the unsigned subtraction in the second from wrapping.
  if (arena.size() > kMaxArenaEntries || points.size() > kMaxArenaEntries - arena.size()) {
    throw std::length_error("shared point arena exceeds 32-bit range");
  }
  const std::uint64_t addedId = takeAddedId();
  const std::uint32_t pointOffset = checkedU32(arena.size(), "point arena offset overflow");
  const std::uint32_t pointCount = checkedU32(points.size(), "path point count overflow");
  const std::uint32_t index = checkedU32(store_.paths.size(), "too many path records");
  if (!acceptsStoredId(addedId, storedId)) return false;
  // Built in place: a path record is large, and most of it stays empty here.
  PathRecord& record = store_.paths.emplace_back();
  record.id = storedId;
  record.kind = kind;
  record.pointOffset = pointOffset;
  record.pointCount = pointCount;
  record.style = style;
  record.closed = closed ? 1 : 0;
  const std::size_t offset = arena.size();
  // The resize may move the arena's storage, so points must not be a view into it.
  arena.resize(offset + points.size());
  for (std::size_t i = 0; i < points.size(); ++i)
    arena[offset + i] = internal::quantizePoint(points[i]);
  recordLoaded(addedId, storedId, kind, index);
  return true;
}

}  // namespace kv
