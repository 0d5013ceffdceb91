// Decoding every entity run of a parsed DXF on up to 64 threads, results in run order.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "dxf/decoded_dxf_entity.h"

namespace kv {

struct DwgImportOptions;
struct DwgValidationReport;
struct DxfPropertyDb;
class DxfRecordTable;
struct ParsedDxf;

// One run of one container and the slot its result goes to.
struct DxfDecodeJob {
  const DxfRecordTable* container = nullptr;
  const DxfPropertyDb* propertyDb = nullptr;
  std::vector<DecodedDxfEntity>* results = nullptr;
  std::uint64_t run = 0;
};

// What the workers share; every member refers to a local of the decode call.
struct DxfDecodeContext {
  std::atomic<std::uint64_t>& nextJob;
  const std::vector<DxfDecodeJob>& jobs;
  const double& unitScale;
  std::atomic<std::uint64_t>& completed;
  std::mutex& progressMutex;
  std::uint64_t& lastReported;  // guarded by progressMutex
  const DwgImportOptions& options;
  const std::uint32_t& workers;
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

// The order the jobs are claimed in when shuffling: element k is the index, in the unshuffled
// list, of the k-th job claimed. It depends only on the job count.
std::vector<std::uint64_t> shuffledDxfDecodeOrder(std::uint64_t jobCount);

}  // namespace kv
