// The diffusion grid of a leak screen: cells of one size over the walls' box and its margin,
// links that walls block, and the explicit diffusion of the released mass.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "compute/leak/pathway_screening.h"
#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv::vqm_leak {

// Whether two closed segments meet; touching ends and collinear overlap count.
bool segmentsIntersect(Vec2 p1, Vec2 p2, Vec2 q1, Vec2 q2);

class LeakGrid {
 public:
  // nx by ny cells of side h with the lower-left corner at origin; nothing is blocked.
  LeakGrid(std::uint32_t nx, std::uint32_t ny, double h, Vec2 origin);

  // Blocks every link between neighbouring cell centres that the wall meets; only cells within
  // two of the wall's box are tested.
  void blockLinks(const WallSegment& wall);
  // Puts the released mass into the cell that holds the point, clamped into the grid.
  void release(Vec2 point);
  // Iterations of explicit diffusion; every flux of one iteration uses the masses at its start.
  void diffuse(std::uint64_t iterations);
  // Cells and exits of the final masses, the exterior share and the conservation error, read
  // against the walls' box.
  void readOut(const Aabb2& wallBox, PathwayResult& result) const;

  double mass(std::uint32_t i, std::uint32_t j) const { return mass_[index(i, j)]; }
  // Whether the link to the right or upper neighbour exists and no wall blocks it.
  bool rightOpen(std::uint32_t i, std::uint32_t j) const { return rightLink_[index(i, j)] != 0.0; }
  bool upOpen(std::uint32_t i, std::uint32_t j) const { return upLink_[index(i, j)] != 0.0; }

 private:
  std::size_t index(std::uint32_t i, std::uint32_t j) const {
    return static_cast<std::size_t>(j) * nx_ + i;
  }
  Vec2 centre(std::uint32_t i, std::uint32_t j) const;

  std::uint32_t nx_;
  std::uint32_t ny_;
  double h_;
  Vec2 origin_;
  // Masses with nx zero cells behind, so the last row's up links read a zero neighbour.
  std::vector<double> mass_;
  // Link coefficients: kLinkCoefficient when open, 0 when blocked or past the grid's edge.
  std::vector<double> rightLink_;
  std::vector<double> upLink_;
  // Fluxes of one iteration with nx zero entries ahead, so the first row reads zero inflow
  // from below and the first cell from its left.
  std::vector<double> rightFlux_;
  std::vector<double> upFlux_;
};

}  // namespace kv::vqm_leak
