// The sharded spatial index of the model-space roots of a DWG semantic store: a uniform grid
// whose roots block and cell rows also go through sealed shard files in the workspace, reused
// when the same drawing is indexed again in the process.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/codec/spatial_record_codec.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

// One root slot handed to the build; record i must carry rootIndex i.
struct DwgSpatialRootRecord {
  std::uint32_t rootIndex = 0;
  std::uint32_t flags = 0;  // the store's class bits, 0 to 15
  std::uint64_t entityIndex = 0;
  Aabb2 bounds;
  std::uint64_t weight = 0;  // 0 and 1 both count as 1
};

// Passed unchanged to a query; it may order the work, never the result.
struct DwgSpatialQueryHint {
  bool directional = false;  // set only when requested and |direction|^2 > 1e-18
  Vec2 origin;
  Vec2 direction;
  bool directionRequested = false;
};

// One cells shard file and what it holds.
struct DwgSpatialCellShard {
  std::filesystem::path path;
  std::vector<std::uint64_t> pendingRows;  // cellIndex and rootIndex word pairs to write
  std::uint64_t rowCount = 0;
  bool reused = false;
};

// Which shard an 8 x 8 block of grid cells goes to, with the block's identity.
struct SpatialBlockCellKey {
  std::uint64_t blockKey = 0;
  std::uint64_t tag = 0x4F535452454C494Eull;  // "OSTRELIN" read big-endian
  std::uint32_t blockX = 0;
  std::uint32_t blockY = 0;
  std::uint8_t lane = 0;
  std::uint8_t edgeFlags = 0;
  std::uint8_t valid = 0;
};

class DwgSpatialIndex {
 public:
  // Makes a fresh index of roots within bounds and puts it into slot, on failure too (with
  // lastError). True when roots and cells are ready, and for an empty index.
  static bool build(std::unique_ptr<DwgSpatialIndex>& slot,
                    std::span<const DwgSpatialRootRecord> roots, const Aabb2& bounds,
                    std::uint64_t sourceKey);

  // The ascending, duplicate-free root indices whose box meets box (borders included).
  static void query(const std::unique_ptr<DwgSpatialIndex>& slot, const Aabb2& box,
                    std::vector<std::uint32_t>& out, const DwgSpatialQueryHint& hint);

  // The box of the heaviest grid cells' roots that together carry the quantile of the weight.
  static Aabb2 denseBounds(const std::unique_ptr<DwgSpatialIndex>& slot, double quantile);

  // The build's identity over the source key, bounds and every root; never 0.
  static std::uint64_t fingerprint(std::span<const DwgSpatialRootRecord> roots, const Aabb2& bounds,
                                   std::uint64_t sourceKey);

  // floor(sqrt(count)) + 1 within 8 to 256.
  static std::uint32_t gridSizeFor(std::uint64_t rootCount);

  static std::filesystem::path rootsShardPath(std::uint64_t fingerprint, std::uint64_t rootCount);

  std::uint64_t rootCount() const { return rootsView.count; }
  std::uint64_t rootImageLength() const { return rootImage.length; }
  // Rows over all cells shards, saturating.
  std::uint64_t cellRowCount() const;

  SpatialRecordCodec::EncodedBlock rootImage;
  SpatialRecordCodec::DecodedView rootsView;
  bool rootsValid = false;
  bool rootsFromCache = false;
  std::filesystem::path rootsPath;
  std::string lastError;
  Aabb2 bounds;
  std::uint32_t gridSize = 0;
  double cellWidth = 1.0;
  double cellHeight = 1.0;
  std::vector<std::uint32_t> wideRoots;
  std::atomic<std::uint64_t> queryCount = 0;
  std::uint64_t reusedShardCount = 0;
  bool cellsReady = false;
  std::vector<std::unique_ptr<DwgSpatialCellShard>> shards;
  std::vector<std::vector<std::uint32_t>> cells;
  std::uint32_t shardCount = 1;

  // One root in one cell as queries read it: its box beside it, and whether this is the lowest
  // column or row of the root's cells.
  struct QueryCellEntry {
    Aabb2 bounds;
    std::uint32_t rootIndex = 0;
    std::uint8_t firstColumn = 0;
    std::uint8_t firstRow = 0;
  };
  // The cells' lists packed for queries, cell after cell; cell c holds the entries from
  // queryCellStart[c] to queryCellStart[c + 1], in ascending left edge. Roots beyond the root
  // count are left out.
  std::vector<std::uint32_t> queryCellStart;
  std::vector<QueryCellEntry> queryCellEntries;

 private:
  // Roots covering more cells than this stay out of the cells and go to wideRoots.
  static constexpr std::uint64_t kMaxCellsPerRoot = 64;

  // An inclusive range of grid cells.
  struct CellRange {
    std::uint32_t x0 = 0;
    std::uint32_t y0 = 0;
    std::uint32_t x1 = 0;
    std::uint32_t y1 = 0;

    std::uint64_t cellCount() const {
      return std::uint64_t{y1 - y0 + 1} * std::uint64_t{x1 - x0 + 1};
    }
  };

  // The cells a box covers, each edge clamped into the grid.
  CellRange cellRange(const Aabb2& box) const;
  // The cell holding a point, clamped into the grid.
  std::uint32_t cellColumn(double x) const;
  std::uint32_t cellRow(double y) const;

  // Adopts a matching roots shard; false (declined) otherwise.
  bool reuseRoots(std::span<const DwgSpatialRootRecord> roots, std::uint64_t fingerprint);
  bool encodeRoots(std::span<const DwgSpatialRootRecord> roots, std::uint64_t fingerprint);
  bool buildCells(std::span<const DwgSpatialRootRecord> roots, std::uint64_t fingerprint,
                  bool singleShard);
  // Packs the filled cells for queries.
  void packQueryCells();
};

// Routes cells of roots to shards in batches, 8 x 8 blocks at a time.
class DwgSpatialCellWriter {
 public:
  DwgSpatialCellWriter(std::vector<std::unique_ptr<DwgSpatialCellShard>>& shards,
                       std::uint32_t gridSize);
  // Adds every cell of the inclusive range for one root.
  void addRectangle(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                    std::uint32_t rootIndex);
  void addBlock(std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1,
                std::uint32_t rootIndex);
  void flush();

 private:
  struct Entry {
    std::uint32_t x = 0;
    std::uint32_t y = 0;
    std::uint32_t rootIndex = 0;
  };

  std::vector<std::unique_ptr<DwgSpatialCellShard>>& shards_;
  std::uint32_t gridSize_;
  std::vector<Entry> batch_;
};

SpatialBlockCellKey spatialBlockCellKey(std::uint32_t x, std::uint32_t y, std::uint32_t n);

// False only when KALVENOR_SPATIAL_CODEC_CACHE is "0", "off", "OFF", "false" or "FALSE".
bool spatialCodecCacheEnabled();

// 16, or the value of KALVENOR_DRAWING_DB_SHARDS, overridden by KALVENOR_DWG_KALVDB_SHARDS.
std::uint32_t dwgDatabaseShardCount();

// Reads a cells shard (two words per row); false when the read fails or the length is not a
// whole number of rows.
bool readCellShard(const std::filesystem::path& path, const std::string& key,
                   std::vector<std::uint64_t>& rows);

}  // namespace kv
