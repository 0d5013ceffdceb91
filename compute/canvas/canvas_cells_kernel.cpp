// The cells kernel of the canvas residency: marks the entity slots that have a cell inside a
// rectangle of grid cells, and the dispatch shape that covers a number of cells.
#include "compute/canvas/canvas_cells_kernel.h"

#include <algorithm>
#include <atomic>

#include "platform/compute/compute_device.h"

namespace kv::compute {

CanvasDispatchShape canvasDispatchShape(std::uint32_t cellCount) {
  // Rounds up to whole groups, so 129 cells need 2. The sum is taken in 64 bits because a count
  // near the 32-bit limit would wrap.
  const std::uint64_t groups =
      (std::uint64_t{cellCount} + kCanvasCellsGroupSize - 1) / kCanvasCellsGroupSize;
  CanvasDispatchShape shape;
  shape.groupsX = static_cast<std::uint32_t>(std::max<std::uint64_t>(
      1, std::min<std::uint64_t>(groups, platform::kMaxDispatchGroupsPerAxis)));
  // Rows are rounded up too: 10,000,000 cells make 78,125 groups, which become 65,535 across and 2
  // down. Both axes are at least 1, even for no cells.
  shape.groupsY = static_cast<std::uint32_t>(
      std::max<std::uint64_t>(1, (groups + shape.groupsX - 1) / shape.groupsX));
  shape.dispatchWidth = shape.groupsX * kCanvasCellsGroupSize;
  return shape;
}

void runCanvasCellsThread(const platform::ComputeThreadId& thread,
                          std::span<const std::uint32_t> constants,
                          std::span<const std::uint32_t> cells, std::span<std::uint32_t> hits) {
  if (constants.size() < sizeof(CanvasCellsQuery) / sizeof(std::uint32_t)) return;
  const std::uint32_t minX = constants[0];
  const std::uint32_t minY = constants[1];
  const std::uint32_t maxX = constants[2];
  const std::uint32_t maxY = constants[3];
  const std::uint32_t cellCount = constants[4];
  const std::uint32_t dispatchWidth = constants[5];
  const std::uint64_t index = thread.x + std::uint64_t{thread.y} * dispatchWidth;
  // Whole groups are dispatched, so threads past the last cell are normal and leave here. The
  // second test keeps all four words of the cell inside the buffer.
  if (index >= cellCount || (index + 1) * kCanvasCellWords > cells.size()) return;
  const std::uint32_t* cell = cells.data() + index * kCanvasCellWords;
  if (cell[0] < minX || cell[0] > maxX || cell[1] < minY || cell[1] > maxY) return;
  if (cell[2] >= hits.size()) return;
  // Cells of one entity can be handled by different threads at once, hence the atomic access.
  // Setting the same bit again changes nothing and no other data depends on the order, so relaxed
  // ordering is enough.
  std::atomic_ref<std::uint32_t>(hits[cell[2]]).fetch_or(1u, std::memory_order_relaxed);
}

}  // namespace kv::compute
