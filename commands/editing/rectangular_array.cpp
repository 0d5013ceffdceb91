// The rectangular array and the point-distance test.
#include "commands/editing/rectangular_array.h"

#include <cmath>

#include "commands/editing/new_records.h"
#include "core/geometry/affine_function.h"
#include "core/store/geometry_store.h"
#include "render/geometry/within_distance.h"

namespace kv {

bool pointsFartherThan(Vec2 a, Vec2 b, double tolerance) {
  // A NaN coordinate is never farther (nor within).
  if (std::isnan(a.x - b.x) || std::isnan(a.y - b.y)) return false;
  return !render::withinDistance(a, b, tolerance);
}

std::vector<std::uint64_t> arrayRectangular(GeometryStore& store,
                                            std::span<const std::uint64_t> ids, int rows,
                                            int columns, Vec2 spacing) {
  if (rows < 1 || columns < 1 || ids.empty()) return {};
  // Both counts fit 31 bits, so the cell count fits 62 and only the last product can overflow.
  const std::uint64_t cells =
      static_cast<std::uint64_t>(rows) * static_cast<std::uint64_t>(columns) - 1;
  if (cells > kMaxArrayCopies / ids.size()) return {};
  NewRecords added(store);
  added.reserve(static_cast<std::size_t>(cells * ids.size()));
  added.addAll([&](NewRecords& records) {
    for (int i = 0; i < rows; ++i) {
      for (int j = 0; j < columns; ++j) {
        if (i == 0 && j == 0) continue;
        const Matrix3 offset = Matrix3::translation({j * spacing.x, i * spacing.y});
        for (const std::uint64_t id : ids)
          records.copy(id, offset);
      }
    }
  });
  return added.ids();
}

}  // namespace kv
