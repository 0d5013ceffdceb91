// The rebuild of the spatial index: entries from the current bounds, quantised columns, grid
// rows placed by a counting pass and a writing pass, the cell table and the upload start.
#include <algorithm>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <type_traits>

#include "compute/canvas/canvas_gpu_residency.h"
#include "core/store/geometry_store.h"
#include "core/store/internal/canvas_grid.h"
#include "core/store/internal/record_access.h"
#include "core/store/spatial_index_batch.h"
#include "core/store/spatial_index_upload.h"

namespace kv {
namespace {

// About this many entries share a cell.
constexpr double kEntriesPerCell = 24.0;
// Largest grid side: the cell table stays at 65,536 words.
constexpr std::uint32_t kMaxGridDim = kMaxCanvasTableDim;
// Entries that cover more cells than this are tested on every query instead of getting rows.
constexpr std::uint64_t kMaxCellsPerEntry = 64;
// Smallest extent side used for the cell size, so a drawing on one line still has cells.
constexpr double kMinExtentSide = 1e-9;
// The compute-device mirror pays off only for grids of this many rows ...
constexpr std::uint64_t kMinUploadRows = 262144;
// ... and must fit this many bytes: 4 per entry for the hit flags plus 16 per row.
constexpr std::uint64_t kMaxUploadBytes = 268435456;

bool finiteOrdered(const Aabb2& b) {
  return b.minX <= b.maxX && b.minY <= b.maxY && std::isfinite(b.minX) && std::isfinite(b.minY) &&
         std::isfinite(b.maxX) && std::isfinite(b.maxY);
}

double cellSide(double extentSide, std::uint32_t gridDim) {
  const double side = std::max(extentSide, kMinExtentSide) / gridDim;
  return side > 0.0 && std::isfinite(side) ? side : 1.0;
}

// Whether the entity's outline meets every box that holds its bounds: a line (not a ray, whose
// bounds stand for the whole plane) or a path with at least two points in its arena.
bool crossesWhenInside(const GeometryStore& store, std::uint64_t id) {
  const auto found = store.entityIndex.find(id);
  if (found == store.entityIndex.end()) return false;
  bool crosses = false;
  internal::visitRecordAt(store, found->second, [&](const auto& record) {
    using Record = std::decay_t<decltype(record)>;
    if constexpr (std::is_same_v<Record, LineRecord>) {
      crosses = record.isRay == 0;
    } else if constexpr (std::is_same_v<Record, PathRecord>) {
      crosses =
          record.pointCount >= 2 &&
          internal::rangeInside(record.pointOffset, record.pointCount, store.pointArena.size());
    }
  });
  return crosses;
}

struct CellRect {
  std::uint32_t x0, y0, x1, y1;
  std::uint64_t cells() const { return std::uint64_t{x1 - x0 + 1} * (y1 - y0 + 1); }
};

}  // namespace

void GeometryStore::buildSpatialIndex() {
  canvasEntries.clear();
  boundsColumns.reset();
  spatialBatch.reset();
  largeEntries.clear();
  canvasExtent = Aabb2::empty();
  gridDim = 0;
  cellWidth = 1.0;
  cellHeight = 1.0;
  rowCount = 0;

  std::vector<std::uint64_t> crossing;
  for (const std::uint64_t id : entityIds()) {
    const Aabb2 bounds = entityBounds(id);
    if (!finiteOrdered(bounds)) continue;
    const std::size_t entry = canvasEntries.size();
    if (entry % 64 == 0) crossing.push_back(0);
    if (crossesWhenInside(*this, id)) crossing.back() |= std::uint64_t{1} << (entry % 64);
    canvasEntries.push_back({id, bounds});
    canvasExtent.include(bounds);
  }
  if (canvasEntries.empty() || !canvasExtent.isValid()) {
    spatialStale = 0;
    return;
  }

  boundsColumns.reset();
  const double width = canvasExtent.maxX - canvasExtent.minX;
  const double height = canvasExtent.maxY - canvasExtent.minY;
  const std::size_t n = canvasEntries.size();
  if (finiteOrdered(canvasExtent) && width > 0.0 && height > 0.0 && std::isfinite(width) &&
      std::isfinite(height)) {
    boundsColumns.extent = canvasExtent;
    boundsColumns.width = width;
    boundsColumns.height = height;
    for (auto* column :
         {&boundsColumns.qMinX, &boundsColumns.qMinY, &boundsColumns.qMaxX, &boundsColumns.qMaxY}) {
      column->reserve(n);
    }
    boundsColumns.valid = 1;
    for (const CanvasEntry& entry : canvasEntries) {
      const QuantizedBoundsColumns::Box q = boundsColumns.quantize(entry.bounds);
      boundsColumns.qMinX.push_back(q.minX);
      boundsColumns.qMinY.push_back(q.minY);
      boundsColumns.qMaxX.push_back(q.maxX);
      boundsColumns.qMaxY.push_back(q.maxY);
    }
  }

  const double side = std::ceil(std::sqrt(static_cast<double>(n) / kEntriesPerCell));
  gridDim = static_cast<std::uint32_t>(std::min<double>(kMaxGridDim, std::max(1.0, side)));
  cellWidth = cellSide(width, gridDim);
  cellHeight = cellSide(height, gridDim);

  if (n > 0xFFFFFFFFull) throw std::length_error("Canvas6 entry index exceeds uint32");

  auto batch = std::make_shared<SpatialIndexBatch16>();
  if (boundsColumns.valid) {
    batch->tree.build(boundsColumns);
    batch->crossesWhenInside = std::move(crossing);
  }
  for (std::size_t i = 0; i < n; ++i) {
    if (i == 0 || canvasEntries[i].id != canvasEntries[i - 1].id + 1)
      batch->idRuns.push_back({i, canvasEntries[i].id});
  }
  const auto rectOf = [&](const Aabb2& b) {
    return CellRect{internal::canvasCellOf(b.minX, canvasExtent.minX, cellWidth, gridDim),
                    internal::canvasCellOf(b.minY, canvasExtent.minY, cellHeight, gridDim),
                    internal::canvasCellOf(b.maxX, canvasExtent.minX, cellWidth, gridDim),
                    internal::canvasCellOf(b.maxY, canvasExtent.minY, cellHeight, gridDim)};
  };

  // Rows are counted per cell, and each cell gets its place inside its partition in
  // (cellX, cellY) order. Writing the entries in ascending order then leaves every partition
  // sorted by (cellX, cellY, entry) without a sort.
  const std::size_t cellCount = std::size_t{gridDim} * gridDim;
  const bool boxed = boundsColumns.valid != 0;
  const auto columnBox = [&](std::size_t i) {
    return QuantizedBoundsColumns::Box{boundsColumns.qMinX[i], boundsColumns.qMinY[i],
                                       boundsColumns.qMaxX[i], boundsColumns.qMaxY[i]};
  };
  std::vector<std::uint64_t> cellCursor(cellCount, 0);
  for (std::size_t i = 0; i < n; ++i) {
    const CellRect r = rectOf(canvasEntries[i].bounds);
    if (r.cells() > kMaxCellsPerEntry) {
      largeEntries.push_back(i);
      if (boxed) batch->largeBoxes.push_back(columnBox(i));
      continue;
    }
    for (std::uint32_t x = r.x0; x <= r.x1; ++x) {
      for (std::uint32_t y = r.y0; y <= r.y1; ++y)
        ++cellCursor[std::size_t{x} * gridDim + y];
    }
  }

  std::vector<std::uint8_t> partitionOfCell(cellCount);
  std::array<std::uint64_t, kCanvasPartitionCount> counts{};
  for (std::uint32_t x = 0; x < gridDim; ++x) {
    for (std::uint32_t y = 0; y < gridDim; ++y) {
      const std::size_t cell = std::size_t{x} * gridDim + y;
      partitionOfCell[cell] = static_cast<std::uint8_t>(canvasPartition(x, y));
      const std::uint64_t& rows = cellCursor[cell];
      if (rows > UINT64_MAX - counts[partitionOfCell[cell]])
        throw std::length_error("Canvas6 batch row count overflow");
      counts[partitionOfCell[cell]] += rows;
    }
  }
  std::array<std::uint64_t, kCanvasPartitionCount> starts{};
  std::uint64_t total = 0;
  for (std::size_t p = 0; p < kCanvasPartitionCount; ++p) {
    starts[p] = total;
    if (counts[p] > UINT64_MAX - total) throw std::length_error("Canvas6 batch row count overflow");
    total += counts[p];
  }
  // Turn the per-cell counts into each cell's first row, partition by partition.
  std::array<std::uint64_t, kCanvasPartitionCount> next = starts;
  for (std::size_t cell = 0; cell < cellCount; ++cell) {
    const std::uint64_t rows = cellCursor[cell];
    cellCursor[cell] = next[partitionOfCell[cell]];
    next[partitionOfCell[cell]] += rows;
  }

  batch->rows.resize(total);
  if (boxed) batch->rowBoxes.resize(total);
  std::array<std::uint64_t, kCanvasPartitionCount> written{};
  for (std::size_t i = 0; i < n; ++i) {
    const CellRect r = rectOf(canvasEntries[i].bounds);
    if (r.cells() > kMaxCellsPerEntry) continue;
    const QuantizedBoundsColumns::Box q = boxed ? columnBox(i) : QuantizedBoundsColumns::Box{};
    for (std::uint32_t x = r.x0; x <= r.x1; ++x) {
      for (std::uint32_t y = r.y0; y <= r.y1; ++y) {
        const std::size_t cell = std::size_t{x} * gridDim + y;
        if (boxed) batch->rowBoxes[cellCursor[cell]] = q;
        batch->rows[cellCursor[cell]++] = {x, y, static_cast<std::uint32_t>(i)};
        ++written[partitionOfCell[cell]];
      }
    }
  }
  for (std::size_t p = 0; p < kCanvasPartitionCount; ++p) {
    if (written[p] != counts[p]) throw std::logic_error("Canvas6 batch partition mismatch");
    if (counts[p] != 0) batch->partitions[p] = {batch->rows.data() + starts[p], counts[p]};
  }

  rowCount = total;
  batch->buildCellTable(gridDim);

  if (compute::canvasResidencyPaysOff() && rowCount >= kMinUploadRows &&
      (n + 4 * rowCount) * 4 <= kMaxUploadBytes)
    startCanvasUpload({batch, n});

  spatialBatch = std::move(batch);
  changedIds.clear();
  spatialStale = 0;
}

}  // namespace kv
