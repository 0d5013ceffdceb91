/*
 * Computes a zoomed scale as a power of a fixed factor, holding both the starting scale and the
 * result within the caller's limits.
 */
#include "app/shell/zoom_steps.h"

#include <algorithm>
#include <cmath>

namespace kv::ui {
namespace {

constexpr double kStepFactor = 1.15;
constexpr double kMaxSteps = 512.0;

}  // namespace

double zoomScaleBySteps(double scale, double steps, double minScale, double maxScale) {
  if (!std::isfinite(steps) || steps == 0.0) return scale;
  if (!std::isfinite(scale) || !(scale > 0.0) || !std::isfinite(minScale) ||
      !std::isfinite(maxScale) || !(minScale > 0.0) || minScale > maxScale)
    return scale;
  const double clampedSteps = std::clamp(steps, -kMaxSteps, kMaxSteps);
  // A scale of 0.5 with a minimum of 1 starts from 1, so two steps give 1.3225.
  const double zoomed = std::clamp(scale, minScale, maxScale) * std::pow(kStepFactor, clampedSteps);
  return std::clamp(zoomed, minScale, maxScale);
}

}  // namespace kv::ui
