#include "exchange/threedm/threedm_curve_sampler.h"

#include <algorithm>
#include <memory>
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

// The pool a sampler of this many curves shares each batch with: none when the curves are too
// few to share or no thread can be had.
std::unique_ptr<platform::WorkerPool> samplingPool(std::size_t curves) {
  // The thread sampling a batch takes part, so the pool holds the others.
  const std::size_t threads =
      std::clamp(curves / kMinCurvesPerThread, std::size_t{1},
                 std::min<std::size_t>(platform::usableProcessorCount(), kMaxSamplingThreads));
  if (threads == 1) return nullptr;
  try {
    return std::make_unique<platform::WorkerPool>(static_cast<unsigned>(threads - 1));
  } catch (const std::system_error&) {
    // Without threads to spare each batch is sampled by one thread.
    return nullptr;
  }
}

}  // namespace

ThreeDmCurveSampler::ThreeDmCurveSampler(std::vector<const ThreeDmCurve*> curves,
                                         const ThreeDmOptions& options)
    : curves_(std::move(curves)),
      options_(options),
      pool_(samplingPool(curves_.size())),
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
