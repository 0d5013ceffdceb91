// The job list, its fixed shuffle, the worker threads and the progress of the geometry decode.
#include "dxf/decode/dxf_geometry_decoder.h"

#include <exception>
#include <limits>
#include <random>
#include <utility>

#include "dwg/dwg_import_options.h"
#include "dwg/validation/dwg_validation_report.h"
#include "dxf/decode/dxf_entity_decoder.h"
#include "dxf/parsed_dxf.h"

namespace kv {
namespace {

// "KALVENOR" in ASCII, most significant byte first: with the job count it seeds the shuffle.
constexpr std::uint64_t kShuffleSeedKey = 0x4B414C56454E4F52ull;
// Progress is reported once per this many finished jobs, and once at the end.
constexpr std::uint64_t kProgressInterval = 128;
constexpr double kDecodeStartFraction = 0.2;
constexpr double kDecodeFractionSpan = 0.48;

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
                         const DxfPropertyDb& db, std::vector<DecodedDxfEntity>& results) {
  results.resize(db.classes.size());
  for (std::uint64_t run = 0; run < db.classes.size(); ++run)
    jobs.push_back({&records, &db, &results, run});
}

// A decoder that throws leaves a quarantined slot; the decode goes on with the next job.
DecodedDxfEntity quarantinedRun(const DxfDecodeJob& job, const char* message, bool classFromDb) {
  DecodedDxfEntity result;
  result.status = DecodedDxfStatus::kQuarantined;
  result.message = message;
  if (classFromDb && job.run < job.propertyDb->classes.size()) {
    result.entityClass = job.propertyDb->classes[job.run];
    result.geometric = isGeometricDxfClass(result.entityClass);
  }
  return result;
}

void decodeJob(const DxfDecodeJob& job, double unitScale) {
  DecodedDxfEntity& slot = (*job.results)[job.run];
  try {
    slot = decodeDxfEntity(*job.container, *job.propertyDb, job.run, unitScale);
  } catch (const std::exception& error) {
    slot = quarantinedRun(job, error.what(), true);
  } catch (...) {
    slot = quarantinedRun(job, "unknown decoder exception", false);
  }
}

}  // namespace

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
  std::vector<DxfDecodeJob> jobs;
  appendContainerJobs(jobs, parsed.records, parsed.propertyDb, parsed.decodedEntities);
  for (auto& [name, block] : parsed.blocks)
    appendContainerJobs(jobs, block.records, block.propertyDb, block.decodedEntities);
  const std::uint64_t jobCount = jobs.size();
  const std::uint32_t workers = options.decodeWorkerCount(jobCount);
  const bool shuffle = options.shuffleDecode && jobCount >= 2;
  if (report) {
    report->parallelDecodeEnabled = workers > 1;
    report->shuffledDecode = shuffle;
    report->decodeWorkers = workers;
    report->decodeJobs = jobCount;
  }
  // The claim order is fixed per job count, so a drawing decodes the same way on every machine.
  if (shuffle) shuffleLikeTheDecode(jobs);
  options.reportProgress(2, 0, jobCount, kDecodeStartFraction, workers,
                         "Attribute DB ready; scheduling geometry decode");

  std::atomic<std::uint64_t> nextJob{0};
  std::atomic<std::uint64_t> completed{0};
  std::mutex progressMutex;
  std::uint64_t lastReported = 0;
  DxfDecodeContext context{nextJob,       jobs,         unitScale, completed,
                           progressMutex, lastReported, options,   workers};
  if (workers == 1) {
    workerMain(context);
    return;
  }
  std::vector<std::thread> threads;
  threads.reserve(workers);
  try {
    for (std::uint32_t i = 0; i < workers; ++i)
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
    decodeJob(context.jobs[i], context.unitScale);
    const std::uint64_t done = context.completed.fetch_add(1) + 1;
    if (done != jobCount && done % kProgressInterval != 0) continue;
    const std::lock_guard<std::mutex> lock(context.progressMutex);
    const std::uint64_t current = context.completed.load();
    if (current <= context.lastReported) continue;
    context.lastReported = current;
    context.options.reportProgress(3, current, jobCount,
                                   kDecodeStartFraction + kDecodeFractionSpan *
                                                              static_cast<double>(current) /
                                                              static_cast<double>(jobCount),
                                   context.workers, "Parallel geometry decode");
  }
}

}  // namespace kv
