// The samples of the curves an XY import turns into curve blocks, taken a batch ahead on worker
// threads while the import adds the batch before: evaluating a curve is the costly part of its
// block, and curves are independent.
#pragma once

#include <cstddef>
#include <future>
#include <optional>
#include <vector>

#include "exchange/threedm/threedm_model.h"
#include "exchange/threedm/threedm_options.h"
#include "platform/compute/worker_pool.h"

namespace kv {

class ThreeDmCurveSampler {
 public:
  // Curves handed out in this order; they and options must outlive the sampler, which waits for
  // a batch still being sampled when it is destroyed.
  ThreeDmCurveSampler(std::vector<const ThreeDmCurve*> curves, const ThreeDmOptions& options);

  // sampleThreeDmCurve of the next curve in order, valid until the next call. Must not be
  // called more often than there are curves.
  const std::vector<Vec3>& next();

 private:
  using Batch = std::vector<std::vector<Vec3>>;

  // Starts sampling the batch of curves from first on, unless there are none left.
  void startBatch(std::size_t first);
  // On the pool's workers with the calling thread; one batch at a time, as the pool requires.
  Batch sampleBatch(std::size_t first);

  std::vector<const ThreeDmCurve*> curves_;
  const ThreeDmOptions& options_;
  // The threads that help sample a batch; none for a few curves or when none can be had.
  std::optional<platform::WorkerPool> pool_;
  // The batch in hand holds the samples of curves_[batchStart_ ...]; next_ is the next curve to
  // hand out.
  Batch batch_;
  std::size_t batchStart_ = 0;
  std::size_t next_ = 0;
  // The batch after it, being sampled; declared last so that it is waited for first.
  std::future<Batch> pending_;
};

}  // namespace kv
