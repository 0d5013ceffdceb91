// The leak screen's grid: wall rasterisation onto links, diffusion and the read-out of cells
// and exits.
#include "compute/leak/internal/leak_grid.h"

#include <algorithm>
#include <cmath>

namespace kv::vqm_leak {
namespace {

double crossOf(Vec2 origin, Vec2 a, Vec2 b) {
  return (a.x - origin.x) * (b.y - origin.y) - (a.y - origin.y) * (b.x - origin.x);
}

int signOf(double value) {
  return (value > 0.0) - (value < 0.0);
}

// With p, a and b collinear: whether p lies within the box of a and b.
bool withinSpan(Vec2 a, Vec2 b, Vec2 p) {
  return std::min(a.x, b.x) <= p.x && p.x <= std::max(a.x, b.x) && std::min(a.y, b.y) <= p.y &&
         p.y <= std::max(a.y, b.y);
}

// The cell index range that a coordinate range within two cells covers, clamped into the grid.
void cellRange(double low, double high, double origin, double h, std::uint32_t count,
               std::uint32_t& first, std::uint32_t& last) {
  const double from = std::floor((low - origin) / h) - 2.0;
  const double to = std::ceil((high - origin) / h) + 2.0;
  const double top = static_cast<double>(count - 1);
  first = static_cast<std::uint32_t>(std::clamp(from, 0.0, top));
  last = static_cast<std::uint32_t>(std::clamp(to, 0.0, top));
}

struct ExitCandidate {
  Vec2 centre;
  double mass = 0.0;
};

}  // namespace

bool segmentsIntersect(Vec2 p1, Vec2 p2, Vec2 q1, Vec2 q2) {
  const int d1 = signOf(crossOf(q1, q2, p1));
  const int d2 = signOf(crossOf(q1, q2, p2));
  const int d3 = signOf(crossOf(p1, p2, q1));
  const int d4 = signOf(crossOf(p1, p2, q2));
  if (d1 * d2 < 0 && d3 * d4 < 0) return true;
  return (d1 == 0 && withinSpan(q1, q2, p1)) || (d2 == 0 && withinSpan(q1, q2, p2)) ||
         (d3 == 0 && withinSpan(p1, p2, q1)) || (d4 == 0 && withinSpan(p1, p2, q2));
}

LeakGrid::LeakGrid(std::uint32_t nx, std::uint32_t ny, double h, Vec2 origin)
    : nx_(nx),
      ny_(ny),
      h_(h),
      origin_(origin),
      mass_(std::size_t{nx} * ny + nx, 0.0),
      rightLink_(std::size_t{nx} * ny, kLinkCoefficient),
      upLink_(std::size_t{nx} * ny, kLinkCoefficient),
      rightFlux_(std::size_t{nx} * ny + nx, 0.0),
      upFlux_(std::size_t{nx} * ny + nx, 0.0) {
  for (std::uint32_t j = 0; j < ny_; ++j)
    rightLink_[index(nx_ - 1, j)] = 0.0;
  for (std::uint32_t i = 0; i < nx_; ++i)
    upLink_[index(i, ny_ - 1)] = 0.0;
}

Vec2 LeakGrid::centre(std::uint32_t i, std::uint32_t j) const {
  return {origin_.x + (i + 0.5) * h_, origin_.y + (j + 0.5) * h_};
}

void LeakGrid::blockLinks(const WallSegment& wall) {
  const Vec2 a{wall.x1, wall.y1};
  const Vec2 b{wall.x2, wall.y2};
  std::uint32_t i0 = 0, i1 = 0, j0 = 0, j1 = 0;
  cellRange(std::min(a.x, b.x), std::max(a.x, b.x), origin_.x, h_, nx_, i0, i1);
  cellRange(std::min(a.y, b.y), std::max(a.y, b.y), origin_.y, h_, ny_, j0, j1);
  for (std::uint32_t j = j0; j <= j1; ++j) {
    for (std::uint32_t i = i0; i <= i1; ++i) {
      const Vec2 here = centre(i, j);
      if (i + 1 < nx_ && segmentsIntersect(here, centre(i + 1, j), a, b))
        rightLink_[index(i, j)] = 0.0;
      if (j + 1 < ny_ && segmentsIntersect(here, centre(i, j + 1), a, b))
        upLink_[index(i, j)] = 0.0;
    }
  }
}

void LeakGrid::release(Vec2 point) {
  const double column = std::floor((point.x - origin_.x) / h_);
  const double row = std::floor((point.y - origin_.y) / h_);
  const auto i = static_cast<std::uint32_t>(std::clamp(column, 0.0, nx_ - 1.0));
  const auto j = static_cast<std::uint32_t>(std::clamp(row, 0.0, ny_ - 1.0));
  mass_[index(i, j)] = kReleasedMass;
}

// Each cell's change gathers, in row-major order of the links, the inflow from below, the
// inflow from the left, then its own outflows right and up. A blocked link or one past the
// edge has coefficient 0 and carries a zero flux, which leaves the sums unchanged.
void LeakGrid::diffuse(std::uint64_t iterations) {
  const std::size_t cells = std::size_t{nx_} * ny_;
  if (cells == 0) return;
  const std::size_t pad = nx_;
  double* mass = mass_.data();
  // Each flux list starts with a row of zero fluxes, so the first row and column take zero
  // inflow. The inflows are read through pointers that start at that row: an unsigned index
  // below a cell (k - 1, k - pad) would wrap for the first cells.
  double* right = rightFlux_.data() + pad;
  double* up = upFlux_.data() + pad;
  const double* fromLeft = rightFlux_.data() + (pad - 1);  // fromLeft[k] is right[k - 1]
  const double* fromBelow = upFlux_.data();                // fromBelow[k] is up[k - pad]
  const double* rightLink = rightLink_.data();
  const double* upLink = upLink_.data();
  for (std::uint64_t n = 0; n < iterations; ++n) {
    for (std::size_t k = 0; k < cells; ++k) {
      right[k] = rightLink[k] * (mass[k] - mass[k + 1]);
      up[k] = upLink[k] * (mass[k] - mass[k + pad]);
    }
    for (std::size_t k = 0; k < cells; ++k) {
      mass[k] += ((fromBelow[k] + fromLeft[k]) - right[k]) - up[k];
    }
  }
}

void LeakGrid::readOut(const Aabb2& box, PathwayResult& result) const {
  const auto inside = [&](Vec2 p) {
    return p.x >= box.minX && p.x <= box.maxX && p.y >= box.minY && p.y <= box.maxY;
  };
  double total = 0.0;
  double exterior = 0.0;
  std::vector<PathwayCell> cells;
  std::vector<ExitCandidate> candidates;
  for (std::uint32_t j = 0; j < ny_; ++j) {
    for (std::uint32_t i = 0; i < nx_; ++i) {
      const std::size_t k = index(i, j);
      const double value = mass_[k];
      const Vec2 c = centre(i, j);
      const bool outside = !inside(c);
      total += value;
      if (outside) exterior += value;
      if (value > kCellMassThreshold) cells.push_back({c.x, c.y, value, outside});
      if (!outside || value <= kExitMassThreshold) continue;
      // An exit is an exterior cell with an open link to a cell inside the box.
      const bool leftOpen = i > 0 && rightLink_[k - 1] != 0.0 && inside(centre(i - 1, j));
      const bool rightOpen = i + 1 < nx_ && rightLink_[k] != 0.0 && inside(centre(i + 1, j));
      const bool downOpen = j > 0 && upLink_[k - nx_] != 0.0 && inside(centre(i, j - 1));
      const bool upOpen = j + 1 < ny_ && upLink_[k] != 0.0 && inside(centre(i, j + 1));
      if (leftOpen || rightOpen || downOpen || upOpen) candidates.push_back({c, value});
    }
  }

  // Stable sorts: equal masses keep row-major order, so every run lists the same cells.
  std::stable_sort(cells.begin(), cells.end(),
                   [](const PathwayCell& a, const PathwayCell& b) { return a.value > b.value; });
  if (cells.size() > kMaxPathwayCells) cells.resize(kMaxPathwayCells);
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const ExitCandidate& a, const ExitCandidate& b) { return a.mass > b.mass; });
  const double spacing = kExitSpacingCells * h_;
  std::vector<Vec2> exits;
  for (const ExitCandidate& candidate : candidates) {
    if (exits.size() == kMaxPathwayExits) break;
    const bool nearTaken = std::any_of(exits.begin(), exits.end(), [&](Vec2 taken) {
      return std::hypot(candidate.centre.x - taken.x, candidate.centre.y - taken.y) < spacing;
    });
    if (!nearTaken) exits.push_back(candidate.centre);
  }

  result.cells = std::move(cells);
  result.exits = std::move(exits);
  result.exteriorFraction = exterior / kReleasedMass;
  result.conservationError = std::fabs(total - kReleasedMass) / kReleasedMass;
}

}  // namespace kv::vqm_leak
