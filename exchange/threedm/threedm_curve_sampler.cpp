#include "exchange/threedm/threedm_curve_sampler.h"

#include <algorithm>
#include <thread>
#include <utility>

#include "exchange/threedm/threedm_wires.h"

namespace kv {
namespace {

// Curves sampled ahead at a time: enough to share among the workers, few enough that the two
// batches alive stay a few megabytes.
constexpr std::size_t kBatchCurves = 8192;
// Fewer curves than this per worker cost more in starting a thread than they save.
constexpr std::size_t kMinCurvesPerWorker = 512;
// A few workers sample a batch faster than the import adds the one before.
constexpr std::size_t kMaxWorkers = 4;
// Work that cannot get a thread runs when its result is asked for, on the asking thread.
constexpr std::launch kSamplingLaunch = std::launch::async | std::launch::deferred;

}  // namespace

ThreeDmCurveSampler::ThreeDmCurveSampler(std::vector<const ThreeDmCurve*> curves,
                                         const ThreeDmOptions& options)
    : curves_(std::move(curves)), options_(options) {
  startBatch(0);
}

const std::vector<Vec3>& ThreeDmCurveSampler::next() {
  if (next_ == batchStart_ + batch_.size()) {
    // get() rethrows a worker's failure (an allocation, say) here.
    batch_ = pending_.get();
    batchStart_ = next_;
    startBatch(batchStart_ + batch_.size());
  }
  return batch_[next_++ - batchStart_];
}

void ThreeDmCurveSampler::startBatch(std::size_t first) {
  if (first == curves_.size()) return;
  pending_ = std::async(kSamplingLaunch, &ThreeDmCurveSampler::sampleBatch, this, first);
}

ThreeDmCurveSampler::Batch ThreeDmCurveSampler::sampleBatch(std::size_t first) const {
  const std::size_t count = std::min(kBatchCurves, curves_.size() - first);
  Batch batch(count);
  const auto sampleRange = [&](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      batch[i] = sampleThreeDmCurve(*curves_[first + i], options_);
  };
  const std::size_t hardware = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t workers =
      std::clamp(count / kMinCurvesPerWorker, std::size_t{1}, std::min(hardware, kMaxWorkers));
  const std::size_t share = (count + workers - 1) / workers;
  std::vector<std::future<void>> helpers;
  for (std::size_t begin = share; begin < count; begin += share)
    helpers.push_back(
        std::async(kSamplingLaunch, sampleRange, begin, std::min(count, begin + share)));
  sampleRange(0, std::min(count, share));
  for (std::future<void>& helper : helpers)
    helper.get();
  return batch;
}

}  // namespace kv
