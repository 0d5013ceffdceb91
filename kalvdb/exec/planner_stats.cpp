/*
 * Remembers, for the whole process, which kernel and which parallel strategy did best for each
 * class of query. The learned functions answer from three tables, and the record functions fold
 * measured times into the two strategy tables, so a choice depends on the runs reported before it.
 * Each table has its own mutex, so a slow kernel probe does not hold up strategy decisions. Kernel
 * decisions are made once and kept, while strategy times keep adapting.
 */
#include "kalvdb/exec/planner_stats.h"

#include <array>
#include <mutex>

namespace kalvdb::detail {
namespace {

// Ratio by which a measured strategy must beat the other one to be preferred.
constexpr double kPreferenceMargin = 0.95;
// Static ranges stay preferred while their worker times are this even.
constexpr double kTolerableImbalance = 1.2;
// Every fourth eligible query tries morsels while static ranges have no rival measurement.
constexpr std::uint32_t kMorselProbeInterval = 4;
// Smallest match share for which bitmap materialisation is tried first.
constexpr double kDenseShare = 0.9;

// Times are meaningful only while the matching run count is not 0; imbalance belongs to the static
// runs.
struct StrategyRecord {
  double staticNsPerRow = 0;
  double morselNsPerRow = 0;
  double imbalance = 0;
  std::uint32_t staticRuns = 0;
  std::uint32_t morselRuns = 0;
  std::uint32_t morselProbe = 0;
};

struct MaterializeRecord {
  double vectorsNsPerRow = 0;
  double bitmapNsPerRow = 0;
  std::uint32_t vectorsRuns = 0;
  std::uint32_t bitmapRuns = 0;
  std::uint32_t bitmapProbe = 0;
};

struct KernelTable {
  std::mutex mutex;
  std::array<std::uint8_t, 3 * kSelectivityBuckets> decisions{};  // 0 unknown, 1 bitmap, 2 direct
};

struct StrategyTable {
  std::mutex mutex;
  std::array<StrategyRecord, kStatsRecords> records{};
};

struct MaterializeTable {
  std::mutex mutex;
  std::array<MaterializeRecord, kStatsRecords> records{};
};

// A function-local static is built on first use, and the language makes that safe when several
// threads arrive together.
KernelTable& kernelDecisions() {
  static KernelTable table;
  return table;
}

StrategyTable& strategyStats() {
  static StrategyTable table;
  return table;
}

MaterializeTable& materializeStats() {
  static MaterializeTable table;
  return table;
}

// Moving average that follows slow changes: 10 followed by 20 gives 12.5. The first sample
// replaces the initial 0 instead of being averaged with it.
void blend(double& field, std::uint32_t& runs, double sample) {
  field = runs == 0 ? sample : 0.75 * field + 0.25 * sample;
  ++runs;
}

}  // namespace

// Size class varies fastest, then bucket, then comparison. The largest index is (2 * 7 + 6) * 3 +
// 2 = 62, the last of 63 records.
std::size_t statsIndex(std::uint32_t compareIndex, std::size_t bucket, std::size_t sizeClass) {
  return (compareIndex * kSelectivityBuckets + bucket) * kSizeClasses + sizeClass;
}

ScanKernel learnedKernel(std::uint32_t compareIndex, std::size_t bucket,
                         const std::function<ScanKernel()>& probe) {
  KernelTable& table = kernelDecisions();
  std::uint8_t& decision = table.decisions[compareIndex * kSelectivityBuckets + bucket];
  std::lock_guard lock(table.mutex);
  // If probe throws, the entry stays unknown and a later query probes again.
  if (decision == 0) decision = probe() == ScanKernel::Direct ? 2 : 1;
  return decision == 2 ? ScanKernel::Direct : ScanKernel::Bitmap;
}

bool learnedMorsels(std::size_t index) {
  StrategyTable& table = strategyStats();
  std::lock_guard lock(table.mutex);
  StrategyRecord& record = table.records[index];
  // With both sides measured the times decide: static at 10 ns per row loses to morsels at 9.4,
  // but not at 9.6.
  if (record.staticRuns != 0 && record.morselRuns != 0) {
    return record.staticNsPerRow * kPreferenceMargin > record.morselNsPerRow;
  }
  // Morsels are first tried only after two static runs whose workers were uneven; then calls 4, 8
  // and so on say yes until a morsel run is recorded.
  if (record.staticRuns < 2 || record.imbalance < kTolerableImbalance) return false;
  return ++record.morselProbe % kMorselProbeInterval == 0;
}

bool learnedBitmapPrefix(std::size_t index, double fraction) {
  MaterializeTable& table = materializeStats();
  std::lock_guard lock(table.mutex);
  MaterializeRecord& record = table.records[index];
  if (record.vectorsRuns != 0 && record.bitmapRuns != 0) {
    bool choice = record.vectorsNsPerRow * kPreferenceMargin > record.bitmapNsPerRow;
    // Now and then the losing side runs again, so a changed machine load is noticed.
    if ((++record.bitmapProbe & 0xFF) == 0) choice = !choice;
    return choice;
  }
  // Both sides must be measured before they are compared. A dense share tries bitmap first and
  // vectors next; otherwise vectors go first and bitmap second.
  if (fraction >= kDenseShare && record.bitmapRuns == 0) return true;
  if (record.vectorsRuns == 0) return false;
  return record.bitmapRuns == 0;
}

void recordStrategyTiming(std::size_t index, bool morsels, double nsPerRow, double imbalance) {
  StrategyTable& table = strategyStats();
  std::lock_guard lock(table.mutex);
  StrategyRecord& record = table.records[index];
  if (morsels) {
    blend(record.morselNsPerRow, record.morselRuns, nsPerRow);
    return;
  }
  // Must precede blend, which raises staticRuns and would hide that this is the first run.
  record.imbalance =
      record.staticRuns == 0 ? imbalance : 0.75 * record.imbalance + 0.25 * imbalance;
  blend(record.staticNsPerRow, record.staticRuns, nsPerRow);
}

void recordMaterializeTiming(std::size_t index, bool bitmapPrefix, double nsPerRow) {
  MaterializeTable& table = materializeStats();
  std::lock_guard lock(table.mutex);
  MaterializeRecord& record = table.records[index];
  if (bitmapPrefix) {
    blend(record.bitmapNsPerRow, record.bitmapRuns, nsPerRow);
  } else {
    blend(record.vectorsNsPerRow, record.vectorsRuns, nsPerRow);
  }
}

}  // namespace kalvdb::detail
