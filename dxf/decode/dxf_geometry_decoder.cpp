// The run ranges, their fixed shuffle, the worker threads and the progress of the geometry decode.
#include "dxf/decode/dxf_geometry_decoder.h"

#include <algorithm>
#include <exception>
#include <limits>
#include <random>
#include <utility>

#include "core/text/ascii_upper.h"
#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/decode/dxf_entity_decoder.h"
#include "dxf/parsed_dxf.h"

namespace kv {
namespace {

// "KALVENOR" in ASCII, most significant byte first: with the range count it seeds the shuffle.
constexpr std::uint64_t kShuffleSeedKey = 0x4B414C56454E4F52ull;
// Progress is reported once per this many finished runs, and once at the end.
constexpr std::uint64_t kProgressInterval = 128;
constexpr double kDecodeStartFraction = 0.2;
constexpr double kDecodeFractionSpan = 0.48;
// Ranges are at most this long, so results stay in cache between decoding and committing them,
// and at least this many per worker, so a worker that meets a run of heavy entities does not
// hold up the others.
constexpr std::uint64_t kMaxRunsPerRange = 512;
constexpr std::uint64_t kRangesPerWorker = 32;

// A draw in [0, bound) without modulo bias, defined here so that every standard library gives
// the same permutation.
std::uint64_t uniformBelow(std::mt19937_64& random, std::uint64_t bound) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  for (;;) {
    const std::uint64_t x = random();
    if (x / bound < kMax / bound || kMax % bound == bound - 1) return x % bound;
  }
}

template <typename T>
void shuffleLikeTheDecode(std::vector<T>& items) {
  const std::uint64_t count = items.size();
  std::mt19937_64 random(count ^ kShuffleSeedKey);
  for (std::uint64_t k = 1; k < count; ++k) {
    const std::uint64_t r = uniformBelow(random, k + 1);
    if (r != k) std::swap(items[k], items[r]);
  }
}

void appendContainerJobs(std::vector<DxfDecodeJob>& jobs, const DxfRecordTable& records,
                         const DxfPropertyDb& db, std::vector<DecodedDxfEntity>& results,
                         std::uint64_t runsPerRange) {
  const std::uint64_t runs = db.classes.size();
  results.resize(runs);
  for (std::uint64_t first = 0; first < runs; first += runsPerRange)
    jobs.push_back({&records, &db, &results, first, std::min(runs, first + runsPerRange)});
}

std::uint64_t containerRuns(const ParsedDxf& parsed) {
  std::uint64_t runs = parsed.propertyDb.classes.size();
  for (const auto& [name, block] : parsed.blocks)
    runs += block.propertyDb.classes.size();
  return runs;
}

// A decoder that throws leaves a quarantined slot, named by its run's type so that the warning
// says what was lost; the decode goes on with the next run.
DecodedDxfEntity quarantinedRun(const DxfRecordTable& records, const DxfPropertyDb& db,
                                std::uint64_t run, const char* message, bool classFromDb) {
  DecodedDxfEntity result;
  result.status = DecodedDxfStatus::kQuarantined;
  result.message = message;
  if (run < db.firsts.size() && db.firsts[run] < records.size())
    result.typeName = asciiUpperCopy(records[db.firsts[run]].type);
  if (classFromDb && run < db.classes.size()) {
    result.entityClass = db.classes[run];
    result.geometric = isGeometricDxfClass(result.entityClass);
  }
  return result;
}

}  // namespace

void DxfDecodePlan::report(DwgValidationReport* target) const {
  if (target == nullptr) return;
  target->parallelDecodeEnabled = workers > 1;
  target->shuffledDecode = shuffled;
  target->decodeWorkers = workers;
  target->decodeJobs = runs;
}

DxfDecodePlan planDxfDecode(std::uint64_t runs, const DwgImportOptions& options) {
  DxfDecodePlan plan;
  plan.runs = runs;
  plan.workers = options.decodeWorkerCount(runs);
  plan.shuffled = options.shuffleDecode && runs >= 2;
  const std::uint64_t ranges = std::uint64_t{plan.workers} * kRangesPerWorker;
  plan.runsPerRange = std::clamp<std::uint64_t>((runs + ranges - 1) / ranges, 1, kMaxRunsPerRange);
  return plan;
}

DxfDecodeProgress::DxfDecodeProgress(const DwgImportOptions& options, const DxfDecodePlan& plan)
    : options_(options), total_(plan.runs), workers_(plan.workers) {}

void DxfDecodeProgress::started() const {
  options_.reportProgress(2, 0, total_, kDecodeStartFraction, workers_,
                          "Attribute DB ready; scheduling geometry decode");
}

void DxfDecodeProgress::finished(std::uint64_t runs) {
  if (runs == 0) return;
  const std::uint64_t done = completed_.fetch_add(runs) + runs;
  // Only a range that completes the decode or passes a multiple of the interval reports.
  if (done != total_ && done / kProgressInterval == (done - runs) / kProgressInterval) return;
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::uint64_t current = completed_.load();
  if (current <= lastReported_) return;
  lastReported_ = current;
  options_.reportProgress(3, current, total_,
                          kDecodeStartFraction + kDecodeFractionSpan *
                                                     static_cast<double>(current) /
                                                     static_cast<double>(total_),
                          workers_, "Parallel geometry decode");
}

DecodedDxfEntity decodeDxfRun(const DxfRecordTable& records, const DxfPropertyDb& db,
                              std::uint64_t run, double unitScale, DxfDecodeDetail detail,
                              const ParsedDxf* drawing) {
  try {
    return decodeDxfEntity(records, db, run, unitScale, detail, drawing);
  } catch (const std::exception& error) {
    return quarantinedRun(records, db, run, error.what(), true);
  } catch (...) {
    return quarantinedRun(records, db, run, "unknown decoder exception", false);
  }
}

std::vector<std::uint64_t> shuffledDxfDecodeOrder(std::uint64_t jobCount) {
  std::vector<std::uint64_t> order(jobCount);
  for (std::uint64_t i = 0; i < jobCount; ++i)
    order[i] = i;
  shuffleLikeTheDecode(order);
  return order;
}

void DxfGeometryDecoder::decodeParallel(ParsedDxf& parsed, double unitScale,
                                        const DwgImportOptions& options,
                                        DwgValidationReport* report) {
  decodeParallel(parsed, unitScale, options, report,
                 [](std::function<void()> body) { return std::thread(std::move(body)); });
}

void DxfGeometryDecoder::decodeParallel(ParsedDxf& parsed, double unitScale,
                                        const DwgImportOptions& options,
                                        DwgValidationReport* report,
                                        const DxfDecodeThreadStarter& startThread) {
  const DxfDecodePlan plan = planDxfDecode(containerRuns(parsed), options);
  std::vector<DxfDecodeJob> jobs;
  appendContainerJobs(jobs, parsed.records, parsed.propertyDb, parsed.decodedEntities,
                      plan.runsPerRange);
  for (auto& [name, block] : parsed.blocks)
    appendContainerJobs(jobs, block.records, block.propertyDb, block.decodedEntities,
                        plan.runsPerRange);
  plan.report(report);
  // The claim order is fixed per range count, so a drawing decodes the same way on every
  // machine.
  if (plan.shuffled) shuffleLikeTheDecode(jobs);
  DxfDecodeProgress progress(options, plan);
  progress.started();

  std::atomic<std::uint64_t> nextJob{0};
  DxfDecodeContext context{nextJob, jobs, unitScale, progress, &parsed};
  if (plan.workers == 1) {
    workerMain(context);
    return;
  }
  std::vector<std::thread> threads;
  threads.reserve(plan.workers);
  try {
    for (std::uint32_t i = 0; i < plan.workers; ++i)
      threads.push_back(startThread([context]() mutable { workerMain(context); }));
  } catch (...) {
    // Destroying a joinable thread ends the process; the started ones finish the jobs first.
    for (std::thread& thread : threads)
      thread.join();
    throw;
  }
  for (std::thread& thread : threads)
    thread.join();
}

void DxfGeometryDecoder::workerMain(DxfDecodeContext& context) {
  const std::uint64_t jobCount = context.jobs.size();
  for (;;) {
    const std::uint64_t i = context.nextJob.fetch_add(1);
    if (i >= jobCount) return;
    const DxfDecodeJob& job = context.jobs[i];
    for (std::uint64_t run = job.firstRun; run < job.endRun; ++run)
      (*job.results)[run] = decodeDxfRun(*job.container, *job.propertyDb, run, context.unitScale,
                                         DxfDecodeDetail::kFull, context.drawing);
    context.progress.finished(job.endRun - job.firstRun);
  }
}

}  // namespace kv
