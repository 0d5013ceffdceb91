// The box query of the spatial index: candidates from the grid (cell table, binary search or
// the compute-device mirror) or a full scan, one entry test for all, then the changed ids.
#include <algorithm>
#include <bit>
#include <memory>
#include <span>
#include <utility>

#include "compute/canvas/canvas_gpu_residency.h"
#include "core/store/geometry_store.h"
#include "core/store/internal/canvas_grid.h"
#include "core/store/spatial_index_batch.h"

namespace kv {
namespace {

// Longer changed-id lists are searched in a sorted copy.
constexpr std::size_t kLinearChangedSearch = 12;
// A box over at least 9/10 of the cells scans all entries instead.
constexpr std::uint64_t kFullScanNumerator = 9;
constexpr std::uint64_t kFullScanDenominator = 10;
// The compute-device mirror answers only for big grids and wide boxes.
constexpr std::uint64_t kMinDeviceRows = 262144;
constexpr std::uint64_t kMinDeviceCells = 256;
// With at least one candidate per this many entries a bit set beats sorting the candidates.
constexpr std::uint64_t kBitSetDensity = 64;

std::uint64_t cellKey(std::uint32_t x, std::uint32_t y) {
  return (std::uint64_t{x} << 32) | y;
}

bool meets(const GeometryStore::QuantizedBoundsColumns::Box& a,
           const GeometryStore::QuantizedBoundsColumns::Box& q) {
  return a.maxX >= q.minX && q.maxX >= a.minX && a.maxY >= q.minY && q.maxY >= a.minY;
}

// Appends the entries of rows[first, end) of a partition; with a query box, only those whose
// quantised bounds meet it.
void appendRows(const GeometryStore::SpatialIndexBatch16& batch,
                std::span<const GeometryStore::CanvasRow> rows, std::size_t first, std::size_t end,
                const GeometryStore::QuantizedBoundsColumns::Box* q,
                std::vector<std::uint64_t>& candidates) {
  if (first >= end) return;
  if (q == nullptr) {
    for (std::size_t r = first; r < end; ++r)
      candidates.push_back(rows[r].entry);
    return;
  }
  // The partition's rows lie inside batch.rows; its boxes lie at the same place in rowBoxes.
  const GeometryStore::QuantizedBoundsColumns::Box* boxes =
      batch.rowBoxes.data() + (rows.data() - batch.rows.data());
  for (std::size_t r = first; r < end; ++r) {
    if (meets(boxes[r], *q)) candidates.push_back(rows[r].entry);
  }
}

// Appends the entries of the rows of cell (x, y), filtered by the query box when one is given.
void appendCellEntries(const GeometryStore::SpatialIndexBatch16& batch, std::uint32_t x,
                       std::uint32_t y, const GeometryStore::QuantizedBoundsColumns::Box* q,
                       std::vector<std::uint64_t>& candidates) {
  const std::span<const GeometryStore::CanvasRow> rows =
      batch.partitions[GeometryStore::canvasPartition(x, y)];
  if (batch.tableDim != 0) {
    if (x >= batch.tableDim || y >= batch.tableDim) return;
    const std::uint64_t word = batch.cellTable[std::size_t{x} * batch.tableDim + y];
    const std::uint64_t first = word & 0xFFFFFFFFu;
    const std::uint64_t end = std::min<std::uint64_t>(word >> 32, rows.size());
    appendRows(batch, rows, first, end, q, candidates);
    return;
  }
  const std::uint64_t key = cellKey(x, y);
  const auto keyOf = [](const GeometryStore::CanvasRow& row) {
    return cellKey(row.cellX, row.cellY);
  };
  auto first = std::lower_bound(
      rows.begin(), rows.end(), key,
      [&](const GeometryStore::CanvasRow& row, std::uint64_t k) { return keyOf(row) < k; });
  auto end = first;
  while (end != rows.end() && keyOf(*end) == key)
    ++end;
  appendRows(batch, rows, static_cast<std::size_t>(first - rows.begin()),
             static_cast<std::size_t>(end - rows.begin()), q, candidates);
}

// Calls visit once for each distinct index below n of the cell candidates and the large
// entries (already ascending), in ascending order. Few cell candidates are sorted and merged
// with the large entries; many are marked in a bit set instead.
template <typename Visit>
void forEachAscendingOnce(std::vector<std::uint64_t>& cellCandidates,
                          const std::vector<std::uint64_t>& largeEntries, std::uint64_t n,
                          Visit visit) {
  if (cellCandidates.size() + largeEntries.size() < n / kBitSetDensity) {
    std::sort(cellCandidates.begin(), cellCandidates.end());
    auto cell = cellCandidates.begin();
    auto large = largeEntries.begin();
    std::uint64_t last = 0;
    bool any = false;
    while (cell != cellCandidates.end() || large != largeEntries.end()) {
      std::uint64_t i = 0;
      if (large == largeEntries.end() || (cell != cellCandidates.end() && *cell < *large)) {
        i = *cell++;
      } else {
        i = *large++;
      }
      if (i >= n || (any && i == last)) continue;
      visit(i);
      last = i;
      any = true;
    }
    return;
  }
  std::vector<std::uint64_t> marks((n + 63) / 64, 0);
  for (const std::vector<std::uint64_t>* list : {&std::as_const(cellCandidates), &largeEntries}) {
    for (const std::uint64_t i : *list) {
      if (i < n) marks[i / 64] |= std::uint64_t{1} << (i % 64);
    }
  }
  for (std::size_t w = 0; w < marks.size(); ++w) {
    for (std::uint64_t bits = marks[w]; bits != 0; bits &= bits - 1)
      visit(w * 64 + static_cast<std::uint64_t>(std::countr_zero(bits)));
  }
}

}  // namespace

std::vector<std::uint64_t> GeometryStore::entitiesInBounds(const Aabb2& box) {
  std::vector<std::uint64_t> output;
  queryEntitiesInBounds(box, output);
  return output;
}

void GeometryStore::queryEntitiesInBounds(const Aabb2& box, std::vector<std::uint64_t>& output) {
  output.clear();
  if (!(box.maxX >= box.minX && box.maxY >= box.minY)) return;
  if (spatialStale) buildSpatialIndex();

  std::vector<std::uint64_t> sortedChanged;
  const bool sortChanged = changedIds.size() > kLinearChangedSearch;
  if (sortChanged) {
    sortedChanged = changedIds;
    std::sort(sortedChanged.begin(), sortedChanged.end());
  }
  const auto isChanged = [&](std::uint64_t id) {
    if (sortChanged) return std::binary_search(sortedChanged.begin(), sortedChanged.end(), id);
    return std::find(changedIds.begin(), changedIds.end(), id) != changedIds.end();
  };

  const std::size_t n = canvasEntries.size();
  const bool preTest = boundsColumns.valid && boundsColumns.qMinX.size() == n &&
                       boundsColumns.qMinY.size() == n && boundsColumns.qMaxX.size() == n &&
                       boundsColumns.qMaxY.size() == n;
  const QuantizedBoundsColumns::Box q = boundsColumns.quantize(box);
  // Every way an id leaves the store (erase, remap, purge, clear) notes it as changed or marks
  // the index stale, so with no changes noted every indexed entry is still live.
  const bool allLive = changedIds.empty();
  // Entries reach this test either unfiltered or already found to meet the quantised box.
  const auto testEntry = [&](std::uint64_t i, bool quantisedMet) {
    if (!quantisedMet && preTest &&
        (boundsColumns.qMaxX[i] < q.minX || q.maxX < boundsColumns.qMinX[i] ||
         boundsColumns.qMaxY[i] < q.minY || q.maxY < boundsColumns.qMinY[i])) {
      return;
    }
    const CanvasEntry& entry = canvasEntries[i];
    if (isChanged(entry.id)) return;
    if ((allLive || entityIndex.contains(entry.id)) && entry.bounds.intersects(box))
      output.push_back(entry.id);
  };
  const auto testUnfiltered = [&](std::uint64_t i) { testEntry(i, false); };

  if (n != 0 && canvasExtent.isValid() && box.intersects(canvasExtent)) {
    const SpatialIndexBatch16* batch = spatialBatch.get();
    bool scanAll = batch == nullptr;
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint64_t cells = 0;
    if (batch) {
      x0 = internal::canvasCellOf(std::max(box.minX, canvasExtent.minX), canvasExtent.minX,
                                  cellWidth, gridDim);
      x1 = internal::canvasCellOf(std::min(box.maxX, canvasExtent.maxX), canvasExtent.minX,
                                  cellWidth, gridDim);
      y0 = internal::canvasCellOf(std::max(box.minY, canvasExtent.minY), canvasExtent.minY,
                                  cellHeight, gridDim);
      y1 = internal::canvasCellOf(std::min(box.maxY, canvasExtent.maxY), canvasExtent.minY,
                                  cellHeight, gridDim);
      cells = std::uint64_t{x1 - x0 + 1} * (y1 - y0 + 1);
      const std::uint64_t gridCells = std::uint64_t{gridDim} * gridDim;
      scanAll = cells * kFullScanDenominator >= gridCells * kFullScanNumerator;
    }
    if (scanAll) {
      for (std::uint64_t i = 0; i < n; ++i)
        testUnfiltered(i);
    } else {
      std::vector<std::uint64_t> candidates;
      bool fromDevice = false;
      if (rowCount >= kMinDeviceRows && cells >= kMinDeviceCells &&
          cells * 4 >= std::uint64_t{gridDim} * gridDim) {
        const std::shared_ptr<compute::CanvasGpuResidency> residency = batch->residency.load();
        std::vector<std::uint32_t> slots;
        if (residency && residency->ready() &&
            compute::CanvasGpuResidency::queryCells(residency, x0, y0, x1, y1, slots)) {
          candidates.insert(candidates.end(), slots.begin(), slots.end());
          fromDevice = true;
        }
      }
      // The boxes beside the rows are only there when the build had valid columns.
      const bool rowsBoxed = preTest && batch->rowBoxes.size() == batch->rows.size() &&
                             batch->largeBoxes.size() == largeEntries.size();
      if (fromDevice || !rowsBoxed) {
        if (!fromDevice) {
          for (std::uint32_t x = x0; x <= x1; ++x) {
            for (std::uint32_t y = y0; y <= y1; ++y)
              appendCellEntries(*batch, x, y, nullptr, candidates);
          }
        }
        forEachAscendingOnce(candidates, largeEntries, n, testUnfiltered);
      } else {
        for (std::uint32_t x = x0; x <= x1; ++x) {
          for (std::uint32_t y = y0; y <= y1; ++y)
            appendCellEntries(*batch, x, y, &q, candidates);
        }
        std::vector<std::uint64_t> largeMet;
        for (std::size_t k = 0; k < largeEntries.size(); ++k) {
          if (meets(batch->largeBoxes[k], q)) largeMet.push_back(largeEntries[k]);
        }
        forEachAscendingOnce(candidates, largeMet, n, [&](std::uint64_t i) { testEntry(i, true); });
      }
    }
  }

  // Entries are in id order and were visited ascending, so only the changed ids need sorting
  // before they are merged in.
  const auto snapshotEnd = static_cast<std::ptrdiff_t>(output.size());
  for (const std::uint64_t id : changedIds) {
    if (!entityIndex.contains(id)) continue;
    const Aabb2 bounds = entityBounds(id);
    if (bounds.isValid() && bounds.intersects(box)) output.push_back(id);
  }
  std::sort(output.begin() + snapshotEnd, output.end());
  std::inplace_merge(output.begin(), output.begin() + snapshotEnd, output.end());
  output.erase(std::unique(output.begin(), output.end()), output.end());
}

}  // namespace kv
