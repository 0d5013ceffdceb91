// Nice grid and polar steps.
#include "render/screen/grid_steps.h"

#include <algorithm>
#include <cmath>

namespace kv::render {
namespace {

constexpr double kDefaultBase = 100.0;
// Beyond this a grid step means nothing on any sheet; it also keeps products finite.
constexpr double kStepCeiling = 1e9;
// Ratios within 1e-12 below 2 or 5 count as 2 or 5, so accumulated error never repeats a step.
constexpr double kBelowTwo = 1.999999999999;
constexpr double kBelowFive = 4.999999999999;
constexpr int kMaxGridEnlargements = 32;
constexpr double kDefaultPolarIncrement = 15.0;
constexpr double kMinPolarIncrement = 0.1;
constexpr double kMaxPolarStep = 180.0;
constexpr double kDefaultTickBudget = 72.0;
constexpr int kMaxPolarEnlargements = 16;

double validBase(double base) {
  return std::isfinite(base) && base > 0.0 ? base : kDefaultBase;
}

}  // namespace

double nextNiceGridStep(double base, double current) {
  base = validBase(base);
  // A NaN or infinite current step also restarts the sequence at the base.
  if (!std::isfinite(current) || current < base) return base;
  const double ratio = std::max(current / base, 1.0);
  // Splits the ratio into a power of ten and a mantissa from 1 up to 10. For base 10 and current
  // 20 the ratio is 2, the power 1 and the mantissa 2, so the factor is 5 and the next step 50.
  const double power = std::pow(10.0, std::floor(std::log10(ratio)));
  const double mantissa = ratio / power;
  const double factor = mantissa < kBelowTwo ? 2.0 : mantissa < kBelowFive ? 5.0 : 10.0;
  const double candidate = power * base * factor;
  // At the ceiling the result may no longer exceed `current`, so a caller that loops must stop
  // when the step does not grow.
  if (!std::isfinite(candidate) || candidate > kStepCeiling) return kStepCeiling;
  return std::max(base, candidate);
}

double adaptiveGridSpacing(double base, double pixelsPerUnit, double minGapPixels, double minStep) {
  base = validBase(base);
  if (!std::isfinite(minStep) || minStep <= 0.0) minStep = 1.0;
  minStep = std::clamp(minStep, 1e-4, 1.0);
  // A base below minStep starts the search at minStep, while later steps still come from the
  // base's own sequence.
  double step = base > kStepCeiling ? kStepCeiling : std::max(base, minStep);
  if (!std::isfinite(pixelsPerUnit) || pixelsPerUnit <= 0.0 || !std::isfinite(minGapPixels) ||
      minGapPixels <= 0.0)
    return step;
  // With base 10, 0.1 pixels per unit and a gap of 8 pixels, the steps 10, 20 and 50 cover 1, 2
  // and 5 pixels, and 100 covers 10 and ends the search.
  for (int i = 0; i < kMaxGridEnlargements; ++i) {
    if (!(step * pixelsPerUnit < minGapPixels) || !(step < kStepCeiling)) break;
    const double next = nextNiceGridStep(base, step);
    if (!(next > step)) break;
    step = next;
  }
  return step;
}

double adaptivePolarStep(double incrementDegrees, double maxTicks) {
  double increment = std::isfinite(incrementDegrees) && incrementDegrees > 0.0
                         ? incrementDegrees
                         : kDefaultPolarIncrement;
  increment = std::clamp(increment, kMinPolarIncrement, kMaxPolarStep);
  if (!std::isfinite(maxTicks) || maxTicks < 2.0) maxTicks = kDefaultTickBudget;
  double step = increment;
  for (int i = 0; i < kMaxPolarEnlargements; ++i) {
    // An increment of 1 with a budget of 72 goes 1, 2, 5 and stops there, as 360 / 5 is exactly
    // 72.
    if (!(360.0 / step > maxTicks) || !(step < kMaxPolarStep)) break;
    const double multiple = step / increment;
    const double factor =
        multiple < kBelowTwo ? 2.0
        : multiple < kBelowFive
            ? 5.0
            : 10.0 * std::pow(10.0, std::floor(std::log10(multiple / 5.0 + 1e-12)));
    double candidate = factor * increment;
    // The factor can fall at or below the step already reached, and doubling keeps the search
    // moving. From an increment of 0.1, step 4 is multiple 40, whose factor 10 gives only 1, so
    // the next step is 8.
    if (!(candidate > step) || !std::isfinite(candidate)) candidate = 2.0 * step;
    step = std::min(candidate, kMaxPolarStep);
  }
  return step;
}

}  // namespace kv::render
