// The split parameters of one edge made ready for cutting it into sub-edges.
#pragma once

#include <algorithm>
#include <vector>

namespace kv {

// Sorts the parameters along an edge of the given length and drops each one that lies within
// the tolerance (measured along the edge) of the last one kept.
inline void keepSpacedSplitParameters(std::vector<double>& params, double edgeLength,
                                      double tolerance) {
  std::sort(params.begin(), params.end());
  std::size_t kept = 0;
  for (std::size_t k = 0; k < params.size(); ++k) {
    if (kept > 0 && (params[k] - params[kept - 1]) * edgeLength <= tolerance) continue;
    params[kept++] = params[k];
  }
  params.resize(kept);
}

}  // namespace kv
