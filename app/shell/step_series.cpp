/*
 * Finds the neighbour of a value in several number series, without keeping any state. Grid spacing
 * uses either the decades or the 1-2-5 steps, and the latter hand over to the decades at 1, so
 * stepping up from 0.5 gives 1, 10, 100. Small slacks make a value that rounding has moved
 * slightly off an entry still count as that entry.
 */
#include "app/shell/step_series.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <numbers>

#include "core/geometry/round_to_pico.h"

namespace kv {
namespace {

// Tolerances that keep 1000 from reading as 999.9999 after log10 and pow.
constexpr double kLogSlack = 1e-12;
constexpr double kRatioSlack = 1e-12;
constexpr double kMaxStep = 1e9;
constexpr double kMinFineStep = 1e-4;
constexpr double kAngleTable[] = {1, 5, 10, 15, 30, 45, 90};
constexpr double kAngleForNonFinite = 15;
constexpr double kTextCoarseFrom = 20;
constexpr double kGridAngleStep = std::numbers::pi / 12.0;
constexpr double kPicoTolerance = 1e-12;

}  // namespace

double stepUpDecade(double x) {
  if (!std::isfinite(x) || x < 1.0) return 1.0;
  const double p = std::pow(10.0, std::floor(std::log10(x) + kLogSlack));
  // A value on a decade moves on to the next, 10 to 100; one between decades rounds up, 25 to 100.
  const double next = x <= p * (1.0 + kRatioSlack)
                          ? 10.0 * p
                          : std::pow(10.0, std::ceil(std::log10(x) - kLogSlack));
  return std::clamp(next, 1.0, kMaxStep);
}

double stepDownDecade(double x) {
  if (!std::isfinite(x) || x <= 1.0) return 1.0;
  // Rounding up and then taking one off skips the decade x itself sits on: 1000 gives 100, and so
  // does 250.
  return std::clamp(std::pow(10.0, std::ceil(std::log10(x) - kLogSlack) - 1.0), 1.0, kMaxStep);
}

double stepUpAngle(double x) {
  if (!std::isfinite(x)) return kAngleForNonFinite;
  for (double entry : kAngleTable)
    if (entry > x + kLogSlack) return entry;
  return kAngleTable[std::size(kAngleTable) - 1];
}

double stepDownAngle(double x) {
  if (!std::isfinite(x)) return kAngleForNonFinite;
  for (auto it = std::rbegin(kAngleTable); it != std::rend(kAngleTable); ++it)
    if (*it < x - kLogSlack) return *it;
  return kAngleTable[0];
}

double stepUp125(double x) {
  if (!std::isfinite(x) || x < kMinFineStep) return kMinFineStep;
  if (x >= 1.0) return stepUpDecade(x);
  const double a = std::pow(10.0, std::floor(std::log10(x)));
  const double r = x / a;
  // With x = 0.03, a is 0.01 and r is 3, so the next step is 0.05; from 5 on it is the next
  // decade.
  double next = 10.0 * a;
  if (r < 2.0 - kRatioSlack)
    next = 2.0 * a;
  else if (r < 5.0 - kRatioSlack)
    next = 5.0 * a;
  return std::clamp(std::min(next, 1.0), kMinFineStep, kMaxStep);
}

double stepDown125(double x) {
  if (!std::isfinite(x) || x <= kMinFineStep) return kMinFineStep;
  // Strictly above 1, so that 1 itself takes the fine steps and goes down to 0.5.
  if (x > 1.0) return stepDownDecade(x);
  const double a = std::pow(10.0, std::floor(std::log10(x)));
  const double r = x / a;
  // Exactly on a decade the step below is half of it, 0.01 to 0.005; 0.03 goes to 0.02.
  double next = a / 2.0;
  if (r > 5.0 + kRatioSlack)
    next = 5.0 * a;
  else if (r > 2.0 + kRatioSlack)
    next = 2.0 * a;
  else if (r > 1.0 + kRatioSlack)
    next = a;
  return std::clamp(next, kMinFineStep, kMaxStep);
}

double stepTextHeightUp(double value, double max) {
  if (!std::isfinite(value)) value = 1.0;
  const double step = value < kTextCoarseFrom ? 1.0 : 10.0;
  return std::min(value + step, max);
}

double stepTextHeightDown(double value, double min) {
  if (!std::isfinite(value)) value = min;
  // The value before the step sets its size, so 20 goes down to 10, not 19.
  const double step = value < kTextCoarseFrom ? 1.0 : 10.0;
  return std::max(value - step, min);
}

double stepTextDefault(double value, bool up, double min, double max) {
  // Replaced here first, because stepTextHeightUp would start from 1 instead of min.
  if (!std::isfinite(value)) value = min;
  return up ? stepTextHeightUp(value, max) : stepTextHeightDown(value, min);
}

double stepGridSpacing(double spacing, bool fine, bool up) {
  if (fine) return up ? stepUp125(spacing) : stepDown125(spacing);
  return up ? stepUpDecade(spacing) : stepDownDecade(spacing);
}

double stepGridAngle(double radians, bool up) {
  const double direction = up ? 1.0 : -1.0;
  const double steps = std::round(radians / kGridAngleStep);
  // Only an angle already on a multiple is recomputed from the step count; any other keeps its
  // offset and moves by one step.
  if (std::abs(radians - roundToPico(steps * kGridAngleStep)) <= kPicoTolerance)
    return roundToPico((steps + direction) * kGridAngleStep);
  return roundToPico(radians + direction * kGridAngleStep);
}

}  // namespace kv
