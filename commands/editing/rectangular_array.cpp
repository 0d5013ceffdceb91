// The rectangular array and the point-distance test.
#include "commands/editing/rectangular_array.h"

#include <cmath>

#include "commands/editing/new_records.h"
#include "core/geometry/affine_function.h"
#include "core/store/geometry_store.h"

namespace kv {

bool pointsFartherThan(Vec2 a, Vec2 b, double tolerance) {
  if (std::isnan(tolerance) || tolerance < 0.0) return true;
  if (std::isinf(tolerance)) return false;
  const double dx = a.x - b.x;
  const double dy = a.y - b.y;
  const double d2 = dx * dx + dy * dy;
  const double t2 = tolerance * tolerance;
  if (std::isfinite(d2) && std::isfinite(t2)) return d2 > t2;
  // A NaN coordinate is never farther. Otherwise a square overflowed: compare the lengths,
  // taken without squaring, since the root of an overflowed square is infinite.
  if (std::isnan(d2)) return false;
  return std::hypot(dx, dy) > tolerance;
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
