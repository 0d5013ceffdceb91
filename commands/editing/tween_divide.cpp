// Curves between two chains and points along one chain.
#include "commands/editing/tween_divide.h"

#include <algorithm>

#include "commands/editing/curve_sampling.h"
#include "commands/editing/new_records.h"
#include "document/document.h"

namespace kv {

std::vector<std::uint64_t> makeTweenCurves(Document& document, std::uint64_t firstId,
                                           std::uint64_t secondId, int count) {
  if (count < 1 || count > kMaxCurveEditEntities) return {};
  const std::vector<Vec2> first = curvePoints(document, firstId);
  const std::vector<Vec2> second = curvePoints(document, secondId);
  if (first.size() < 2 || second.size() < 2) return {};
  // The larger chain sets the sample count within 8 to 256: chains of 2 and 5 points still give 8
  // samples, and one of 1000 points gives 256.
  const std::size_t samples =
      std::clamp<std::size_t>(std::max(first.size(), second.size()), 8, 256);
  const EntityStyle style = document.store.entityStyleOrDefault(firstId);
  NewRecords added(document.store);
  added.reserve(static_cast<std::size_t>(count));
  added.addAll([&](NewRecords& records) {
    std::vector<Vec2> curve(samples);
    for (int e = 1; e <= count; ++e) {
      // Dividing by count + 1 keeps the new curves off both sources: a count of 3 gives weights
      // 0.25, 0.5 and 0.75.
      const double g = static_cast<double>(e) / (static_cast<double>(count) + 1.0);
      for (std::size_t i = 0; i < samples; ++i) {
        const double f = static_cast<double>(i) / static_cast<double>(samples - 1);
        // Points are paired by fraction from each chain's own start, so two chains that run in
        // opposite directions give curves blended from opposite ends.
        curve[i] = pointAtFraction(first, f) * (1.0 - g) + pointAtFraction(second, f) * g;
      }
      records.path(curve, false, EntityKind::kCurve, style);
    }
  });
  return added.ids();
}

std::vector<std::uint64_t> divideCurve(Document& document, std::uint64_t id, int count) {
  // The test for count < 2 comes first, so count - 1 can't overflow for the smallest int.
  if (count < 2 || count - 1 > kMaxCurveEditEntities) return {};
  const std::vector<Vec2> chain = curvePoints(document, id);
  if (chain.size() < 2) return {};
  const EntityStyle style = document.store.entityStyleOrDefault(id);
  NewRecords added(document.store);
  added.reserve(static_cast<std::size_t>(count - 1));
  added.addAll([&](NewRecords& records) {
    // Starting at 1 and stopping before count leaves out both ends: a count of 4 gives fractions
    // 0.25, 0.5 and 0.75.
    for (int e = 1; e < count; ++e)
      records.point(pointAtFraction(chain, static_cast<double>(e) / count), style);
  });
  return added.ids();
}

}  // namespace kv
