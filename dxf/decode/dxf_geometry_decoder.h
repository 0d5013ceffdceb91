// Decoding every entity run of a parsed DXF on up to 64 threads, results in run order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "dxf/decode/dxf_entity_decoder.h"
#include "dxf/decoded_dxf_entity.h"

namespace kv {

struct DwgImportOptions;
struct DwgValidationReport;
struct DxfPropertyDb;
class DxfRecordTable;
struct ParsedDxf;

// A range of runs of one container, the unit of work a worker claims, and the slots its
// results go to. Neighbouring runs are decoded together, so a worker reads the records and
// writes the slots in file order.
struct DxfDecodeJob {
  const DxfRecordTable* container = nullptr;
  const DxfPropertyDb* propertyDb = nullptr;
  std::vector<DecodedDxfEntity>* results = nullptr;
  std::uint64_t firstRun = 0;
  std::uint64_t endRun = 0;  // exclusive
};

// How one decode runs: its run count, workers, claim order and the size of its run ranges.
struct DxfDecodePlan {
  std::uint64_t runs = 0;
  std::uint32_t workers = 1;
  bool shuffled = false;  // ranges are claimed in the fixed shuffled order
  std::uint64_t runsPerRange = 1;

  // The decode's report fields: parallel flag, shuffle flag, workers and job (run) count.
  void report(DwgValidationReport* report) const;
};

DxfDecodePlan planDxfDecode(std::uint64_t runs, const DwgImportOptions& options);

// The decode's progress as its workers finish runs: the phase 2 event when it starts, then
// phase 3 events with strictly increasing steps, at most one per 128 finished runs and one when
// the last run is done. Safe on many threads; events are sent one at a time.
class DxfDecodeProgress {
 public:
  DxfDecodeProgress(const DwgImportOptions& options, const DxfDecodePlan& plan);

  void started() const;
  void finished(std::uint64_t runs);

 private:
  const DwgImportOptions& options_;
  const std::uint64_t total_;
  const std::uint32_t workers_;
  std::atomic<std::uint64_t> completed_{0};
  std::mutex mutex_;
  std::uint64_t lastReported_ = 0;  // guarded by mutex_
};

// What the workers share; every member refers to a local of the decode call.
struct DxfDecodeContext {
  std::atomic<std::uint64_t>& nextJob;
  const std::vector<DxfDecodeJob>& jobs;
  const double& unitScale;
  DxfDecodeProgress& progress;
  const ParsedDxf* drawing = nullptr;  // the styles the decoders read; may be null
};

// Starts one decode worker; the decode passes std::thread's own constructor, tests a failing one.
using DxfDecodeThreadStarter = std::function<std::thread(std::function<void()>)>;

class DxfGeometryDecoder {
 public:
  // Fills decodedEntities of model space and of every block, slot i holding the decode of run i
  // whatever the thread timing. A run that throws is stored as quarantined; only a failure to
  // start or join a thread leaves, as the thread facility's std::system_error, after every
  // started thread has been joined.
  static void decodeParallel(ParsedDxf& parsed, double unitScale, const DwgImportOptions& options,
                             DwgValidationReport* report);
  static void decodeParallel(ParsedDxf& parsed, double unitScale, const DwgImportOptions& options,
                             DwgValidationReport* report,
                             const DxfDecodeThreadStarter& startThread);

  // Claims, decodes and commits jobs until none is left.
  static void workerMain(DxfDecodeContext& context);
};

// The decode of one run as the decode commits it: a run whose decoder throws becomes a
// quarantined run with the error's text (its class from the property columns), or with
// "unknown decoder exception" for anything that is no std::exception.
DecodedDxfEntity decodeDxfRun(const DxfRecordTable& records, const DxfPropertyDb& db,
                              std::uint64_t run, double unitScale,
                              DxfDecodeDetail detail = DxfDecodeDetail::kFull,
                              const ParsedDxf* drawing = nullptr);

// The order the ranges are claimed in when shuffling: element k is the index, in the
// unshuffled list, of the k-th range claimed. It depends only on the range count.
std::vector<std::uint64_t> shuffledDxfDecodeOrder(std::uint64_t jobCount);

}  // namespace kv
