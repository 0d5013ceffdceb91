// The records one editing kernel adds: remembered so a failing store adder leaves nothing behind.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "core/curve/bulge_polyline.h"
#include "core/geometry/vec2.h"
#include "core/store/entity_records.h"
#include "core/store/entity_style.h"

namespace kv {

class GeometryStore;
struct Matrix3;

// Adds records through the store and keeps their ids. A kernel runs all of its additions inside
// addAll: when any adder throws, every record added in that call is erased again and the same
// exception goes on, so the drawing is left with exactly the live ids it had.
class NewRecords {
 public:
  explicit NewRecords(GeometryStore& store) : store_(store) {}

  template <typename Additions>
  void addAll(Additions&& additions) {
    try {
      additions(*this);
    } catch (...) {
      eraseAdded();
      throw;
    }
  }

  std::uint64_t line(Vec2 start, Vec2 end, const EntityStyle& style);
  std::uint64_t openPolyline(std::span<const PolylineVertex> vertices, const EntityStyle& style);
  // OFFSET of a closed polyline and JOIN of a chain whose ends meet keep the closed flag.
  std::uint64_t polyline(std::span<const PolylineVertex> vertices, bool closed,
                         const EntityStyle& style);
  std::uint64_t path(std::span<const Vec2> points, bool closed, EntityKind kind,
                     const EntityStyle& style);
  std::uint64_t point(Vec2 position, const EntityStyle& style);
  std::uint64_t surface(const std::vector<std::vector<Vec2>>& loops, const EntityStyle& style);
  // GeometryStore::copyRecordTransformed; 0 (nothing remembered) when nothing was copied.
  std::uint64_t copy(std::uint64_t id, const Matrix3& matrix);
  // GeometryStore::duplicateTransformed, CAD source and all; 0 when nothing was copied.
  std::uint64_t duplicate(std::uint64_t id, const Matrix3& matrix);

  // Room for this many more ids, so remembering an id never fails after its record was added.
  void reserve(std::size_t count);
  const std::vector<std::uint64_t>& ids() const { return ids_; }
  // Erases every record added so far, for a kernel that finds part-way that it must refuse.
  void eraseAdded();

 private:
  GeometryStore& store_;
  std::vector<std::uint64_t> ids_;
};

}  // namespace kv
