// The immutable grid of one spatial index build: rows grouped into 16 hash partitions, the cell
// table that maps a cell to its rows, and the slot of its compute-device mirror.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "core/store/geometry_store.h"
#include "core/store/internal/packed_entry_tree.h"

namespace kv::compute {
class CanvasGpuResidency;
}

namespace kv {

// Rows are spread over this many partitions by a hash of their cell.
inline constexpr std::size_t kCanvasPartitionCount = 16;
// Largest side of the cell table: 65,536 words at most.
inline constexpr std::uint32_t kMaxCanvasTableDim = 256;

struct GeometryStore::SpatialIndexBatch16 {
  SpatialIndexBatch16() = default;
  // The partition spans point into rows, so a batch is never copied or moved.
  SpatialIndexBatch16(const SpatialIndexBatch16&) = delete;
  SpatialIndexBatch16& operator=(const SpatialIndexBatch16&) = delete;

  // All rows, grouped by partition 0 .. 15, each group sorted by (cellX, cellY, entry).
  std::vector<CanvasRow> rows;
  // Each partition's group inside rows; an empty partition has an empty span.
  std::array<std::span<const CanvasRow>, kCanvasPartitionCount> partitions;
  // Word x * tableDim + y: first row in its low half, one past the last in its high half,
  // counted inside the cell's partition; 0 for a cell without rows.
  std::vector<std::uint64_t> cellTable;
  std::uint32_t tableDim = 0;  // 0 when no table was built
  // The quantised bounds of each row's entry, beside rows, and of each large entry, beside the
  // store's largeEntries: a query tests a cell's rows in one sequential pass and reaches the
  // entries themselves only for boxes that meet. Both are empty when the store had no valid
  // quantised columns.
  std::vector<QuantizedBoundsColumns::Box> rowBoxes;
  std::vector<QuantizedBoundsColumns::Box> largeBoxes;
  // The packed tree over every entry's quantised bounds, which box queries use in place of the
  // rows; empty when the store had no valid quantised columns.
  internal::PackedEntryTree tree;
  // Bit i set: entry i is a line or a path of at least two points. Its outline then meets every
  // box that holds its bounds, so a crossing needs no geometry test for it when its bounds lie
  // inside.
  std::vector<std::uint64_t> crossesWhenInside;
  // Runs of entries whose ids count up by one, ascending: entry firstEntry + k has id
  // firstId + k up to the next run, so ids are found without reading the scattered entries.
  struct IdRun {
    std::uint64_t firstEntry = 0;
    std::uint64_t firstId = 0;
  };
  std::vector<IdRun> idRuns;
  // The traits of each slot's entity in tree order, as of one store revision: a filtered query
  // reads them beside the slots instead of looking each id up. Replaced, never changed, once
  // the revision moves.
  struct SlotTraits {
    std::uint64_t revision = 0;
    std::vector<EntityTraits> bySlot;
  };
  mutable std::atomic<std::shared_ptr<const SlotTraits>> slotTraits;
  // The compute-device copy of rows, stored once by the upload thread; the only part of a batch
  // that changes after it is installed.
  mutable std::atomic<std::shared_ptr<compute::CanvasGpuResidency>> residency;

  // Fills cellTable and tableDim; false, leaving both unset, when dim is not 1 .. 256 or the rows
  // break the table's rules (a cell outside dim, a row in the wrong partition, a cell split into
  // two runs, a partition of more than 2^32 - 1 rows).
  bool buildCellTable(std::uint32_t dim);
};

struct GeometryStore::CanvasUploadJob {
  std::weak_ptr<const SpatialIndexBatch16> batch;
  std::uint64_t entryCount = 0;
};

}  // namespace kv
