#include "exchange/threedm/threedm_curve_sampler.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "exchange/threedm/threedm_wires.h"
#include "platform/sysinfo/host_facts.h"

namespace kv {
namespace {

// Curves sampled ahead at a time: enough to share among the workers, few enough that the two
// batches alive stay a few megabytes.
constexpr std::size_t kBatchCurves = 8192;
// Fewer curves than this per thread cost more in starting the thread than they save.
constexpr std::size_t kMinCurvesPerThread = 512;
// A few threads sample a batch faster than the import adds the one before.
constexpr std::size_t kMaxSamplingThreads = 4;
// Work that cannot get a thread runs when its result is asked for, on the asking thread.
constexpr std::launch kSamplingLaunch = std::launch::async | std::launch::deferred;

}  // namespace

ThreeDmCurveSampler::ThreeDmCurveSampler(std::vector<const ThreeDmCurve*> curves,
                                         const ThreeDmOptions& options)
    : curves_(std::move(curves)), options_(options) {
  // The thread sampling a batch takes part, so the pool holds the others.
  const std::size_t threads =
      std::clamp(curves_.size() / kMinCurvesPerThread, std::size_t{1},
                 std::min<std::size_t>(platform::usableProcessorCount(), kMaxSamplingThreads));
  try {
    if (threads > 1) pool_.emplace(static_cast<unsigned>(threads - 1));
  } catch (const std::system_error&) {
    // Without threads to spare each batch is sampled by one thread.
  }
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
