// The geometric checks of the plot preflight: strokes that merge on paper, coincident strokes
// with different widths, and inner strokes as heavy as the contour around them.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>

#include "core/geometry/vec2.h"
#include "plot/preflight/plot_preflight_types.h"

namespace kv {

// Reason texts of the topology budgets.
inline constexpr std::string_view kContourVertexLimitReason =
    "Some contours exceeded topology scan limit";
inline constexpr std::string_view kTopologyBudgetReason = "Topology candidate budget reached";

// True only when the point lies inside the polygon (closing edge implied) and not on an edge.
bool isPointStrictlyInsidePolygon(Vec2 point, std::span<const Vec2> polygon);

// Pairs of strokes of different entities in reach of each other (sorted by smaller x): kinds 0
// and 4, bounded by the comparison budget.
void checkStrokePairs(std::span<const PlotPreflightStroke> strokes,
                      const PlotPreflightOptions& options, PlotPreflightReview& review);

// Strokes strictly inside a closed contour of another entity that plots no heavier: kind 3.
// entityWidths holds the width of each entity's first stroke in scope.
void checkInnerStrokes(std::span<const PlotPreflightStroke> strokes,
                       std::span<const PlotPreflightContour> contours,
                       const std::unordered_map<std::uint64_t, double>& entityWidths,
                       const PlotPreflightOptions& options, PlotPreflightReview& review);

}  // namespace kv
