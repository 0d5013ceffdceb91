// The filter planner: how many workers scan the candidate chunks, with which signed kernel and
// which parallel strategy, chosen from sampled selectivity, a cost model and learned timings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kalvdb/exec/chunk_scan.h"
#include "kalvdb/query_options.h"
#include "kalvdb/schema.h"

namespace kalvdb::detail {

struct State;
struct ScanRequest;

// Candidate rows from which automatic mode samples the selectivity.
inline constexpr std::uint64_t kMinSampledRows = 16'384;
// Candidate rows below which automatic mode scans on the calling thread.
inline constexpr std::uint64_t kMinParallelRows = 524'288;

struct SelectivityEstimate {
  double fraction = 0;
  double upper = 1;  // upper bound of the Wilson score interval
  double confidence = 0;
  double clustering = 0;  // excess variance of the match share between chunks, 0 to 0.25
  std::uint64_t samples = 0;
};

enum class ScanStrategy : std::uint8_t { Serial, StaticRanges, Morsels, BitmapPrefix };

// What the planner chose for one scan.
struct ScanPlan {
  std::uint32_t workers = 1;
  ScanKernel kernel = ScanKernel::Bitmap;
  ScanStrategy strategy = ScanStrategy::Serial;
  bool estimated = false;
  SelectivityEstimate estimate;
};

// Nearest of 0.001, 0.01, 0.1, 0.25, 0.5, 0.8, 0.99 (0 to 6); ties go to the lower bucket.
std::size_t selectivityBucket(double fraction);

// 0 below 2,000,000 rows, 1 below 8,000,000, else 2.
std::size_t sizeClass(std::uint64_t rows);

// Samples the candidate chunks; the same query on the same state takes the same samples.
SelectivityEstimate estimateSelectivity(const ScanRequest& request, std::uint64_t generation);

// Workers that minimise the modelled cost, or 1 unless more workers save at least a tenth.
std::uint32_t chooseWorkerCount(std::uint64_t rows, std::uint64_t chunks, double upper,
                                double confidence, std::uint32_t maxWorkers);

// Decides the plan for the request under the options, runs the scan and reports the plan.
std::vector<std::uint64_t> planAndScan(const ScanRequest& request, const QueryOptions& options,
                                       ScanPlan* plan = nullptr);

}  // namespace kalvdb::detail
