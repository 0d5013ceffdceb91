// Relaying import progress to the caller's callable.
#include "dwg/dwg_import_options.h"

#include <algorithm>
#include <utility>

namespace kv {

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

}  // namespace kv
