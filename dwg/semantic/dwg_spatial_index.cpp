// Build, queries and dense bounds of the DWG spatial index over its uniform grid.
#include "dwg/semantic/dwg_spatial_index.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dwg/semantic/internal/ascending_root_set.h"
#include "dwg/semantic/internal/spatial_root_layout.h"

namespace kv {
namespace {

constexpr std::uint32_t kMinGridSize = 8;
constexpr std::uint32_t kMaxGridSize = 256;
constexpr double kMinCellSize = 1e-9;
// A root weighs at most this much in the dense bounds, so one huge INSERT cannot hide the rest.
constexpr std::uint64_t kMaxDenseWeight = 4096;
constexpr double kMinQuantile = 0.5;
constexpr double kMaxQuantile = 0.9999;

std::uint64_t saturatingAdd(std::uint64_t a, std::uint64_t b) {
  const std::uint64_t sum = a + b;
  return sum < a ? std::numeric_limits<std::uint64_t>::max() : sum;
}

std::uint32_t gridCoordinate(double value, double origin, double cellSize, std::uint32_t n) {
  const double c = (value - origin) / cellSize;
  if (!(c > 0.0)) return 0;
  if (c >= static_cast<double>(n - 1)) return n - 1;
  return static_cast<std::uint32_t>(c);
}

// The ordering set of a thread's queries, kept from one query to the next so that its room (a bit
// a root of the largest index the thread has queried) is allocated once.
AscendingRootSet& threadAscendingRoots() {
  thread_local AscendingRootSet set;
  return set;
}

}  // namespace

std::uint32_t DwgSpatialIndex::cellColumn(double x) const {
  return gridCoordinate(x, bounds.minX, cellWidth, gridSize);
}

std::uint32_t DwgSpatialIndex::cellRow(double y) const {
  return gridCoordinate(y, bounds.minY, cellHeight, gridSize);
}

DwgSpatialIndex::CellRange DwgSpatialIndex::cellRange(const Aabb2& box) const {
  return {cellColumn(box.minX), cellRow(box.minY), cellColumn(box.maxX), cellRow(box.maxY)};
}

std::uint64_t DwgSpatialIndex::cellRowCount() const {
  std::uint64_t total = 0;
  for (const std::unique_ptr<DwgSpatialCellShard>& shard : shards)
    total = saturatingAdd(total, shard->rowCount);
  return total;
}

std::uint32_t DwgSpatialIndex::gridSizeFor(std::uint64_t rootCount) {
  auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(rootCount)));
  // The double square root may round up just below a perfect square.
  while (root > 0 && root * root > rootCount)
    --root;
  return static_cast<std::uint32_t>(
      std::clamp<std::uint64_t>(root + 1, kMinGridSize, kMaxGridSize));
}

bool DwgSpatialIndex::build(std::unique_ptr<DwgSpatialIndex>& slot,
                            std::span<const DwgSpatialRootRecord> roots, const Aabb2& bounds,
                            std::uint64_t sourceKey) {
  auto index = std::make_unique<DwgSpatialIndex>();
  index->bounds = bounds;
  if (roots.empty() || bounds.maxX < bounds.minX || bounds.maxY < bounds.minY) {
    index->cellsReady = true;
    slot = std::move(index);
    return true;
  }
  const std::uint64_t print = fingerprint(roots, bounds, sourceKey);
  // Without a source identity the shard names would collide between drawings.
  if (sourceKey == 0 || (!index->reuseRoots(roots, print) && !index->encodeRoots(roots, print))) {
    slot = std::move(index);
    return false;
  }
  const auto root = static_cast<std::uint64_t>(std::sqrt(static_cast<double>(roots.size())));
  index->gridSize =
      static_cast<std::uint32_t>(std::clamp<std::uint64_t>(root + 1, kMinGridSize, kMaxGridSize));
  const double n = index->gridSize;
  index->cellWidth = std::max((bounds.maxX - bounds.minX) / n, kMinCellSize);
  index->cellHeight = std::max((bounds.maxY - bounds.minY) / n, kMinCellSize);
  for (const DwgSpatialRootRecord& record : roots) {
    if (!record.bounds.isValid()) continue;
    if (index->cellRange(record.bounds).cellCount() > kMaxCellsPerRoot)
      index->wideRoots.push_back(record.rootIndex);
  }
  bool built = index->buildCells(roots, print, false);
  if (!built && index->shardCount != 1) built = index->buildCells(roots, print, true);
  if (built) index->lastError.clear();
  slot = std::move(index);
  return built;
}

void DwgSpatialIndex::query(const std::unique_ptr<DwgSpatialIndex>& slot, const Aabb2& box,
                            std::vector<std::uint32_t>& out,
                            const DwgSpatialQueryHint& /*hint: the cells are visited in order*/) {
  out.clear();
  if (!slot || !box.isValid()) return;
  DwgSpatialIndex& index = *slot;
  if (!index.rootsValid || index.rootsView.count == 0 || !index.bounds.isValid() ||
      index.gridSize == 0 || !box.intersects(index.bounds))
    return;
  index.queryCount.fetch_add(1, std::memory_order_relaxed);
  const CellRange range = index.cellRange(box);
  if (!index.cellsReady || index.shards.empty() ||
      index.queryCellStart.size() != index.cells.size() + 1)
    return;
  const std::uint64_t count = index.rootsView.count;
  const std::byte* records = index.rootsView.records;
  const std::uint32_t* starts = index.queryCellStart.data();
  const QueryCellEntry* entries = index.queryCellEntries.data();
  std::size_t most = index.wideRoots.size();
  for (std::uint32_t y = range.y0; y <= range.y1; ++y) {
    const std::size_t row = std::size_t{y} * index.gridSize;
    most += starts[row + range.x1 + 1] - starts[row + range.x0];
  }
  // The output holds the hits in the order found until the set has ordered them.
  out.resize(most);
  std::uint32_t* hits = out.data();
  std::size_t found = 0;
  for (std::uint32_t y = range.y0; y <= range.y1; ++y) {
    // A root met in several cells of the range is taken from one only: the cell of its lowest
    // column and row within the range.
    const bool needRow = y != range.y0;
    for (std::uint32_t x = range.x0; x <= range.x1; ++x) {
      const bool needColumn = x != range.x0;
      const std::size_t cell = std::size_t{y} * index.gridSize + x;
      // Entries are in ascending left edge. About half of those read meet the box, an outcome a
      // branch would mispredict, so every entry is written and only a hit advances the end.
      for (std::uint32_t e = starts[cell]; e < starts[cell + 1]; ++e) {
        const QueryCellEntry& entry = entries[e];
        if (entry.bounds.minX > box.maxX) break;
        // Only roots with valid boxes have cells, so three comparisons finish the test.
        const bool meets = (entry.firstColumn >= needColumn) & (entry.firstRow >= needRow) &
                           (entry.bounds.maxX >= box.minX) & (entry.bounds.minY <= box.maxY) &
                           (entry.bounds.maxY >= box.minY);
        hits[found] = entry.rootIndex;
        found += meets;
      }
    }
  }
  for (const std::uint32_t root : index.wideRoots) {
    if (root < count &&
        spatial_root::bounds(records + std::uint64_t{root} * kSpatialRecordBytes).intersects(box))
      hits[found++] = root;
  }
  AscendingRootSet& ascending = threadAscendingRoots();
  ascending.reserve(count);
  for (std::size_t i = 0; i < found; ++i)
    ascending.insert(hits[i]);
  out.clear();
  ascending.drainInto(out);
}

Aabb2 DwgSpatialIndex::denseBounds(const std::unique_ptr<DwgSpatialIndex>& slot, double quantile) {
  if (!slot) return Aabb2::empty();
  const DwgSpatialIndex& index = *slot;
  if (!index.bounds.isValid() || !index.rootsValid || index.rootsView.count == 0 ||
      index.gridSize == 0)
    return index.bounds;
  const double q = std::clamp(quantile, kMinQuantile, kMaxQuantile);
  const std::size_t cellCount = std::size_t{index.gridSize} * index.gridSize;
  std::vector<std::uint64_t> weights(cellCount, 0);
  std::vector<std::vector<std::uint32_t>> members(cellCount);
  std::uint64_t total = 0;
  for (std::uint64_t i = 0; i < index.rootsView.count; ++i) {
    const std::byte* record = index.rootsView.records + i * kSpatialRecordBytes;
    const Aabb2 box = spatial_root::bounds(record);
    if (!box.isValid()) continue;
    const std::size_t cell =
        std::size_t{index.cellRow((box.minY + box.maxY) * 0.5)} * index.gridSize +
        index.cellColumn((box.minX + box.maxX) * 0.5);
    const std::uint64_t w =
        std::min(std::max<std::uint64_t>(spatial_root::weight(record), 1), kMaxDenseWeight);
    weights[cell] = saturatingAdd(weights[cell], w);
    total = saturatingAdd(total, w);
    members[cell].push_back(static_cast<std::uint32_t>(i));
  }
  if (total == 0) return index.bounds;
  std::vector<std::size_t> order;
  for (std::size_t cell = 0; cell < cellCount; ++cell) {
    if (weights[cell] != 0) order.push_back(cell);
  }
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return weights[a] > weights[b]; });
  const double target = std::ceil(static_cast<double>(total) * q);
  Aabb2 dense;
  std::uint64_t sum = 0;
  for (const std::size_t cell : order) {
    for (const std::uint32_t root : members[cell])
      dense.include(spatial_root::bounds(index.rootsView.records + root * kSpatialRecordBytes));
    sum = saturatingAdd(sum, weights[cell]);
    if (static_cast<double>(sum) >= target) break;
  }
  return dense.isValid() ? dense : index.bounds;
}

}  // namespace kv
