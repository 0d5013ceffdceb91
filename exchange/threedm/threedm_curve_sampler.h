// The samples of the curves an XY import turns into curve blocks, taken a batch ahead on worker
// threads while the import adds the batch before: evaluating a curve is the costly part of its
// block, and curves are independent.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "exchange/threedm/threedm_model.h"
#include "exchange/threedm/threedm_options.h"
#include "exchange/threedm/threedm_work_ahead.h"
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

  // The samples of the batch of curves from first on, on the pool's workers with the calling
  // thread; one batch at a time, as the pool requires.
  Batch sampleBatch(std::size_t first);

  std::vector<const ThreeDmCurve*> curves_;
  const ThreeDmOptions& options_;
  // The threads that help sample a batch; none for a few curves or when none can be had.
  std::unique_ptr<platform::WorkerPool> pool_;
  // The batch in hand holds the samples of curves_[batchStart_ ...]; next_ is the next curve to
  // hand out.
  Batch batch_;
  std::size_t batchStart_ = 0;
  std::size_t next_ = 0;
  // The batches, each sampled while the one before is handed out; declared last so that a
  // batch still being sampled ends before the pool goes.
  ThreeDmWorkAhead<Batch> batches_;
};

}  // namespace kv
