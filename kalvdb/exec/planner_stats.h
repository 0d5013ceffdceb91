// The filter planner's process-wide statistics: learned kernel choices and measured run times
// of the parallel strategies, shared by every database of the process.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

#include "kalvdb/exec/chunk_scan.h"

namespace kalvdb::detail {

// Comparisons × selectivity buckets × size classes.
inline constexpr std::size_t kSelectivityBuckets = 7;
inline constexpr std::size_t kSizeClasses = 3;
inline constexpr std::size_t kStatsRecords = 3 * kSelectivityBuckets * kSizeClasses;

// Index of the (comparison, bucket, size class) record.
std::size_t statsIndex(std::uint32_t compareIndex, std::size_t bucket, std::size_t sizeClass);

// The learned kernel of (comparison, bucket); when none is known yet, probe() runs under the
// table's mutex (so concurrent first queries wait for one probe) and its answer is kept.
ScanKernel learnedKernel(std::uint32_t compareIndex, std::size_t bucket,
                         const std::function<ScanKernel()>& probe);

// Whether morsels should run for the record, from the measured times and occasional probes.
bool learnedMorsels(std::size_t index);

// Whether bitmap-prefix materialisation should run for the record, share p of matches.
bool learnedBitmapPrefix(std::size_t index, double fraction);

// Folds a measured run into the records: the first run sets, later ones blend 3:1.
void recordStrategyTiming(std::size_t index, bool morsels, double nsPerRow, double imbalance);
void recordMaterializeTiming(std::size_t index, bool bitmapPrefix, double nsPerRow);

}  // namespace kalvdb::detail
