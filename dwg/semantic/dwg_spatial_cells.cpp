// The cells of the DWG spatial index: rows routed by 8 x 8 blocks to sealed shard files, written
// once and read back into per-cell root lists.
#include <algorithm>
#include <stdexcept>

#include "core/hash/hex.h"
#include "dwg/semantic/dwg_spatial_index.h"
#include "dwg/semantic/internal/sealed_word_rows.h"
#include "dwg/semantic/internal/spatial_root_layout.h"
#include "kalvdb/sandbox/workspace_sandbox.h"

namespace kv {
namespace {

// Turns root boxes into grid cell rows, checks or writes those rows as sealed shard files, and
// fills from them the lists that queries read. buildCells() hands each valid root of at most 64
// cells to a DwgSpatialCellWriter, which cuts its range at block borders and batches the cells.
// flush() hashes a cell's block to pick a shard and appends a two-word row there. The rows are
// then spread over cells, and packQueryCells() flattens those into one array with offsets. The
// roots view, bounds, grid size and cell sizes must be set before buildCells() runs.
constexpr std::uint32_t kBlockCells = 8;
// Cell keys are computed for this many entries at a time before their rows are routed.
constexpr std::size_t kCellBatch = 128;
constexpr std::size_t kCellRowWords = 2;

std::uint64_t splitMix(std::uint64_t z) {
  z ^= z >> 30;
  z *= 0xBF58476D1CE4E5B9ull;
  z ^= z >> 27;
  z *= 0x94D049BB133111EBull;
  z ^= z >> 31;
  return z;
}

// Grid size and shard count are part of the name because both change which rows a shard holds, so
// the single-shard retry never meets a file of the sharded layout.
std::filesystem::path cellShardPath(std::uint64_t fingerprint, std::uint32_t n,
                                    std::uint32_t shardCount, std::uint32_t shard) {
  const std::string name = "cells_data47atlas48_v1_" + hex16(fingerprint) + "_" +
                           std::to_string(n) + "_" + std::to_string(shardCount) + "_" +
                           std::to_string(shard) + ".kdb";
  return WorkspaceSandbox::instance().path() / name;
}

}  // namespace

SpatialBlockCellKey spatialBlockCellKey(std::uint32_t x, std::uint32_t y, std::uint32_t n) {
  SpatialBlockCellKey key;
  if (n == 0 || x >= n || y >= n) return key;
  const std::uint64_t bx = x / kBlockCells;
  const std::uint64_t by = y / kBlockCells;
  key.valid = 1;
  // The block row sits above bit 24 with bit 47 always set, so even block (0, 0) has a nonzero
  // key. Block (1, 2) gives 0x800002000001.
  key.blockKey = (((by & 0x7FFFFFull) | 0x800000ull) << 24) | (bx & 0xFFFFFFull);
  key.blockX = static_cast<std::uint32_t>(bx);
  key.blockY = static_cast<std::uint32_t>(by);
  // The lane depends on the block alone, so all cells of a block share a shard. Without the offset
  // on by, the two inner hashes would cancel wherever bx equals by.
  key.lane =
      static_cast<std::uint8_t>(splitMix(splitMix(bx) ^ splitMix(by + 0x9E3779B97F4A7C15ull) ^
                                         key.blockKey ^ 0xA50739F7F15B858Eull) &
                                0xF);
  // The flags mark a cell on a block border with a neighbouring block inside the grid: 1 and 2 for
  // lower and higher x, 4 and 8 for y. With n = 20, x = 7 sets 2, x = 8 sets 1, and x = 0 or 19
  // sets neither.
  if (x % kBlockCells == 0 && x >= kBlockCells) key.edgeFlags |= 1;
  if (x % kBlockCells == kBlockCells - 1 && x + 1 < n) key.edgeFlags |= 2;
  if (y % kBlockCells == 0 && y >= kBlockCells) key.edgeFlags |= 4;
  if (y % kBlockCells == kBlockCells - 1 && y + 1 < n) key.edgeFlags |= 8;
  return key;
}

bool readCellShard(const std::filesystem::path& path, const std::string& key,
                   std::vector<std::uint64_t>& rows) {
  return readSealedWordRows(path, key, kCellRowWords, rows);
}

DwgSpatialCellWriter::DwgSpatialCellWriter(
    std::vector<std::unique_ptr<DwgSpatialCellShard>>& shards, std::uint32_t gridSize)
    : shards_(shards), gridSize_(gridSize) {
  batch_.reserve(kCellBatch);
}

void DwgSpatialCellWriter::addRectangle(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                                        std::uint32_t y1, std::uint32_t rootIndex) {
  // Both ends are inclusive. Columns 6 to 17 are cut into 6 to 7, 8 to 15 and 16 to 17.
  for (std::uint32_t by = y0 / kBlockCells; by <= y1 / kBlockCells; ++by) {
    for (std::uint32_t bx = x0 / kBlockCells; bx <= x1 / kBlockCells; ++bx) {
      addBlock(std::max(x0, bx * kBlockCells), std::max(y0, by * kBlockCells),
               std::min(x1, bx * kBlockCells + kBlockCells - 1),
               std::min(y1, by * kBlockCells + kBlockCells - 1), rootIndex);
    }
  }
}

void DwgSpatialCellWriter::addBlock(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1,
                                    std::uint32_t y1, std::uint32_t rootIndex) {
  for (std::uint32_t y = y0; y <= y1; ++y) {
    for (std::uint32_t x = x0; x <= x1; ++x) {
      batch_.push_back({x, y, rootIndex});
      // flush() has a fixed array of kCellBatch selectors, so the batch must be emptied as soon as
      // it reaches that size.
      if (batch_.size() == kCellBatch) flush();
    }
  }
}

void DwgSpatialCellWriter::flush() {
  std::uint8_t selectors[kCellBatch];
  for (std::size_t i = 0; i < batch_.size(); ++i) {
    const SpatialBlockCellKey key = spatialBlockCellKey(batch_[i].x, batch_[i].y, gridSize_);
    selectors[i] = key.valid ? key.lane : 0;
  }
  // Masking keeps the index inside any non-empty shard list. With one shard the mask is 0 and all
  // rows go to shard 0.
  const auto mask = static_cast<std::uint32_t>(shards_.size() - 1);
  for (std::size_t i = 0; i < batch_.size(); ++i) {
    const Entry& entry = batch_[i];
    std::vector<std::uint64_t>& rows = shards_[selectors[i] & mask]->pendingRows;
    // Row-major cell number, widened before multiplying: with a grid of 20, cell (3, 2) becomes
    // 43. packQueryCells() reverses this by remainder and division.
    rows.push_back(std::uint64_t{entry.y} * gridSize_ + entry.x);
    rows.push_back(entry.rootIndex);
  }
  batch_.clear();
}

bool DwgSpatialIndex::buildCells(std::span<const DwgSpatialRootRecord> roots,
                                 std::uint64_t fingerprint, bool singleShard) {
  if (fingerprint == 0 || gridSize == 0 || !rootsValid || roots.empty()) return false;
  // build() may call this twice on one index, so whatever an earlier attempt left is dropped
  // first.
  shards.clear();
  cells.clear();
  reusedShardCount = 0;
  cellsReady = false;
  shardCount = singleShard ? 1 : dwgDatabaseShardCount();
  try {
    const std::uint64_t cellCount = std::uint64_t{gridSize} * gridSize;
    cells.assign(cellCount, {});
    for (std::uint32_t j = 0; j < shardCount; ++j)
      shards.push_back(std::make_unique<DwgSpatialCellShard>());
    DwgSpatialCellWriter writer(shards, gridSize);
    for (const DwgSpatialRootRecord& root : roots) {
      if (!root.bounds.isValid()) continue;
      const CellRange range = cellRange(root.bounds);
      // build() has put these roots into wideRoots by the same limit, and queries test them
      // directly. The two checks must agree, or a root would be lost.
      if (range.cellCount() > kMaxCellsPerRoot) continue;
      writer.addRectangle(range.x0, range.y0, range.x1, range.y1, root.rootIndex);
    }
    // Writes out the last partial batch; without it up to 127 rows would be missing from the
    // shards.
    writer.flush();
    for (std::uint32_t j = 0; j < shardCount; ++j) {
      DwgSpatialCellShard& shard = *shards[j];
      shard.path = cellShardPath(fingerprint, gridSize, shardCount, j);
      shard.reused = verifyOrWriteSealedWordRows(shard.path, sealedShardKey("cells:", shard.path),
                                                 kCellRowWords, shard.pendingRows,
                                                 {"encrypted cells authentication/content mismatch",
                                                  "encrypted cells commit/reopen failed"});
      if (shard.reused) ++reusedShardCount;
      // The rows that were just verified equal the pending rows.
      shard.rowCount = shard.pendingRows.size() / kCellRowWords;
      // A cell's rows all lie in one shard in the order the roots were added, so its list comes
      // out the same for any shard count.
      for (std::size_t r = 0; r < shard.pendingRows.size(); r += kCellRowWords) {
        const std::uint64_t cell = shard.pendingRows[r];
        if (cell >= cellCount) throw std::out_of_range("cell index out of range");
        cells[cell].push_back(static_cast<std::uint32_t>(shard.pendingRows[r + 1]));
      }
      // Swapping with an empty vector frees the memory, which clear() would keep. rowCount has to
      // be taken before this.
      std::vector<std::uint64_t>().swap(shard.pendingRows);
    }
    packQueryCells();
    cellsReady = true;
    return true;
  } catch (const std::exception& e) {
    lastError = std::string("KalvDB cells: ") + e.what();
    // shardCount is left as it is, because build() reads it afterwards to decide whether a
    // single-shard retry is worthwhile.
    shards.clear();
    cells.clear();
    queryCellStart.clear();
    queryCellEntries.clear();
    cellsReady = false;
    return false;
  }
}

void DwgSpatialIndex::packQueryCells() {
  const std::uint64_t count = rootsView.count;
  std::size_t entryCount = 0;
  for (const std::vector<std::uint32_t>& cell : cells)
    entryCount += cell.size();
  // Offsets are stored in 32 bits, so a larger total is refused before packing starts.
  if (entryCount > 0xFFFFFFFFu) throw std::length_error("too many cell rows to pack");
  // The extra last offset lets a query size a run of cells by one subtraction, even at the end of
  // the grid.
  queryCellStart.assign(cells.size() + 1, 0);
  queryCellEntries.clear();
  queryCellEntries.reserve(entryCount);
  for (std::size_t c = 0; c < cells.size(); ++c) {
    // The cell's own column and row are compared with the lowest ones of each root to set the
    // first flags. A root over columns 3 to 5, queried from column 4, is taken in column 4, where
    // no flag is needed, and refused in column 5.
    const auto x = static_cast<std::uint32_t>(c % gridSize);
    const auto y = static_cast<std::uint32_t>(c / gridSize);
    const auto first = static_cast<std::ptrdiff_t>(queryCellEntries.size());
    // A cell's roots lie anywhere in the roots block: asking for the next cell's records while
    // this one is packed overlaps the memory waits instead of taking them one by one.
    if (c + 1 < cells.size()) {
      for (const std::uint32_t root : cells[c + 1]) {
        if (root < count)
          __builtin_prefetch(rootsView.records + std::uint64_t{root} * kSpatialRecordBytes);
      }
    }
    for (const std::uint32_t root : cells[c]) {
      if (root >= count) continue;
      const Aabb2 box =
          spatial_root::bounds(rootsView.records + std::uint64_t{root} * kSpatialRecordBytes);
      // A root's cells span the range of its box, as the rows were written.
      queryCellEntries.push_back({box, root, static_cast<std::uint8_t>(cellColumn(box.minX) == x),
                                  static_cast<std::uint8_t>(cellRow(box.minY) == y)});
    }
    // Left edges ascending, so that a query stops at the first entry right of its box.
    std::sort(queryCellEntries.begin() + first, queryCellEntries.end(),
              [](const QueryCellEntry& a, const QueryCellEntry& b) {
                return a.bounds.minX < b.bounds.minX;
              });
    // Written for empty cells too, which then have equal start and end offsets.
    queryCellStart[c + 1] = static_cast<std::uint32_t>(queryCellEntries.size());
  }
}

}  // namespace kv
