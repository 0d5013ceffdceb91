// Relaying import progress to the caller's callable.
#include "dwg/dwg_import_options.h"

#include <algorithm>
#include <utility>

#include "platform/sysinfo/host_facts.h"

namespace kv {
namespace {

// The decode never starts more threads than this, whatever the machine or the options say.
constexpr std::uint64_t kMaxDecodeWorkers = 64;

}  // namespace

void DwgImportOptions::reportProgress(std::uint8_t phase, std::uint64_t step, std::uint64_t total,
                                      double fraction, std::uint32_t workers,
                                      std::string message) const {
  if (!progress) return;
  DwgImportProgress event;
  event.phase = phase;
  event.step = step;
  event.total = total;
  // Comparisons are false for NaN, so a NaN fraction passes through unchanged.
  if (fraction < 0.0) fraction = 0.0;
  if (fraction > 1.0) fraction = 1.0;
  event.fraction = fraction;
  event.workers = std::max<std::uint32_t>(workers, 1);
  event.message = std::move(message);
  progress(event);
}

std::uint32_t DwgImportOptions::decodeWorkerCount(std::uint64_t runCount) const {
  if (!parallelDecode || runCount < parallelDecodeThreshold) return 1;
  std::uint64_t workers = decodeWorkers;
  if (workers == 0) workers = platform::usableProcessorCount();
  workers = std::min({workers, kMaxDecodeWorkers, std::max<std::uint64_t>(runCount, 1)});
  return workers < 2 ? 1 : static_cast<std::uint32_t>(workers);
}

}  // namespace kv
