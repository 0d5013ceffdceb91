// The cells kernel of the canvas residency: marks the entity slots that have a cell inside a
// rectangle of grid cells, and the dispatch shape that covers a number of cells.
#pragma once

#include <cstdint>
#include <span>

namespace kv::platform {
struct ComputeThreadId;
}

namespace kv::compute {

// Threads of one group of the cells kernel.
inline constexpr std::uint32_t kCanvasCellsGroupSize = 128;
// Words of one cell {x, y, slot, unused}, 16 bytes as the shader's uint4.
inline constexpr std::uint32_t kCanvasCellWords = 4;

// The 32-byte constant buffer of one query, word for word.
struct CanvasCellsQuery {
  std::uint32_t minX = 0;
  std::uint32_t minY = 0;
  std::uint32_t maxX = 0;
  std::uint32_t maxY = 0;
  std::uint32_t cellCount = 0;
  std::uint32_t dispatchWidth = 0;
  std::uint32_t padding[2] = {0, 0};
};
static_assert(sizeof(CanvasCellsQuery) == 32);

// Groups beyond 65535 on one axis fold into further rows of groupsX groups.
struct CanvasDispatchShape {
  std::uint32_t groupsX = 0;
  std::uint32_t groupsY = 0;
  std::uint32_t dispatchWidth = 0;  // threads in one row: groupsX * kCanvasCellsGroupSize
};

// The shape for cellCount cells (at least 1).
CanvasDispatchShape canvasDispatchShape(std::uint32_t cellCount);

// One kernel thread: thread index x + y * dispatchWidth; an index below the cell count whose
// cell lies within the rectangle (bounds inclusive) sets hits[slot] to 1 by an atomic or. A
// slot outside hits is dropped, as a GPU drops an out-of-range write.
void runCanvasCellsThread(const platform::ComputeThreadId& thread,
                          std::span<const std::uint32_t> constants,
                          std::span<const std::uint32_t> cells, std::span<std::uint32_t> hits);

}  // namespace kv::compute
