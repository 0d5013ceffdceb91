// Loose LINE casters of one block turned into a region: the lines are noded at their endpoints
// and T-junctions, dangling chains are pruned, and the bounded faces of the planar arrangement
// become one footprint. Anything that would need guessing refuses the arrangement.
#pragma once

#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "compute/solar/footprint_union.h"

namespace kv {

// One placed LINE: start (x1, y1), end (x2, y2), world coordinates.
struct SolarLineSegment {
  double x1 = 0.0;
  double y1 = 0.0;
  double x2 = 0.0;
  double y2 = 0.0;
};

inline constexpr std::size_t kMinArrangedLines = 3;
inline constexpr std::size_t kMaxArrangedLines = 65535;

// Why the last run refused; the caller uses the lines as open walls instead and shows nothing.
struct LineArrangementStats {
  std::string reason;
};

// The vertices of one arrangement ordered by x; a point takes the lowest-numbered vertex within
// the tolerance, else a new one.
class VertexSnapIndex {
 public:
  explicit VertexSnapIndex(double tolerance) : tolerance_(tolerance) {}

  std::uint32_t findOrAdd(Vec2 point);
  const std::vector<Vec2>& points() const { return points_; }

 private:
  double tolerance_;
  std::vector<Vec2> points_;
  std::multimap<double, std::uint32_t> byX_;
};

// On success appends one footprint (the bounded faces in tracing order, the given height) and
// returns true; on failure appends nothing.
bool arrangeSolarLines(std::span<const SolarLineSegment> lines, double height,
                       std::vector<SolarFootprint>& footprints,
                       LineArrangementStats* stats = nullptr);

}  // namespace kv
