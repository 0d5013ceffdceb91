// Adding and taking back the records of one editing kernel.
#include "commands/editing/new_records.h"

#include <algorithm>

#include "core/geometry/affine_function.h"
#include "core/store/geometry_store.h"

namespace kv {

// Sends each addition to the store and notes the new id in ids_, the list eraseAdded walks to take
// the whole batch back. The adders reserve room before they touch the store, so the push_back
// afterwards need not allocate; a failed allocation then strikes before the record exists, not
// when its id would be lost. Growth takes the larger of double the size and the exact need: with 4
// ids and capacity 4, one more asks for 8.
void NewRecords::reserve(std::size_t count) {
  if (ids_.capacity() - ids_.size() >= count) return;
  ids_.reserve(std::max(ids_.size() * 2, ids_.size() + count));
}

std::uint64_t NewRecords::line(Vec2 start, Vec2 end, const EntityStyle& style) {
  reserve(1);
  const std::uint64_t id = store_.addLine(start, end, style);
  ids_.push_back(id);
  return id;
}

std::uint64_t NewRecords::openPolyline(std::span<const PolylineVertex> vertices,
                                       const EntityStyle& style) {
  reserve(1);
  const std::uint64_t id = store_.addPolyline(vertices, false, style);
  ids_.push_back(id);
  return id;
}

std::uint64_t NewRecords::polyline(std::span<const PolylineVertex> vertices, bool closed,
                                   const EntityStyle& style) {
  reserve(1);
  const std::uint64_t id = store_.addPolyline(vertices, closed, style);
  ids_.push_back(id);
  return id;
}

std::uint64_t NewRecords::path(std::span<const Vec2> points, bool closed, EntityKind kind,
                               const EntityStyle& style) {
  reserve(1);
  const std::uint64_t id = store_.addPath(points, closed, kind, style);
  ids_.push_back(id);
  return id;
}

std::uint64_t NewRecords::point(Vec2 position, const EntityStyle& style) {
  reserve(1);
  const std::uint64_t id = store_.addPoint(position, style);
  ids_.push_back(id);
  return id;
}

std::uint64_t NewRecords::surface(const std::vector<std::vector<Vec2>>& loops,
                                  const EntityStyle& style) {
  reserve(1);
  const std::uint64_t id = store_.addSurface(loops, style, SurfaceMaterial{});
  ids_.push_back(id);
  return id;
}

// An id of 0 means nothing was made. It is handed to the caller but kept out of the list, so
// eraseAdded sees only real records.
std::uint64_t NewRecords::duplicate(std::uint64_t id, const Matrix3& matrix) {
  reserve(1);
  const std::uint64_t copied = store_.duplicateTransformed(id, matrix);
  if (copied != 0) ids_.push_back(copied);
  return copied;
}

std::uint64_t NewRecords::copy(std::uint64_t id, const Matrix3& matrix) {
  reserve(1);
  const std::uint64_t copied = store_.copyRecordTransformed(id, matrix);
  if (copied != 0) ids_.push_back(copied);
  return copied;
}

// Clearing the list makes a second call do nothing and lets the object start a new batch.
void NewRecords::eraseAdded() {
  for (const std::uint64_t id : ids_)
    store_.eraseEntity(id);
  ids_.clear();
}

}  // namespace kv
