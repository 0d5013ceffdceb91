// Point lists of the packed entity records, in the form that takes the fewest bytes.
#include "document_io/kvbin/packed_points.h"

#include <cmath>
#include <optional>

#include "document_io/kvbin/packed_values.h"

namespace kv {

namespace {

// The values are stored in the low two bits of a list's head, so they are part of the format. All
// four values of two bits are taken; a fifth form would need another head.
enum Form : std::uint8_t { kDeltaForm = 0, kSteppedForm = 1, kGridForm = 2, kGridSteppedForm = 3 };

constexpr double Vec2::*kAxes[] = {&Vec2::x, &Vec2::y};
// The grid factor is k * 2^30; |k| <= 4 and steps of fewer than 2^30 between two points keep
// the product within 62 bits.
constexpr int kGridFactorShift = 30;
constexpr std::int64_t kMaxGridFactor = std::int64_t{1} << 32;
constexpr std::int64_t kMaxGridStep = std::int64_t{1} << 30;
// The most points writePackedPlaces takes: a dimension's three.
constexpr std::size_t kMaxPackedPlaces = 3;

// Zero or a normal number: a value that a reader flushing subnormal numbers to zero takes and
// gives as the writer did.
bool isSteady(double value) {
  const int kind = std::fpclassify(value);
  return kind == FP_ZERO || kind == FP_NORMAL;
}

// Wrapping, so that no list read from a file can overflow; for a list the writer chose this
// form for, nothing wraps.
std::int64_t gridPrediction(std::int64_t factor, std::int64_t third, std::int64_t second,
                            std::int64_t last) {
  // With k = 3 the factor is 3 * 2^30. For the steps 0, 10, 20 the product is 30 * 2^30, scaled
  // back to 30, and the prediction is 0 + 30 = 30, the next point of an evenly spaced row.
  const std::uint64_t product =
      static_cast<std::uint64_t>(factor) *
      (static_cast<std::uint64_t>(last) - static_cast<std::uint64_t>(second));
  // Adding half a unit before the shift rounds to the nearest step, halves upwards: 1.5 becomes 2
  // and -1.5 becomes -1. Writer and reader share this function, as a prediction off by one step
  // would shift the point read.
  const std::int64_t scaled =
      static_cast<std::int64_t>(product + (std::uint64_t{1} << (kGridFactorShift - 1))) >>
      kGridFactorShift;
  return static_cast<std::int64_t>(static_cast<std::uint64_t>(third) +
                                   static_cast<std::uint64_t>(scaled));
}

// The factor that predicts the list best over both coordinates (least squares).
std::optional<double> stepFactor(std::span<const Vec2> points) {
  if (points.size() < kPackedSteppedMinPoints) return std::nullopt;
  double across = 0.0;
  double along = 0.0;
  for (std::size_t i = 3; i < points.size(); ++i) {
    for (double Vec2::*axis : kAxes) {
      // The model is p[i] - p[i-3] = k * (p[i-1] - p[i-2]), and k is the sum of span * step over
      // the sum of step * step. Points 0, 10, 20, 30 on one axis give 30 * 10 / (10 * 10) = 3.
      const double step = points[i - 1].*axis - points[i - 2].*axis;
      const double span = points[i].*axis - points[i - 3].*axis;
      across += span * step;
      along += step * step;
    }
  }
  // The negated test also turns away NaN, besides the zero that comes from points whose middle
  // steps are all zero.
  if (!(along > 0.0)) return std::nullopt;
  const double k = across / along;
  if (!isSteady(k)) return std::nullopt;
  return k;
}

// Counts what the delta branch of PackedPointsWriter::write puts out after the head. Each size
// function here has to follow its branch there, or the choice of form no longer finds the
// smallest.
std::size_t deltaBytes(std::span<const Vec2> points) {
  std::size_t bytes = points.size();  // a control byte a point
  Vec2 previous{0.0, 0.0};
  for (const Vec2& point : points) {
    bytes += packedRealBytes(point.x, previous.x) + packedRealBytes(point.y, previous.y);
    previous = point;
  }
  return bytes;
}

// Nothing when a coordinate or a step of the prediction is not steady.
std::optional<std::size_t> steppedBytes(std::span<const Vec2> points, double k) {
  // The factor is one more coded real in front of the points: 2n + 1 codes at two to a control
  // byte take n + 1 bytes.
  std::size_t bytes = points.size() + 1 + packedRealBytes(k, 0.0);
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (double Vec2::*axis : kAxes) {
      const double value = points[i].*axis;
      if (!isSteady(value)) return std::nullopt;
      if (i < 3) {
        bytes += packedRealBytes(value, i == 0 ? 0.0 : points[i - 1].*axis);
        continue;
      }
      const double last = points[i - 1].*axis;
      const double second = points[i - 2].*axis;
      const double prediction = packedStepPrediction(k, points[i - 3].*axis, second, last);
      // The difference is tested as well as the result, because a reader that flushes a subnormal
      // difference to zero would arrive at another prediction.
      if (!isSteady(last - second) || !isSteady(prediction)) return std::nullopt;
      bytes += packedPredictedBytes(value, prediction);
    }
  }
  return bytes;
}

// The steps lie as x, y, x, y, so the same axis of the previous point is two places back.
std::size_t gridBytes(std::span<const std::int64_t> steps) {
  std::size_t bytes = steps.size() / 2;
  for (std::size_t i = 0; i < steps.size(); ++i)
    bytes += packedStepsBytes(steps[i], i < 2 ? 0 : steps[i - 2]);
  return bytes;
}

std::optional<std::int64_t> gridFactor(double k) {
  // Scales k to a whole number of 2^-30 units: 3 becomes 3221225472. The test below is negated so
  // that NaN fails it along with |k| above 4.
  const double scaled = std::round(std::ldexp(k, kGridFactorShift));
  if (!(std::fabs(scaled) <= static_cast<double>(kMaxGridFactor))) return std::nullopt;
  return static_cast<std::int64_t>(scaled);
}

// Nothing when two points lie too far apart for the prediction's product.
std::optional<std::size_t> gridSteppedBytes(std::span<const std::int64_t> steps,
                                            std::int64_t factor) {
  std::size_t bytes = steps.size() / 2 + 1 + packedStepsBytes(factor, 0);
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // Six steps are three points of two axes, the history a prediction needs.
    if (i < 6) {
      bytes += packedStepsBytes(steps[i], i < 2 ? 0 : steps[i - 2]);
      continue;
    }
    const std::int64_t last = steps[i - 2];
    const std::int64_t second = steps[i - 4];
    if (last - second >= kMaxGridStep || second - last >= kMaxGridStep) return std::nullopt;
    bytes += packedStepsBytes(steps[i], gridPrediction(factor, steps[i - 6], second, last));
  }
  return bytes;
}

}  // namespace

// Writer and reader must get the same double to the last bit. The fused operation rounds once; a
// separate product and sum could round differently and change the coordinates read back.
double packedStepPrediction(double k, double third, double second, double last) {
  return std::fma(k, last - second, third);
}

void PackedPointsWriter::write(PackedWriter& out, std::span<const Vec2> points) {
  bool onGrid = true;
  steps_.clear();
  for (const Vec2& point : points) {
    for (double Vec2::*axis : kAxes) {
      // One coordinate off the grid rules out both grid forms. The loops stop there, and the
      // partly filled steps_ is not used after that.
      const std::optional<std::int64_t> steps = kvbinGridSteps(point.*axis);
      onGrid = onGrid && steps.has_value();
      if (!onGrid) break;
      steps_.push_back(*steps);
    }
    if (!onGrid) break;
  }
  const std::optional<double> k = stepFactor(points);
  std::optional<std::int64_t> factor;
  // The delta form takes any coordinates, so it is the starting choice. A candidate must be
  // strictly smaller to replace it; on a tie the form considered earlier stays.
  Form form = kDeltaForm;
  std::size_t best = deltaBytes(points);
  const auto consider = [&](Form candidate, std::optional<std::size_t> bytes) {
    if (bytes && *bytes < best) {
      form = candidate;
      best = *bytes;
    }
  };
  // On the grid, the steps predict better than the doubles: the grid's rounding is coarser than
  // theirs.
  if (k && !onGrid) consider(kSteppedForm, steppedBytes(points, *k));
  if (onGrid) {
    consider(kGridForm, gridBytes(steps_));
    if (k) factor = gridFactor(*k);
    if (factor) consider(kGridSteppedForm, gridSteppedBytes(steps_, *factor));
  }

  // Count and form share one number: 5 points in form 2 give 4 * 5 + 2 = 22, and the reader gets
  // 22 >> 2 = 5 and 22 & 3 = 2.
  out.count(4 * std::uint64_t{points.size()} + form);
  out.endReals();
  switch (form) {
    case kDeltaForm:
    case kSteppedForm: {
      if (form == kSteppedForm) out.real(*k);
      Vec2 previous{0.0, 0.0};
      for (std::size_t i = 0; i < points.size(); ++i) {
        for (double Vec2::*axis : kAxes) {
          if (form == kDeltaForm || i < 3) {
            out.real(points[i].*axis, previous.*axis);
          } else {
            out.predicted(
                points[i].*axis,
                packedStepPrediction(*k, points[i - 3].*axis, points[i - 2].*axis, previous.*axis));
          }
        }
        previous = points[i];
      }
      break;
    }
    case kGridForm:
    case kGridSteppedForm:
      if (form == kGridSteppedForm) out.steps(*factor);
      for (std::size_t i = 0; i < steps_.size(); ++i) {
        if (form == kGridForm || i < 6) {
          out.steps(steps_[i], i < 2 ? 0 : steps_[i - 2]);
        } else {
          out.steps(steps_[i],
                    gridPrediction(*factor, steps_[i - 6], steps_[i - 4], steps_[i - 2]));
        }
      }
      break;
  }
}

// Writes no count and no form: the entity's kind fixes the number of points, and the caller must
// store the returned choice in the record's flags. Both totals leave out the control codes, which
// cost the same either way.
bool writePackedPlaces(PackedWriter& out, std::span<const Vec2> points) {
  std::int64_t steps[2 * kMaxPackedPlaces];
  std::size_t realBytes = 0;
  std::size_t gridBytes = 0;
  // More points than the array holds fall back to plain reals. As onGrid is then false from the
  // start, the steps array is not touched.
  bool onGrid = points.size() <= kMaxPackedPlaces;
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t axis = 0; axis < 2; ++axis) {
      const double value = points[i].*kAxes[axis];
      realBytes += packedRealBytes(value, i == 0 ? 0.0 : points[i - 1].*kAxes[axis]);
      if (!onGrid) continue;
      const std::optional<std::int64_t> at = kvbinGridSteps(value);
      onGrid = at.has_value();
      if (!onGrid) continue;
      steps[2 * i + axis] = *at;
      gridBytes += packedStepsBytes(*at, i == 0 ? 0 : steps[2 * (i - 1) + axis]);
    }
  }
  onGrid = onGrid && gridBytes < realBytes;
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t axis = 0; axis < 2; ++axis) {
      if (onGrid) {
        out.steps(steps[2 * i + axis], i == 0 ? 0 : steps[2 * (i - 1) + axis]);
      } else {
        out.real(points[i].*kAxes[axis], i == 0 ? 0.0 : points[i - 1].*kAxes[axis]);
      }
    }
  }
  return onGrid;
}

// The span must have the length that was written. Grid steps are accumulated as integers, so each
// prediction starts from the exact step and not from a converted double.
void readPackedPlaces(PackedReader& in, bool onGrid, std::span<Vec2> points) {
  std::int64_t previous[2] = {0, 0};
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t axis = 0; axis < 2; ++axis) {
      double& value = points[i].*kAxes[axis];
      if (onGrid) {
        previous[axis] = in.steps(previous[axis]);
        value = kvbinGridValue(previous[axis]);
      } else {
        value = in.real(i == 0 ? 0.0 : points[i - 1].*kAxes[axis]);
      }
    }
  }
}

PackedPointsHead readPackedPointsHead(PackedReader& in) {
  const std::uint64_t value = in.count();
  return {value >> 2, static_cast<std::uint8_t>(value & 3)};
}

void readPackedPoints(PackedReader& in, const PackedPointsHead& head, std::vector<Vec2>& points) {
  // The count comes from the file and is put to require before resize allocates for it. A point
  // takes at least its control byte in every form, so the count is a lower bound for the bytes
  // that follow.
  in.require(head.count);
  in.endReals();
  points.resize(static_cast<std::size_t>(head.count));
  const auto form = static_cast<Form>(head.form);
  if (form == kDeltaForm || form == kSteppedForm) {
    const double k = form == kSteppedForm ? in.real() : 0.0;
    Vec2 previous{0.0, 0.0};
    for (std::size_t i = 0; i < points.size(); ++i) {
      for (double Vec2::*axis : kAxes) {
        // Decoding has to run in order, as the predictor uses coordinates already restored: the
        // previous point for the first three, the last three points after that.
        points[i].*axis = form == kDeltaForm || i < 3
                              ? in.real(previous.*axis)
                              : in.predicted(packedStepPrediction(
                                    k, points[i - 3].*axis, points[i - 2].*axis, previous.*axis));
      }
      previous = points[i];
    }
    return;
  }
  const std::int64_t factor = form == kGridSteppedForm ? in.steps() : 0;
  // The last three points' steps, x and y, oldest first.
  std::int64_t steps[6] = {};
  for (std::size_t i = 0; i < points.size(); ++i) {
    for (std::size_t axis = 0; axis < 2; ++axis) {
      const std::int64_t value =
          form == kGridForm || i < 3
              ? in.steps(steps[4 + axis])
              : in.steps(gridPrediction(factor, steps[axis], steps[2 + axis], steps[4 + axis]));
      // The history moves up oldest first, before the new value overwrites the last place. With x
      // steps 10, 20, 30 held at 0, 2 and 4, reading 40 leaves 20, 30, 40.
      steps[axis] = steps[2 + axis];
      steps[2 + axis] = steps[4 + axis];
      steps[4 + axis] = value;
      points[i].*kAxes[axis] = kvbinGridValue(value);
    }
  }
}

}  // namespace kv
