/*
 * Packs a grid cell into 47 bits and splits it into the two device words, masking each coordinate
 * so that an oversized cell wraps round unless the caller clamps it first, and widens boxes by one
 * grid step.
 */
#include "compute/gpu_scene_records.h"

#include <algorithm>

namespace kv::compute {
namespace {

constexpr std::uint64_t kTopologyMask = (std::uint64_t{1} << 47) - 1;

double gridStep(double span, std::uint32_t maxCell) {
  if (span == 0.0) return 0.5;
  return std::max(1e-9, span / maxCell);
}

}  // namespace

std::uint64_t packTopology(std::uint32_t cellX, std::uint32_t cellY) {
  return (std::uint64_t{cellX & kTopologyMaxCellX} |
          (std::uint64_t{cellY & kTopologyMaxCellY} << 24)) &
         kTopologyMask;
}

std::uint32_t topologyCellX(std::uint64_t topology) {
  return static_cast<std::uint32_t>(topology & kTopologyMaxCellX);
}

std::uint32_t topologyCellY(std::uint64_t topology) {
  return static_cast<std::uint32_t>((topology >> 24) & kTopologyMaxCellY);
}

std::array<std::uint32_t, 2> topologyWords(std::uint64_t topology) {
  const std::uint32_t x = topologyCellX(topology);
  const std::uint32_t y = topologyCellY(topology);
  // y straddles the words: for y = 0x1234 the byte 0x34 fills bits 24-31 of the first word and
  // 0x12 goes to the second.
  return {x | ((y & 0xFFu) << 24), y >> 8};
}

std::uint64_t topologyFromWords(std::uint32_t word0, std::uint32_t word1) {
  const std::uint32_t x = word0 & kTopologyMaxCellX;
  // Eight bits of the first word and fifteen of the second make the 23 bits of y; anything higher
  // is dropped.
  const std::uint32_t y = (word0 >> 24) | ((word1 & 0x7FFFu) << 8);
  return packTopology(x, y);
}

Aabb2 expandToGrid(const Aabb2& box) {
  if (!box.isValid()) return box;
  const double e = gridStep(box.maxX - box.minX, kTopologyMaxCellX);
  const double f = gridStep(box.maxY - box.minY, kTopologyMaxCellY);
  return Aabb2{box.minX - e, box.minY - f, box.maxX + e, box.maxY + f};
}

}  // namespace kv::compute
