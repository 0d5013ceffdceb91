// The plot preflight review of collected strokes and contours: scope by print window, the
// office rules, then the geometric checks.
#pragma once

#include <span>

#include "plot/preflight/plot_preflight_types.h"

namespace kv {

// Never throws for odd input: bad options or geometry give an incomplete review.
PlotPreflightReview buildPlotPreflightReview(std::span<const PlotPreflightStroke> strokes,
                                             std::span<const PlotPreflightContour> contours,
                                             const PlotPreflightOptions& options,
                                             std::span<const PlotPreflightRule> rules);

}  // namespace kv
