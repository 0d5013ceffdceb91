// The immutable grid of one spatial index build: rows grouped into 16 hash partitions, the cell
// table that maps a cell to its rows, and the slot of its compute-device mirror.
#include "core/store/spatial_index_batch.h"

namespace kv {

std::uint32_t GeometryStore::canvasPartition(std::uint32_t x, std::uint32_t y) {
  const std::uint64_t a = std::uint64_t{x} * 0x9E3779B185EBCA87ull;
  const std::uint64_t b = std::uint64_t{y} * 0xC2B2AE3D27D4EB4Full;
  const std::uint64_t h = a ^ b ^ (((a >> 4) ^ b) >> 27);
  return static_cast<std::uint32_t>(((h >> 32) ^ h) & 15u);
}

bool GeometryStore::SpatialIndexBatch16::buildCellTable(std::uint32_t dim) {
  if (dim < 1 || dim > kMaxCanvasTableDim) return false;
  std::vector<std::uint64_t> table(std::size_t{dim} * dim, 0);
  for (std::uint32_t p = 0; p < kCanvasPartitionCount; ++p) {
    const std::span<const CanvasRow> rows = partitions[p];
    if (rows.size() > 0xFFFFFFFFull) return false;
    std::size_t first = 0;
    while (first < rows.size()) {
      const CanvasRow& row = rows[first];
      std::size_t end = first + 1;
      while (end < rows.size() && rows[end].cellX == row.cellX && rows[end].cellY == row.cellY)
        ++end;
      if (row.cellX >= dim || row.cellY >= dim || canvasPartition(row.cellX, row.cellY) != p)
        return false;
      std::uint64_t& word = table[std::size_t{row.cellX} * dim + row.cellY];
      if (word != 0) return false;
      word = std::uint64_t{first} | (std::uint64_t{end} << 32);
      first = end;
    }
  }
  cellTable = std::move(table);
  tableDim = dim;
  return true;
}

}  // namespace kv
