// A preliminary screen of where water released inside a wall envelope could escape: the walls'
// closed contours, the source checked against them, and explicit diffusion of a fixed mass on a
// coarse grid whose links the walls block. No pressure, elevation or waterproofing is modelled.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "compute/leak/wall_collection.h"
#include "core/geometry/vec2.h"

namespace kv::vqm_leak {

inline constexpr double kReleasedMass = 100.0;
// Share of the mass difference that crosses one open link per iteration.
inline constexpr double kLinkCoefficient = 0.22;
// Cells added around the walls' box: 6 below and left, 14 in total per axis.
inline constexpr std::uint32_t kGridMarginBelow = 6;
inline constexpr std::uint32_t kGridMarginTotal = 14;
// The walls' box may span at most this many cells, so the grid stays within 192 per axis.
inline constexpr double kMaxExtentCells = 178.0;
inline constexpr std::uint32_t kMaxGridCells = 192;
inline constexpr std::uint32_t kMinGridCells = 3;
// Coordinates beyond this are not drawing positions.
inline constexpr double kMaxWallCoordinate = 1e12;
// Coordinates over the weld tolerance beyond this no longer round to a 64-bit weld key.
inline constexpr double kMaxCoordinateToleranceRatio = 1e17;
// Welding tolerance as a share of the cell size.
inline constexpr double kWeldToleranceFactor = 1e-5;
inline constexpr double kCellMassThreshold = 1e-5;
inline constexpr double kExitMassThreshold = 1e-4;
inline constexpr std::size_t kMaxPathwayCells = 160;
inline constexpr std::size_t kMaxPathwayExits = 12;
// Exits closer than this many cells to a stronger one are the same opening.
inline constexpr double kExitSpacingCells = 3.0;
inline constexpr double kConservationTolerance = 1e-7;
inline constexpr std::uint32_t kMaxPathwayIterations = 2000;
inline constexpr std::size_t kMinPathwayWalls = 3;
inline constexpr std::size_t kMaxPathwayWalls = 100000;

struct PathwayCell {
  double x = 0.0;  // cell centre
  double y = 0.0;
  double value = 0.0;     // mass in the cell
  bool exterior = false;  // the centre lies outside the walls' box
};

struct PathwayResult {
  bool ok = false;  // the simulation ran and mass was conserved
  std::string message;
  std::vector<PathwayCell> cells;  // most mass first, at most 160
  std::vector<Vec2> exits;         // most mass first, at most 12
  std::uint64_t closedBoundaries = 0;
  std::uint64_t openEdges = 0;  // welded edges in no closed contour
  double exteriorFraction = 0.0;
  double conservationError = 0.0;
  double cellSize = 0.0;
};

// Never throws for bad input: every refusal is a result with ok false and its message. Equal
// masses keep row-major cell order, so a run is repeatable cell for cell.
PathwayResult simulatePathways(std::span<const WallSegment> walls, Vec2 source, double cellSize,
                               std::uint64_t iterations);

}  // namespace kv::vqm_leak
