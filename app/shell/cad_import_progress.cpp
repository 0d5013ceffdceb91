/*
 * Holds the record of an import behind one mutex. begin() resets it, relay() and setText() update
 * it while the import runs, finish() turns it into a result and dismiss() hides that result.
 * Readers get a whole copy from snapshot(), so they can draw from it without holding the lock.
 */
#include "app/shell/cad_import_progress.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "dwg/dwg_import_options.h"

namespace kv::ui {
namespace {

// An event from a converter is outside input: a fraction outside 0..1 or NaN must not reach the
// painter's bar.
double boundedFraction(double fraction) {
  // Must come before clamp: comparisons with NaN are false, so clamp would hand it through
  // unchanged.
  if (std::isnan(fraction)) return 0.0;
  return std::clamp(fraction, 0.0, 1.0);
}

}  // namespace

void CadImportProgress::begin(std::string text) {
  std::lock_guard lock(mutex_);
  state_.fraction = 0.0;
  state_.step = 0;
  state_.total = 0;
  state_.workers = 1;
  state_.text = std::move(text);
  // The report path and caption of the previous import are left in place; the next finish()
  // replaces them.
  state_.running = true;
  state_.finished = false;
  state_.warning.clear();
}

void CadImportProgress::relay(const DwgImportProgress& event) {
  std::lock_guard lock(mutex_);
  state_.fraction = boundedFraction(event.fraction);
  state_.step = event.step;
  state_.total = event.total;
  state_.workers = event.workers;
  state_.text = event.message;
}

void CadImportProgress::setText(std::string text) {
  std::lock_guard lock(mutex_);
  state_.text = std::move(text);
}

void CadImportProgress::finish(bool ok, std::filesystem::path reportPath, std::string warning) {
  std::lock_guard lock(mutex_);
  state_.running = false;
  state_.finished = true;
  state_.reportPath = std::move(reportPath);
  state_.warning = std::move(warning);
  state_.finishedCaption = ok ? kCadImportCompleteCaption : kCadImportFailedCaption;
  state_.fraction = ok ? 1.0 : 0.0;
}

void CadImportProgress::dismiss() {
  std::lock_guard lock(mutex_);
  state_.finished = false;
}

CadImportProgressState CadImportProgress::snapshot() const {
  std::lock_guard lock(mutex_);
  return state_;
}

bool CadImportProgress::running() const {
  std::lock_guard lock(mutex_);
  return state_.running;
}

}  // namespace kv::ui
