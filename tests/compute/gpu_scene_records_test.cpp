/*
 * Pins down the memory layout of the scene records and the packing of grid cells into them. Record
 * sizes are checked while compiling and field offsets at run time, since a device reads the same
 * bytes by position. The topology tests then check that a cell pair survives the trip through two
 * 32-bit words, and the last test checks how a box is widened before it is divided into cells.
 */
#include "compute/gpu_scene_records.h"

#include <gtest/gtest.h>

#include <type_traits>

namespace kv::compute {
namespace {

// The device's structured buffers take these records byte for byte.
static_assert(sizeof(TopologyPoint) == 16);
static_assert(sizeof(PrototypeMeta) == 96);
static_assert(sizeof(SceneVertex) == 16);
static_assert(sizeof(SceneSeed) == 64);
static_assert(sizeof(SceneMeta) == 48);
static_assert(sizeof(PaintRecord) == 16);
static_assert(sizeof(ClipMeta) == 16);
static_assert(sizeof(ClipRegion) == 16);

// Sizes alone would not notice two fields of equal size changing places, so offsets are checked as
// well.
TEST(GpuSceneRecords, FieldOffsetsMatchTheDeviceLayout) {
  EXPECT_EQ(offsetof(PrototypeMeta, topoReference), 28u);
  EXPECT_EQ(offsetof(PrototypeMeta, centerTopology), 52u);
  EXPECT_EQ(offsetof(PrototypeMeta, linetypeScale), 80u);
  EXPECT_EQ(offsetof(PrototypeMeta, lodMaxLocalError), 92u);
  EXPECT_EQ(offsetof(SceneSeed, originTopology), 16u);
  EXPECT_EQ(offsetof(SceneSeed, prototypeIndex), 48u);
  EXPECT_EQ(offsetof(SceneSeed, groupKey), 56u);
  EXPECT_EQ(offsetof(SceneMeta, mortonCode), 32u);
}

TEST(Topology, WordsCarryTwentyFourBitsOfXAndTwentyThreeOfY) {
  // x fills the low 24 bits. The low eight bits of y, 0xFF, sit above it in the first word, and
  // its other 14 bits make 0x3FFF in the second.
  const std::uint64_t topology = packTopology(0x7FFFFF, 0x3FFFFF);
  const auto words = topologyWords(topology);
  EXPECT_EQ(words[0], 0xFF7FFFFFu);
  EXPECT_EQ(words[1], 0x3FFFu);
  EXPECT_EQ(topologyFromWords(words[0], words[1]), topology);
  const std::uint64_t corner = packTopology(kTopologyMaxCellX, kTopologyMaxCellY);
  // 24 bits of x and 23 of y fill the lowest 47 bits without a gap.
  EXPECT_EQ(corner, (std::uint64_t{1} << 47) - 1);
  EXPECT_EQ(topologyCellX(corner), kTopologyMaxCellX);
  EXPECT_EQ(topologyCellY(corner), kTopologyMaxCellY);
}

TEST(ExpandToGrid, WidensByOneStepPerSide) {
  // The spans equal the highest cell numbers, so one step is exactly 1 on both axes.
  const Aabb2 widened = expandToGrid(Aabb2{0.0, 0.0, 16777215.0, 8388607.0});
  EXPECT_DOUBLE_EQ(widened.minX, -1.0);
  EXPECT_DOUBLE_EQ(widened.maxX, 16777216.0);
  EXPECT_DOUBLE_EQ(widened.minY, -1.0);
  EXPECT_DOUBLE_EQ(widened.maxY, 8388608.0);

  // A point box grows by 0.5, a tiny span by at least 1e-9.
  const Aabb2 point = expandToGrid(Aabb2{3.0, 4.0, 3.0, 4.0 + 1e-12});
  EXPECT_DOUBLE_EQ(point.minX, 2.5);
  EXPECT_DOUBLE_EQ(point.maxX, 3.5);
  // A span of 1e-12 over 8388607 steps would widen by almost nothing, so the minimum of 1e-9
  // applies.
  EXPECT_DOUBLE_EQ(point.minY, 4.0 - 1e-9);

  // A box whose bounds are out of order comes back unchanged, so a caller can still recognise it
  // as invalid.
  const Aabb2 unordered{5.0, 5.0, 1.0, 1.0};
  const Aabb2 same = expandToGrid(unordered);
  EXPECT_EQ(same.minX, 5.0);
  EXPECT_EQ(same.maxX, 1.0);
}

}  // namespace
}  // namespace kv::compute
