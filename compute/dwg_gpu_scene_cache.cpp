/*
 * Converts a view rectangle in world coordinates into the float query that a device mirror culls
 * with, using the grid box, steps and centre that build stored in the cache.
 */
#include "compute/dwg_gpu_scene_cache.h"

#include <algorithm>
#include <cmath>

#include "compute/gpu_scene_records.h"
#include "core/geometry/spatial_grid_keyer.h"

namespace kv::compute {

DwgGpuSceneQuery DwgGpuSceneCache::makeQuery(const Aabb2& viewBox) const {
  DwgGpuSceneQuery query;
  const double spanX = gridBox.maxX - gridBox.minX;
  const double spanY = gridBox.maxY - gridBox.minY;
  // Comparisons with NaN are false, so a box with a NaN edge also returns the zero query.
  const bool ordered = viewBox.maxX >= viewBox.minX && viewBox.maxY >= viewBox.minY;
  if (!ordered || !(spanX > 0.0) || !(spanY > 0.0) || !std::isfinite(spanX) ||
      !std::isfinite(spanY)) {
    return query;
  }
  const double cx = (viewBox.minX + viewBox.maxX) * 0.5 - sceneCentre.x;
  const double cy = (viewBox.minY + viewBox.maxY) * 0.5 - sceneCentre.y;
  // If the centre is not finite, its fields stay zero while the extents are still filled in.
  if (std::isfinite(cx) && std::isfinite(cy)) {
    const std::uint32_t cellX =
        roundToCell(fractionalPart((cx - gridBox.minX) / spanX), kTopologyMaxCellX);
    const std::uint32_t cellY =
        roundToCell(fractionalPart((cy - gridBox.minY) / spanY), kTopologyMaxCellY);
    query.centreTopology = topologyWords(packTopology(cellX, cellY));
    // The residual is measured in double from the cell just chosen, so cell and residual together
    // give the centre up to float rounding.
    query.centreResidualX = static_cast<float>(
        cx - (cellX / static_cast<double>(kTopologyMaxCellX) * spanX + gridBox.minX));
    query.centreResidualY = static_cast<float>(
        cy - (cellY / static_cast<double>(kTopologyMaxCellY) * spanY + gridBox.minY));
  }
  const double halfWidth = std::max(0.0, (viewBox.maxX - viewBox.minX) / 2.0);
  const double halfHeight = std::max(0.0, (viewBox.maxY - viewBox.minY) / 2.0);
  query.halfWidth = static_cast<float>(halfWidth);
  query.halfHeight = static_cast<float>(halfHeight);
  // The largest of three floors wins: steps of 0.001 and half extents of 500 and 300 give
  // max(1e-6, 1e-7, 1e-4) = 1e-4.
  query.tolerance =
      static_cast<float>(std::max({1e-6, 1e-4 * std::max(std::fabs(stepX), std::fabs(stepY)),
                                   2e-7 * std::max(halfWidth, halfHeight)}));
  query.stepX = static_cast<float>(stepX);
  query.stepY = static_cast<float>(stepY);
  return query;
}

}  // namespace kv::compute
