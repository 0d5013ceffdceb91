#include "exchange/threedm/threedm_curve_sampler.h"

#include <algorithm>
#include <utility>

#include "exchange/threedm/threedm_sharing_pool.h"
#include "exchange/threedm/threedm_wires.h"

namespace kv {
namespace {

// Curves sampled ahead at a time: enough to share among the workers, few enough that the two
// batches alive stay a few megabytes.
constexpr std::size_t kBatchCurves = 8192;
// Fewer curves than this per thread cost more in starting the thread than they save.
constexpr std::size_t kMinCurvesPerThread = 512;
// A few threads sample a batch faster than the import adds the one before.
constexpr std::size_t kMaxSamplingThreads = 4;

}  // namespace

ThreeDmCurveSampler::ThreeDmCurveSampler(std::vector<const ThreeDmCurve*> curves,
                                         const ThreeDmOptions& options)
    : curves_(std::move(curves)),
      options_(options),
      pool_(threeDmSharingPool(curves_.size(), kMinCurvesPerThread, kMaxSamplingThreads)),
      batches_((curves_.size() + kBatchCurves - 1) / kBatchCurves,
               [this](std::size_t batch) { return sampleBatch(batch * kBatchCurves); }) {}

const std::vector<Vec3>& ThreeDmCurveSampler::next() {
  if (next_ == batchStart_ + batch_.size()) {
    batch_ = batches_.next();
    batchStart_ = next_;
  }
  return batch_[next_++ - batchStart_];
}

ThreeDmCurveSampler::Batch ThreeDmCurveSampler::sampleBatch(std::size_t first) {
  const std::size_t count = std::min(kBatchCurves, curves_.size() - first);
  Batch batch(count);
  const auto sample = [&](std::uint64_t i) {
    batch[i] = sampleThreeDmCurve(*curves_[first + i], options_);
  };
  if (pool_) {
    pool_->run(count, sample);
  } else {
    for (std::size_t i = 0; i < count; ++i)
      sample(i);
  }
  return batch;
}

}  // namespace kv
