// The parallel strategies of a chunk scan: static ranges, work stealing by morsels and
// bitmap-prefix materialisation. Each yields exactly the serial result, ascending row ids.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "kalvdb/exec/chunk_scan.h"
#include "kalvdb/query_options.h"
#include "kalvdb/schema.h"

namespace kalvdb::detail {

struct State;
class Runtime;

// One scan over candidate chunks of a column.
struct ScanRequest {
  const State& state;
  Runtime& runtime;
  std::uint64_t column;
  Compare compare;
  const Value& value;
  const std::vector<std::uint64_t>& chunks;  // ascending
  std::uint64_t candidateRows;               // row slots of those chunks
};

struct ParallelScanResult {
  std::vector<std::uint64_t> rows;
  double imbalance = 1.0;  // slowest worker over the mean worker time
};

// The chunks in order on the calling thread.
std::vector<std::uint64_t> scanSerial(const ScanRequest& request, ScanKernel kernel);

// share: the expected match share used to reserve each worker's vector; none reserves nothing.
ParallelScanResult scanStaticRanges(const ScanRequest& request, ScanKernel kernel,
                                    std::uint32_t workers, std::optional<double> share);
ParallelScanResult scanMorsels(const ScanRequest& request, ScanKernel kernel, std::uint32_t workers,
                               std::optional<double> share);
// Signed columns only.
ParallelScanResult scanBitmapPrefix(const ScanRequest& request, std::uint32_t workers);

}  // namespace kalvdb::detail
