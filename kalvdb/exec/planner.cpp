/*
 * Turns one filter request into a scan: it settles the worker count, the kernel and the parallel
 * strategy, runs the scan and returns the matching row ids. In automatic mode a large enough
 * request is first sampled, and that estimate feeds the cost model for workers, the kernel choice,
 * the reservation share and the index of the learned records. Forced modes skip the sampling and
 * so neither consult nor update the learned timings. Automatic parallel runs are timed and fed
 * back to the process-wide statistics, so later queries of the same comparison, selectivity bucket
 * and size class can choose differently.
 */
#include "kalvdb/exec/planner.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <optional>
#include <thread>

#include "kalvdb/exec/parallel_scan.h"
#include "kalvdb/exec/planner_stats.h"
#include "kalvdb/internal/splitmix.h"
#include "kalvdb/internal/state.h"
#include "kalvdb/runtime/runtime.h"

namespace kalvdb::detail {
namespace {

using Clock = std::chrono::steady_clock;

// Values of options.executionMode. Any value other than these three runs serially with the bitmap
// kernel.
constexpr std::int32_t kAutomaticMode = 0;
constexpr std::int32_t kSerialDirectMode = 1;
constexpr std::int32_t kParallelBitmapMode = 2;
constexpr std::uint8_t kForcedMode = 2;  // morselMode and materializeMode
// A morselMode or materializeMode that is neither automatic nor forced keeps that strategy off.
constexpr std::uint8_t kAutomaticChoice = 0;

// Upper limit of row probes per estimate, which keeps the sampling cost independent of the table
// size.
constexpr std::uint64_t kSamples = 256;
constexpr std::uint64_t kClusterChunks = 8;
constexpr std::uint64_t kClusterProbes = 16;
constexpr std::uint64_t kClusterSalt = 0xD1B54A32D192ED03ull;
constexpr double kZ = 1.959963984540054;  // 95 % two-sided
// The square of kZ; the two must change together.
constexpr double kZSquared = 3.8414588206941254;
constexpr std::array<double, kSelectivityBuckets> kBucketCentres = {0.001, 0.01, 0.1, 0.25,
                                                                    0.5,   0.8,  0.99};
// Most workers automatic mode and bitmap-prefix runs use; more rarely pay off.
constexpr std::uint32_t kMaxAutomaticWorkers = 8;
// Applied in automatic mode only; a forced parallel mode keeps its worker count.
constexpr std::uint32_t kMaxBitmapPrefixWorkers = 4;
// Fixed start-up cost of one extra worker in the cost model, in row units.
constexpr double kWorkerStartCost = 55'000;
// Estimates below these are too vague to choose a kernel or to reserve from.
constexpr std::uint64_t kMinKernelRows = 1'000'000;
constexpr std::uint64_t kMinKernelSamples = 32;
constexpr double kMinKernelConfidence = 0.35;
constexpr double kMixedEntropy = 0.8;
// Confidence is 1 - 4w for an interval half-width w, so 0.6 means the share is known to within
// 0.1.
constexpr double kTightConfidence = 0.6;
// Conditions for trying bitmap-prefix materialisation in automatic mode.
constexpr std::uint64_t kMinBitmapPrefixRows = 2'000'000;
constexpr double kMinBitmapPrefixConfidence = 0.45;
constexpr double kMinBitmapPrefixShare = 0.02;
// Morsels only pay when matches cluster and each worker gets several morsels.
constexpr double kMinMorselClustering = 0.0125;
constexpr std::uint64_t kMinMorselsPerWorker = 4;
constexpr std::uint64_t kKernelProbeChunks = 4;

// The standard lets hardware_concurrency return 0 when the count is unknown, hence the floor of 1.
std::uint32_t hardwareThreads() {
  return std::max(1u, std::thread::hardware_concurrency());
}

// The result indexes statistics tables laid out for three comparisons, so the enumerators have to
// stay within 0 to 2.
std::uint32_t compareIndex(Compare compare) {
  return static_cast<std::uint32_t>(compare);
}

// Visits hits of probes into one chunk: false for a chunk without row slots.
bool probeChunk(const ScanRequest& request, std::uint64_t chunk, std::uint64_t position,
                bool& hit) {
  const Chunk& data = *request.state.chunks[chunk];
  const std::uint64_t slots = chunkSlots(data, request.column);
  if (slots == 0) return false;
  hit = cellMatches(data, request.column, position % slots, request.compare, request.value);
  return true;
}

// Binary entropy in bits, 1 at p = 0.5. p must lie strictly between 0 and 1, because 0 * log2(0)
// is NaN at either end.
double entropy(double p) {
  return -p * std::log2(p) - (1 - p) * std::log2(1 - p);
}

// Wall time of one pass over the given chunks with one kernel. The matches are thrown away; only
// the duration counts.
std::uint64_t probeNanoseconds(const ScanRequest& request, ScanKernel kernel,
                               const std::vector<std::uint64_t>& chunks) {
  std::vector<std::uint64_t> discard;
  std::vector<std::uint64_t> bitmap;
  const auto start = Clock::now();
  for (std::uint64_t chunk : chunks) {
    scanChunk(*request.state.chunks[chunk], chunk, request.column, request.compare, request.value,
              kernel, discard, bitmap);
  }
  const auto ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  return ns > 0 ? static_cast<std::uint64_t>(ns) : 0;
}

// Times both kernels on a few candidate chunks, interleaved, and keeps the faster by median.
ScanKernel probeKernels(const ScanRequest& request) {
  const std::uint64_t l = request.chunks.size();
  if (l == 0) return ScanKernel::Bitmap;
  // Picks up to four chunks spread evenly over the candidates: for 10 chunks the indices are 0, 2,
  // 5 and 7.
  const std::uint64_t l4 = std::min(l, kKernelProbeChunks);
  std::vector<std::uint64_t> chunks;
  for (std::uint64_t i = 0; i < l4; ++i)
    chunks.push_back(request.chunks[std::min(i * l / l4, l - 1)]);
  // Each kernel runs three times in mixed order, so that warming caches or a drifting clock rate
  // do not favour one side.
  constexpr std::array<ScanKernel, 6> kOrder = {ScanKernel::Bitmap, ScanKernel::Direct,
                                                ScanKernel::Direct, ScanKernel::Bitmap,
                                                ScanKernel::Bitmap, ScanKernel::Direct};
  std::vector<std::uint64_t> bitmapTimes;
  std::vector<std::uint64_t> directTimes;
  for (ScanKernel kernel : kOrder) {
    (kernel == ScanKernel::Bitmap ? bitmapTimes : directTimes)
        .push_back(probeNanoseconds(request, kernel, chunks));
  }
  // After sorting three times, index 1 is the median, which ignores a single outlier.
  std::sort(bitmapTimes.begin(), bitmapTimes.end());
  std::sort(directTimes.begin(), directTimes.end());
  // Direct must beat the bitmap kernel by more than a tenth: against a bitmap median of 1000 ns,
  // 899 ns wins and 900 ns does not.
  return static_cast<double>(bitmapTimes[1]) * 0.9 > static_cast<double>(directTimes[1])
             ? ScanKernel::Direct
             : ScanKernel::Bitmap;
}

// Uses the bitmap kernel unless the estimate is solid and the matches are predictable; only then
// is the learned table asked. At p = 0.25 the entropy is about 0.81, so bitmap is taken at once,
// while p = 0.2 gives about 0.72 and goes on to the table.
ScanKernel chooseBitmapKernel(const ScanRequest& request, const SelectivityEstimate& estimate) {
  if (request.candidateRows < kMinKernelRows || estimate.samples < kMinKernelSamples ||
      estimate.confidence < kMinKernelConfidence) {
    return ScanKernel::Bitmap;
  }
  const double p = std::clamp(estimate.fraction, 0.0, 1.0);
  // Unpredictable matches defeat the direct kernel's branch.
  if (p > 0 && p < 1 && entropy(p) >= kMixedEntropy) return ScanKernel::Bitmap;
  // The probe may run while the kernel table's mutex is held, so probeKernels must not call
  // learnedKernel itself.
  return learnedKernel(compareIndex(request.compare), selectivityBucket(p),
                       [&] { return probeKernels(request); });
}

}  // namespace

// The index is part of the key of the learned records, so moving a centre changes which queries
// share a record. For example 0.05 lies 0.04 from 0.01 and 0.05 from 0.1, and lands in bucket 1.
std::size_t selectivityBucket(double fraction) {
  const double p = std::clamp(fraction, 0.0, 1.0);
  std::size_t best = 0;
  for (std::size_t i = 1; i < kBucketCentres.size(); ++i) {
    if (std::abs(p - kBucketCentres[i]) < std::abs(p - kBucketCentres[best])) best = i;
  }
  return best;
}

std::size_t sizeClass(std::uint64_t rows) {
  if (rows < 2'000'000) return 0;
  if (rows < 8'000'000) return 1;
  return 2;
}

SelectivityEstimate estimateSelectivity(const ScanRequest& request, std::uint64_t generation) {
  SelectivityEstimate estimate;
  // Every input of the seed is a property of the query or the state, which makes the samples
  // repeatable; a new generation draws other rows.
  const std::uint64_t seed = splitMix(compareIndex(request.compare) ^ (request.column << 32) ^
                                      valueBits(request.value) ^ generation);
  const std::uint64_t m = request.chunks.size();
  if (m == 0) return estimate;
  const std::uint64_t k = std::min(request.candidateRows, kSamples);
  std::uint64_t counted = 0;
  std::uint64_t hits = 0;
  for (std::uint64_t i = 0; i < k; ++i) {
    // Spreads the probes evenly over the chunk list: with 1000 chunks and 256 samples, i = 0, 1, 2
    // visit chunks 0, 3 and 7. With fewer chunks than samples, neighbouring probes share a chunk.
    const std::uint64_t chunk = request.chunks[std::min(i * m / k, m - 1)];
    bool hit = false;
    if (!probeChunk(request, chunk, splitMixFinalise(seed + kSplitMixGamma + i), hit)) continue;
    ++counted;
    hits += hit;
  }
  // With nothing counted the defaults stand: upper 1 and confidence 0, the most cautious estimate.
  if (counted == 0) return estimate;
  const double q = static_cast<double>(counted);
  const double p = static_cast<double>(hits) / q;
  // Wilson score interval, where w is the half-width. With 128 hits in 256 samples w is about
  // 0.061, so upper is about 0.561 and confidence about 0.757. With no hits at all upper is still
  // about 0.015, so rare matches are not ruled out.
  const double d = 1 + kZSquared / q;
  const double w = kZ * std::sqrt((kZSquared / (4 * q) + p * (1 - p)) / q) / d;
  estimate.fraction = p;
  estimate.upper = std::clamp((p + kZSquared / (2 * q)) / d + w, 0.0, 1.0);
  estimate.confidence = std::clamp(1 - 4 * w, 0.0, 1.0);
  estimate.samples = counted;

  // Clustering needs at least two chunks to compare; with one it stays 0.
  const std::uint64_t m8 = std::min(m, kClusterChunks);
  if (m8 > 1) {
    std::vector<double> shares(m8, 0.0);
    for (std::uint64_t j = 0; j < m8; ++j) {
      const std::uint64_t chunk = request.chunks[std::min(j * m / m8, m - 1)];
      const std::uint64_t t =
          splitMixFinalise((((j + 1) * kClusterSalt) ^ seed) + kSplitMixGamma) + kSplitMixGamma;
      std::uint64_t chunkHits = 0;
      bool hit = false;
      for (std::uint64_t r = 0; r < kClusterProbes; ++r) {
        if (!probeChunk(request, chunk, splitMixFinalise(t + r), hit)) break;
        chunkHits += hit;
      }
      shares[j] = static_cast<double>(chunkHits) / kClusterProbes;
    }
    double mean = 0;
    for (double f : shares)
      mean += f;
    mean /= static_cast<double>(m8);
    double variance = 0;
    for (double f : shares)
      variance += (f - mean) * (f - mean);
    // Random probing alone makes shares differ by about mean * (1 - mean) / 16, so that noise is
    // subtracted. If four of eight chunks match fully and four not at all, the variance is 0.25
    // and the result 0.25 - 0.0156, about 0.234.
    estimate.clustering = std::clamp(
        variance / static_cast<double>(m8) - mean * (1 - mean) / kClusterProbes, 0.0, 0.25);
  }
  return estimate;
}

std::uint32_t chooseWorkerCount(std::uint64_t rows, std::uint64_t chunks, double upper,
                                double confidence, std::uint32_t maxWorkers) {
  if (rows < kMinParallelRows || chunks <= 1 || maxWorkers <= 1) return 1;
  const double r = static_cast<double>(rows);
  const double v = std::clamp(upper, 0.0, 1.0);
  const double f = std::clamp(confidence, 0.0, 1.0);
  const std::uint64_t most = std::min<std::uint64_t>({chunks, kMaxAutomaticWorkers, maxWorkers});
  // Costs are in row units: one per scanned row and three per expected match.
  const double single = r + 3 * r * v;
  double bestCost = 0;
  std::uint64_t best = 0;
  for (std::uint64_t k = 2; k <= most; ++k) {
    const double kd = static_cast<double>(k);
    // The first three extra workers each add 0.8 of a worker's scan speed, later ones only 0.1.
    // The 2.25 * r * v term is the extra cost per match of a parallel run, which more workers do
    // not reduce.
    const double scan = r / (1 + 0.8 * std::min(kd - 1, 3.0) + 0.1 * std::max(kd - 4, 0.0));
    const double cost = scan + 3 * r * v / (1 + 0.75 * (kd - 1)) + 2.25 * r * v +
                        kWorkerStartCost * kd * (1 + 0.15 * (1 - f));
    // The strict comparison keeps the smaller count on a tie. For 1,000,000 rows, upper 0.1,
    // confidence 1 and eight allowed workers, the cost is about 894,615 with three, 831,425 with
    // four and 860,714 with five. Four wins, being well below 0.9 * 1,300,000.
    if (best == 0 || cost < bestCost) {
      best = k;
      bestCost = cost;
    }
  }
  return best != 0 && bestCost <= 0.9 * single ? static_cast<std::uint32_t>(best) : 1;
}

std::vector<std::uint64_t> planAndScan(const ScanRequest& request, const QueryOptions& options,
                                       ScanPlan* report) {
  ScanPlan plan;
  const std::int32_t mode = options.executionMode;
  const bool automatic = mode == kAutomaticMode;
  const std::uint64_t rows = request.candidateRows;
  const std::uint64_t n = request.chunks.size();
  const bool signedColumn = request.state.columns[request.column].type == ColumnType::Int64;
  const std::uint32_t allowed = options.workerCount != 0 ? options.workerCount : hardwareThreads();

  // kMinSampledRows lies below kMinParallelRows, so an estimate exists whenever the cost model is
  // asked below.
  if (automatic && rows >= kMinSampledRows) {
    plan.estimated = true;
    plan.estimate = estimateSelectivity(request, request.state.generation);
  }
  const SelectivityEstimate& estimate = plan.estimate;
  // A forced parallel scan bypasses the cost model and the automatic limit; only the allowed
  // workers, the runtime limit and the chunk count bound it.
  if (mode == kParallelBitmapMode) {
    plan.workers = static_cast<std::uint32_t>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>({allowed, kMaxRuntimeCapacity, n})));
    plan.kernel = ScanKernel::Bitmap;
  } else if (!automatic) {
    plan.workers = 1;
    plan.kernel = mode == kSerialDirectMode ? ScanKernel::Direct : ScanKernel::Bitmap;
  } else {
    if (options.workerCount != 1) {
      const auto most = static_cast<std::uint32_t>(
          std::max<std::uint64_t>(1, std::min<std::uint64_t>({allowed, kMaxAutomaticWorkers, n})));
      if (most > 1 && rows >= kMinParallelRows) {
        plan.workers = chooseWorkerCount(rows, n, estimate.upper, estimate.confidence, most);
      }
    }
    plan.kernel =
        signedColumn && plan.estimated ? chooseBitmapKernel(request, estimate) : ScanKernel::Bitmap;
  }
  plan.workers = std::min(plan.workers, request.runtime.capacity());

  std::vector<std::uint64_t> result;
  // Also catches a runtime capacity of 0, so the report names at least one worker.
  if (plan.workers <= 1) {
    plan.workers = 1;
    result = scanSerial(request, plan.kernel);
    if (report) *report = plan;
    return result;
  }

  const double p = std::clamp(estimate.fraction, 0.0, 1.0);
  std::optional<double> share;
  if (plan.estimated) {
    // A tight estimate reserves for halfway between the measured share and its upper bound, plus a
    // little; a loose one takes the full bound. For p = 0.5, upper 0.561 and confidence 0.757 the
    // share is about 0.532.
    share = estimate.confidence >= kTightConfidence
                ? std::min(p + (estimate.upper - p) * 0.5 + 0.002, 1.0)
                : estimate.upper;
  }
  // Without an estimate p is 0 and this index means nothing, but then neither learning flag is set
  // and it goes unused.
  const std::size_t record =
      statsIndex(compareIndex(request.compare), selectivityBucket(p), sizeClass(rows));
  bool morsels = options.morselMode == kForcedMode;
  bool learningStrategy = false;
  if (options.morselMode == kAutomaticChoice && automatic && plan.estimated) {
    learningStrategy = true;
    // learnedMorsels comes last because it may advance a probe counter, which should count only
    // queries that pass the other tests. Four workers need at least 16 chunks here.
    morsels = n >= kMinMorselsPerWorker * plan.workers &&
              estimate.clustering >= kMinMorselClustering && learnedMorsels(record);
  }
  bool learningMaterialize = false;
  bool bitmapPrefix = false;
  // Bitmap-prefix is considered only when morsels were not chosen, and only for signed columns,
  // the one kind it supports.
  if (!morsels && signedColumn) {
    if (options.materializeMode == kForcedMode) {
      bitmapPrefix = true;
    } else if (options.materializeMode == kAutomaticChoice && automatic && plan.estimated) {
      learningMaterialize = true;
      bitmapPrefix = rows >= kMinBitmapPrefixRows &&
                     estimate.confidence >= kMinBitmapPrefixConfidence &&
                     p >= kMinBitmapPrefixShare && learnedBitmapPrefix(record, p);
    }
  }
  if (bitmapPrefix && automatic) plan.workers = std::min(plan.workers, kMaxBitmapPrefixWorkers);

  // The clock starts after planning, so sampling and kernel probing do not distort the learned
  // times.
  const auto start = Clock::now();
  ParallelScanResult run;
  if (morsels) {
    plan.strategy = ScanStrategy::Morsels;
    run = scanMorsels(request, plan.kernel, plan.workers, share);
  } else if (bitmapPrefix) {
    plan.strategy = ScanStrategy::BitmapPrefix;
    // This strategy takes no kernel argument; the plan is corrected so that the report matches the
    // run.
    plan.kernel = ScanKernel::Bitmap;
    run = scanBitmapPrefix(request, plan.workers);
  } else {
    plan.strategy = ScanStrategy::StaticRanges;
    run = scanStaticRanges(request, plan.kernel, plan.workers, share);
  }
  const auto elapsed =
      std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start).count();
  if (rows > 0) {
    // Time per candidate row makes runs of different sizes within one size class comparable.
    const double perRow =
        static_cast<double>(std::max<std::int64_t>(elapsed, 0)) / static_cast<double>(rows);
    if (learningMaterialize) recordMaterializeTiming(record, bitmapPrefix, perRow);
    if (learningStrategy) recordStrategyTiming(record, morsels, perRow, run.imbalance);
  }
  if (report) *report = plan;
  // A returned member is not moved implicitly, so without std::move the row vector would be
  // copied.
  return std::move(run.rows);
}

}  // namespace kalvdb::detail
