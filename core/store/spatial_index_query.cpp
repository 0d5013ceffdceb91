// The box queries of the spatial index: candidates from the packed entry tree, or from the grid
// (cell table, binary search or the compute-device mirror) or a full scan, then the changed ids.
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <span>
#include <utility>

#include "compute/canvas/canvas_gpu_residency.h"
#include "core/store/box_candidates.h"
#include "core/store/geometry_store.h"
#include "core/store/internal/ascending_entries.h"
#include "core/store/internal/canvas_grid.h"
#include "core/store/spatial_index_batch.h"

namespace kv {
namespace {

using internal::AscendingEntries;
using internal::canvasCellOf;
using internal::EntryMarks;

using QuantizedBox = GeometryStore::QuantizedBoundsColumns::Box;

// Longer changed-id lists are searched in a sorted copy.
constexpr std::size_t kLinearChangedSearch = 12;
// A box over at least 9/10 of the cells scans all entries instead.
constexpr std::uint64_t kFullScanNumerator = 9;
constexpr std::uint64_t kFullScanDenominator = 10;
// Boxes over at most this many cells are answered from the grid's rows when nothing asks for
// the tree's filter or split.
constexpr std::uint64_t kMaxGridOnlyCells = 16;
// The compute-device mirror answers only for big grids and wide boxes.
constexpr std::uint64_t kMinDeviceRows = 262144;
constexpr std::uint64_t kMinDeviceCells = 256;
// The quantised scale and the margin the columns keep (spatial_index_columns.cpp).
constexpr double kQueryQuantizeScale = 4294967295.0;
constexpr double kQuantizeMargin = 2.0;

std::uint64_t cellKey(std::uint32_t x, std::uint32_t y) {
  return (std::uint64_t{x} << 32) | y;
}

bool meets(const QuantizedBox& a, const QuantizedBox& q) {
  return a.maxX >= q.minX && q.maxX >= a.minX && a.maxY >= q.minY && q.maxY >= a.minY;
}

bool liesWithin(const QuantizedBox& a, const QuantizedBox& q) {
  return q.minX <= a.minX && a.maxX <= q.maxX && q.minY <= a.minY && a.maxY <= q.maxY;
}

// The quantised value at or above which a low bound lies at or above value, whatever the
// rounding; absent when no quantised value is sure to.
std::optional<std::uint32_t> innerLow(double value, double origin, double span) {
  const double t = (value - origin) / span;
  if (!(t > 0.0)) return 0;
  const double q = std::ceil(t * kQueryQuantizeScale) + kQuantizeMargin;
  if (!(q <= kQueryQuantizeScale)) return std::nullopt;
  return static_cast<std::uint32_t>(q);
}

// The quantised value at or below which a high bound lies at or below value.
std::optional<std::uint32_t> innerHigh(double value, double origin, double span) {
  const double t = (value - origin) / span;
  if (t >= 1.0) return 0xFFFFFFFFu;
  const double q = std::floor(t * kQueryQuantizeScale) - kQuantizeMargin;
  if (!(q >= 0.0)) return std::nullopt;
  return static_cast<std::uint32_t>(q);
}

// The quantised box inside the query box: an entry whose quantised bounds (which contain its
// bounds) lie within it lies within the box. Absent when the columns cannot say.
std::optional<QuantizedBox> innerBox(const GeometryStore::QuantizedBoundsColumns& columns,
                                     const Aabb2& box) {
  if (!columns.valid) return std::nullopt;
  const auto minX = innerLow(box.minX, columns.extent.minX, columns.width);
  const auto minY = innerLow(box.minY, columns.extent.minY, columns.height);
  const auto maxX = innerHigh(box.maxX, columns.extent.minX, columns.width);
  const auto maxY = innerHigh(box.maxY, columns.extent.minY, columns.height);
  if (!minX || !minY || !maxX || !maxY || *minX > *maxX || *minY > *maxY) return std::nullopt;
  return QuantizedBox{*minX, *minY, *maxX, *maxY};
}

// Whether an entry's quantised bounds show that its bounds reach past the query box's on some
// side, so that it cannot lie within the box. A quantised low bound l holds a value v with
// v' < l + 3 and a high bound h one with v' > h - 3 (v' the value on the quantised scale); the
// box's own quantised bounds give v' >= l + 2 and v' <= h - 2 where they are not clamped.
bool reachesOutside(const QuantizedBox& entry, const QuantizedBox& box) {
  constexpr std::uint32_t kClamped = 0xFFFFFFFFu;
  const auto lowPast = [](std::uint32_t e, std::uint32_t b) {
    return b != 0 && b != kClamped && e < b;
  };
  const auto highPast = [](std::uint32_t e, std::uint32_t b) {
    return b != 0 && b != kClamped && e > b;
  };
  return lowPast(entry.minX, box.minX) || lowPast(entry.minY, box.minY) ||
         highPast(entry.maxX, box.maxX) || highPast(entry.maxY, box.maxY);
}

// One per thread: a query runs on the thread that owns its store, and stores of any size share
// them.
EntryMarks& entryMarks() {
  thread_local EntryMarks marks;
  return marks;
}

// The entries a tree query finds: those for the output, and for a crossing those it settles.
struct TreeHits {
  std::vector<std::uint32_t> found;
  std::vector<std::uint32_t> settled;
  AscendingEntries order;
};

TreeHits& treeHits() {
  thread_local TreeHits hits;
  return hits;
}

// The entry indices of one query, reused by the next on the same thread.
std::vector<std::uint32_t>& foundEntries() {
  thread_local std::vector<std::uint32_t> found;
  return found;
}

// The rows of cell (x, y) as positions in batch.rows (their boxes share the positions in
// batch.rowBoxes); empty when the cell has none.
std::pair<std::size_t, std::size_t> cellRows(const GeometryStore::SpatialIndexBatch16& batch,
                                             std::uint32_t x, std::uint32_t y) {
  const std::span<const GeometryStore::CanvasRow> rows =
      batch.partitions[GeometryStore::canvasPartition(x, y)];
  const auto base = static_cast<std::size_t>(rows.data() - batch.rows.data());
  if (batch.tableDim != 0) {
    if (x >= batch.tableDim || y >= batch.tableDim) return {0, 0};
    const std::uint64_t word = batch.cellTable[std::size_t{x} * batch.tableDim + y];
    const std::uint64_t first = word & 0xFFFFFFFFu;
    const std::uint64_t end = std::min<std::uint64_t>(word >> 32, rows.size());
    if (first >= end) return {0, 0};
    return {base + first, base + end};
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
  return {base + static_cast<std::size_t>(first - rows.begin()),
          base + static_cast<std::size_t>(end - rows.begin())};
}

using SlotTraits = GeometryStore::SpatialIndexBatch16::SlotTraits;

// The batch's slot traits as of the store's revision, rebuilt when it has moved.
std::shared_ptr<const SlotTraits> currentSlotTraits(
    GeometryStore& store, const GeometryStore::SpatialIndexBatch16& batch) {
  std::shared_ptr<const SlotTraits> traits = batch.slotTraits.load();
  if (traits && traits->revision == store.revision) return traits;
  auto fresh = std::make_shared<SlotTraits>();
  fresh->revision = store.revision;
  const std::vector<std::uint32_t>& slots = batch.tree.slotEntries();
  fresh->bySlot.resize(slots.size());
  for (std::size_t s = 0; s < slots.size(); ++s)
    fresh->bySlot[s] = store.entityTraits(store.canvasEntries[slots[s]].id);
  batch.slotTraits.store(fresh);
  return fresh;
}

// The ids whose bounds meet the box (within false) or lie inside it (within true), ascending,
// into output, less those the filter (when given) leaves out. With settled given (meeting only),
// the ids the packed tree finds inside the box whose outline surely meets it go there instead,
// also ascending.
void queryIndexedEntities(GeometryStore& store, const Aabb2& box, bool within,
                          const EntityTraitFilter* filter, std::vector<std::uint64_t>& output,
                          std::vector<std::uint64_t>* settled) {
  output.clear();
  if (settled != nullptr) settled->clear();
  if (!(box.maxX >= box.minX && box.maxY >= box.minY)) return;
  if (store.spatialStale) store.buildSpatialIndex();

  const std::vector<GeometryStore::CanvasEntry>& entries = store.canvasEntries;
  const std::vector<std::uint64_t>& changedIds = store.changedIds;
  const GeometryStore::QuantizedBoundsColumns& columns = store.boundsColumns;
  const Aabb2& extent = store.canvasExtent;
  const std::uint32_t gridDim = store.gridDim;
  const auto related = [&](const Aabb2& bounds) {
    return within ? bounds.liesWithin(box) : bounds.intersects(box);
  };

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
  // Every way an id leaves the store (erase, remap, purge, clear) notes it as changed or marks
  // the index stale, so with no changes noted every indexed entry is still live. A changed
  // entry's indexed bounds are out of date; the changed ids are tested below instead.
  const bool allLive = changedIds.empty();
  const auto kept = [&](std::uint64_t id) {
    return filter == nullptr || filter->keeps(store.entityTraits(id));
  };
  // keptAlready: the entry has passed the filter.
  const auto emitInto = [&](std::vector<std::uint64_t>& out, std::uint64_t i, bool keptAlready) {
    const std::uint64_t id = entries[i].id;
    if (!allLive && (isChanged(id) || !store.entityIndex.contains(id))) return;
    if (keptAlready || kept(id)) out.push_back(id);
  };
  const auto emit = [&](std::uint64_t i) { emitInto(output, i, false); };

  const std::size_t n = entries.size();
  const bool preTest = columns.valid && columns.qMinX.size() == n && columns.qMinY.size() == n &&
                       columns.qMaxX.size() == n && columns.qMaxY.size() == n;
  const QuantizedBox q = columns.quantize(box);
  const std::optional<QuantizedBox> inner = innerBox(columns, box);
  // Decides an entry from its quantised bounds where they suffice: apart from the box, or well
  // inside it; only entries near the box's border reach their exact bounds.
  const auto acceptsNearBorder = [&](std::uint64_t i, const QuantizedBox& quantised) {
    if (within && reachesOutside(quantised, q)) return false;
    return related(entries[i].bounds);
  };
  const auto accepts = [&](std::uint64_t i, const QuantizedBox& quantised) {
    if (!meets(quantised, q)) return false;
    if (inner && liesWithin(quantised, *inner)) return true;
    return acceptsNearBorder(i, quantised);
  };
  const auto columnBox = [&](std::uint64_t i) {
    return QuantizedBox{columns.qMinX[i], columns.qMinY[i], columns.qMaxX[i], columns.qMaxY[i]};
  };
  const auto acceptsUnboxed = [&](std::uint64_t i) {
    return preTest ? accepts(i, columnBox(i)) : related(entries[i].bounds);
  };
  const GeometryStore::SpatialIndexBatch16* batch = store.spatialBatch.get();
  const bool runsCoverEntries = batch != nullptr && !batch->idRuns.empty() &&
                                batch->idRuns.front().firstEntry == 0 &&
                                batch->idRuns.back().firstEntry < n;
  // Hands ascending entries back as ids; tested says they have passed the box test already and
  // keptAlready that they have passed the filter. The entries lie all over canvasEntries, so
  // where it can the id of each comes from the runs of consecutive ids instead.
  const auto emitAscending = [&](const std::vector<std::uint32_t>& ascending,
                                 std::vector<std::uint64_t>& out, bool tested, bool keptAlready) {
    if (!(tested && allLive && (keptAlready || filter == nullptr) && runsCoverEntries)) {
      for (const std::uint64_t i : ascending) {
        if (tested || acceptsUnboxed(i)) emitInto(out, i, keptAlready);
      }
      return;
    }
    const std::size_t base = out.size();
    out.resize(base + ascending.size());
    const std::vector<GeometryStore::SpatialIndexBatch16::IdRun>& runs = batch->idRuns;
    const auto runAfter = [](std::uint64_t entry,
                             const GeometryStore::SpatialIndexBatch16::IdRun& run) {
      return entry < run.firstEntry;
    };
    std::size_t r = 0;
    for (std::size_t k = 0; k < ascending.size(); ++k) {
      const std::uint64_t i = ascending[k];
      if (r + 1 < runs.size() && runs[r + 1].firstEntry <= i) {
        const auto next = std::upper_bound(runs.begin() + static_cast<std::ptrdiff_t>(r + 1),
                                           runs.end(), i, runAfter);
        r = static_cast<std::size_t>(next - runs.begin()) - 1;
      }
      out[base + k] = runs[r].firstId + (i - runs[r].firstEntry);
    }
  };
  const auto drainInto = [&](EntryMarks& marks, std::vector<std::uint64_t>& out, bool tested,
                             bool keptAlready) {
    std::vector<std::uint32_t>& found = foundEntries();
    found.clear();
    marks.drain([&](std::uint64_t i) { found.push_back(static_cast<std::uint32_t>(i)); });
    emitAscending(found, out, tested, keptAlready);
  };

  if (n != 0 && extent.isValid() && box.intersects(extent)) {
    bool scanAll = batch == nullptr;
    std::uint32_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    std::uint64_t cells = 0;
    if (batch) {
      x0 = canvasCellOf(std::max(box.minX, extent.minX), extent.minX, store.cellWidth, gridDim);
      x1 = canvasCellOf(std::min(box.maxX, extent.maxX), extent.minX, store.cellWidth, gridDim);
      y0 = canvasCellOf(std::max(box.minY, extent.minY), extent.minY, store.cellHeight, gridDim);
      y1 = canvasCellOf(std::min(box.maxY, extent.maxY), extent.minY, store.cellHeight, gridDim);
      cells = std::uint64_t{x1 - x0 + 1} * (y1 - y0 + 1);
      const std::uint64_t gridCells = std::uint64_t{gridDim} * gridDim;
      scanAll = cells * kFullScanDenominator >= gridCells * kFullScanNumerator;
    }
    // The device mirror only lists the entries of the cells of a wide box; the tree and the
    // rows' boxes do the same work on the processor, so a window never asks it.
    std::vector<std::uint32_t> slots;
    bool fromDevice = false;
    if (!scanAll && !within && store.rowCount >= kMinDeviceRows && cells >= kMinDeviceCells &&
        cells * 4 >= std::uint64_t{gridDim} * gridDim) {
      const std::shared_ptr<compute::CanvasGpuResidency> residency = batch->residency.load();
      fromDevice = residency && residency->ready() &&
                   compute::CanvasGpuResidency::queryCells(residency, x0, y0, x1, y1, slots);
    }
    // A few cells' rows answer a small box sooner than a descent through the tree; a box the
    // tree filters or splits for its caller takes the tree whatever its size.
    const bool treeReady = batch != nullptr && preTest && batch->tree.entryCount() == n;
    const bool treeAnswers =
        treeReady && (cells > kMaxGridOnlyCells || filter != nullptr || settled != nullptr);
    if (!fromDevice && treeAnswers) {
      TreeHits& hits = treeHits();
      hits.found.clear();
      hits.settled.clear();
      const bool split = settled != nullptr && batch->crossesWhenInside.size() == (n + 63) / 64;
      const auto crossesWhenInside = [&](std::uint32_t i) {
        return ((batch->crossesWhenInside[i / 64] >> (i % 64)) & 1) != 0;
      };
      // A filter that keeps every live entity need not read the slots' traits.
      const bool keepsAll = filter == nullptr || filter->keepsAll(store.entityTraitsSummary());
      const std::shared_ptr<const SlotTraits> slotTraits =
          keepsAll ? nullptr : currentSlotTraits(store, *batch);
      const auto slotKept = [&](std::size_t slot) {
        return keepsAll || filter->keeps(slotTraits->bySlot[slot]);
      };
      batch->tree.query(
          q, inner ? &*inner : nullptr,
          [&](std::size_t slot, std::uint32_t i) {
            if (!slotKept(slot)) return;
            if (split && crossesWhenInside(i)) {
              hits.settled.push_back(i);
            } else {
              hits.found.push_back(i);
            }
          },
          [&](std::size_t slot, std::uint32_t i, const QuantizedBox& quantised) {
            if (slotKept(slot) && acceptsNearBorder(i, quantised)) hits.found.push_back(i);
          });
      hits.order.sort(hits.found, n);
      emitAscending(hits.found, output, true, true);
      if (split) {
        hits.order.sort(hits.settled, n);
        emitAscending(hits.settled, *settled, true, true);
      }
    } else if (scanAll) {
      for (std::uint64_t i = 0; i < n; ++i) {
        if (acceptsUnboxed(i)) emit(i);
      }
    } else {
      EntryMarks& marks = entryMarks();
      marks.prepare(n);
      // Marked entries have passed their test unless they came unfiltered.
      bool filtered = true;
      const std::vector<std::uint64_t>& largeEntries = store.largeEntries;
      // The boxes beside the rows are only there when the build had valid columns.
      const bool rowsBoxed = preTest && batch->rowBoxes.size() == batch->rows.size() &&
                             batch->largeBoxes.size() == largeEntries.size();
      if (fromDevice || !rowsBoxed) {
        filtered = false;
        for (const std::uint32_t slot : slots) {
          if (slot < n) marks.mark(slot);
        }
        if (!fromDevice) {
          for (std::uint32_t x = x0; x <= x1; ++x) {
            for (std::uint32_t y = y0; y <= y1; ++y) {
              const auto [first, end] = cellRows(*batch, x, y);
              for (std::size_t r = first; r < end; ++r)
                marks.mark(batch->rows[r].entry);
            }
          }
        }
        for (const std::uint64_t i : largeEntries) {
          if (i < n) marks.mark(i);
        }
      } else {
        for (std::uint32_t x = x0; x <= x1; ++x) {
          for (std::uint32_t y = y0; y <= y1; ++y) {
            const auto [first, end] = cellRows(*batch, x, y);
            for (std::size_t r = first; r < end; ++r) {
              const std::uint32_t i = batch->rows[r].entry;
              if (i < n && accepts(i, batch->rowBoxes[r])) marks.mark(i);
            }
          }
        }
        for (std::size_t k = 0; k < largeEntries.size(); ++k) {
          const std::uint64_t i = largeEntries[k];
          if (i < n && accepts(i, batch->largeBoxes[k])) marks.mark(i);
        }
      }
      try {
        drainInto(marks, output, filtered, false);
      } catch (...) {
        marks.clear();
        throw;
      }
    }
  }

  // Entries are in id order and were visited ascending, so only the changed ids need sorting
  // before they are merged in.
  const auto snapshotEnd = static_cast<std::ptrdiff_t>(output.size());
  for (const std::uint64_t id : changedIds) {
    if (!store.entityIndex.contains(id) || !kept(id)) continue;
    if (related(store.entityBounds(id))) output.push_back(id);
  }
  std::sort(output.begin() + snapshotEnd, output.end());
  std::inplace_merge(output.begin(), output.begin() + snapshotEnd, output.end());
  output.erase(std::unique(output.begin(), output.end()), output.end());
}

}  // namespace

std::vector<std::uint64_t> GeometryStore::entitiesInBounds(const Aabb2& box) {
  std::vector<std::uint64_t> output;
  queryEntitiesInBounds(box, output);
  return output;
}

void GeometryStore::queryEntitiesInBounds(const Aabb2& box, std::vector<std::uint64_t>& output) {
  queryEntities(box, BoxRelation::kMeets, output);
}

void GeometryStore::queryEntitiesWithinBounds(const Aabb2& box,
                                              std::vector<std::uint64_t>& output) {
  queryEntities(box, BoxRelation::kWithin, output);
}

void GeometryStore::queryEntities(const Aabb2& box, BoxRelation relation,
                                  std::vector<std::uint64_t>& output) {
  queryIndexedEntities(*this, box, relation == BoxRelation::kWithin, nullptr, output, nullptr);
}

void queryKeptEntitiesWithinBounds(GeometryStore& store, const Aabb2& box,
                                   const EntityTraitFilter& filter,
                                   std::vector<std::uint64_t>& output) {
  queryIndexedEntities(store, box, true, &filter, output, nullptr);
}

void queryCrossingCandidates(GeometryStore& store, const Aabb2& box,
                             const EntityTraitFilter* filter, std::vector<std::uint64_t>& settled,
                             std::vector<std::uint64_t>& unsettled) {
  queryIndexedEntities(store, box, false, filter, unsettled, &settled);
}

}  // namespace kv
