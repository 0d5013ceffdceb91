#include "exchange/threedm/threedm_curve_sampler.h"

#include <algorithm>
#include <future>
#include <thread>
#include <utility>

#include "exchange/threedm/threedm_wires.h"

namespace kv {
namespace {

// Curves sampled ahead at a time: enough to share among the workers, few enough that a batch's
// samples stay a few megabytes.
constexpr std::size_t kBatchCurves = 8192;
// Fewer curves than this per worker cost more in starting a thread than they save.
constexpr std::size_t kMinCurvesPerWorker = 512;
// Beyond this many workers the import's single-threaded rest dominates anyway.
constexpr std::size_t kMaxWorkers = 8;
// A helper that cannot get a thread runs when its result is asked for, on the importing thread.
constexpr std::launch kSamplingLaunch = std::launch::async | std::launch::deferred;

}  // namespace

ThreeDmCurveSampler::ThreeDmCurveSampler(std::vector<const ThreeDmCurve*> curves,
                                         const ThreeDmOptions& options)
    : curves_(std::move(curves)), options_(options) {}

const std::vector<Vec3>& ThreeDmCurveSampler::next() {
  if (next_ == batchStart_ + batch_.size()) sampleBatch();
  return batch_[next_++ - batchStart_];
}

void ThreeDmCurveSampler::sampleBatch() {
  batchStart_ = next_;
  const std::size_t count = std::min(kBatchCurves, curves_.size() - batchStart_);
  batch_.resize(count);
  const auto sampleRange = [this](std::size_t begin, std::size_t end) {
    for (std::size_t i = begin; i < end; ++i)
      batch_[i] = sampleThreeDmCurve(*curves_[batchStart_ + i], options_);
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
  // get() rethrows a helper's failure (an allocation, say) here rather than ending the program.
  for (std::future<void>& helper : helpers)
    helper.get();
}

}  // namespace kv
