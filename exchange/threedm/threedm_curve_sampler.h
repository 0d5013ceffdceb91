// The samples of the curves an XY import turns into curve blocks, taken a batch ahead on worker
// threads: evaluating a curve is the costly part of its block, and curves are independent.
#pragma once

#include <cstddef>
#include <vector>

#include "exchange/threedm/threedm_model.h"
#include "exchange/threedm/threedm_options.h"

namespace kv {

class ThreeDmCurveSampler {
 public:
  // Curves handed out in this order; they and options must outlive the sampler.
  ThreeDmCurveSampler(std::vector<const ThreeDmCurve*> curves, const ThreeDmOptions& options);

  // sampleThreeDmCurve of the next curve in order, valid until the next call. Must not be
  // called more often than there are curves.
  const std::vector<Vec3>& next();

 private:
  void sampleBatch();

  std::vector<const ThreeDmCurve*> curves_;
  const ThreeDmOptions& options_;
  // The batch holds the samples of curves_[batchStart_ ...]; next_ is the next curve to hand out.
  std::vector<std::vector<Vec3>> batch_;
  std::size_t batchStart_ = 0;
  std::size_t next_ = 0;
};

}  // namespace kv
