// The NUMA shard plan and the level-3 cache fact of the decode.
#include "dxf/decode_machine_facts.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "dxf/internal/numa_plan.h"

namespace kv {
namespace {

using Shards = std::vector<std::pair<std::uint64_t, std::uint64_t>>;

// Each shard becomes a pair of first row and end row, end excluded, in plan order, so one
// EXPECT_EQ checks count, order and bounds together.
Shards shardsOf(const NumaDecodePlan& plan) {
  Shards out;
  for (const NumaShard& s : plan.shards)
    out.emplace_back(s.first, s.end);
  return out;
}

TEST(PlanNumaShards, SplitsOnlyLargeOrForcedPlansOverSeveralNodes) {
  struct Case {
    const char* name;
    std::uint64_t rows;
    std::uint32_t nodes;
    const char* mode;
    bool enabled;
    Shards shards;
  };
  // Forcing lifts the 50000-row threshold of AUTO but not the need for a second node. The row
  // count also limits the shards: with two nodes, 4096 rows stay on one shard and 5000 split into
  // two of 2500, while 20000 rows on sixteen nodes make five of 4000. An enabled plan can
  // therefore hold a single shard, and no rows give one empty shard rather than none.
  const Case cases[] = {
      {"one node, forced", 100000, 1, "ON", false, {{0, 100000}}},
      {"auto below the threshold", 49999, 2, "AUTO", false, {{0, 49999}}},
      {"auto at the threshold", 50000, 2, "AUTO", true, {{0, 25000}, {25000, 50000}}},
      {"forced small", 5000, 2, "ON", true, {{0, 2500}, {2500, 5000}}},
      {"forced by 1", 5000, 2, "1", true, {{0, 2500}, {2500, 5000}}},
      {"forced one shard's worth", 4096, 2, "ON", true, {{0, 4096}}},
      {"sixteen nodes",
       20000,
       16,
       "ON",
       true,
       {{0, 4000}, {4000, 8000}, {8000, 12000}, {12000, 16000}, {16000, 20000}}},
      {"off", 100000, 2, "OFF", false, {{0, 100000}}},
      {"zero", 100000, 2, "0", false, {{0, 100000}}},
      {"unknown mode is auto", 100000, 2, "SOMETIMES", true, {{0, 50000}, {50000, 100000}}},
      {"forced with no rows", 0, 2, "ON", true, {{0, 0}}},
      {"huge row count does not overflow",
       ~0ull,
       2,
       "AUTO",
       true,
       {{0, ~0ull / 2}, {~0ull / 2, ~0ull}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const NumaDecodePlan plan = dxf_internal::planNumaShards(c.rows, c.nodes, c.mode);
    EXPECT_EQ(plan.enabled, c.enabled);
    EXPECT_EQ(plan.nodes, c.nodes);
    EXPECT_EQ(shardsOf(plan), c.shards);
  }
}

TEST(PlanNumaDecode, ReadsTheModeInAnyCaseOnEveryCall) {
  // The machine's node count decides the rest; on one node nothing is ever enabled.
  const std::pair<const char*, const char*> modes[] = {
      {"on", "ON"}, {"Off", "OFF"}, {"0", "0"}, {"auto", "AUTO"}};
  for (const auto& [mode, upper] : modes) {
    SCOPED_TRACE(mode);
    // The last argument makes setenv overwrite; with 0 the value left by the previous pass would
    // stay in force.
    ASSERT_EQ(setenv("KALVENOR_NUMA", mode, 1), 0);
    const NumaDecodePlan plan = planNumaDecode(5000);
    // The node count is taken from the plan under test, so the comparison holds whatever machine
    // runs it.
    const NumaDecodePlan expected = dxf_internal::planNumaShards(5000, plan.nodes, upper);
    EXPECT_EQ(plan.enabled, expected.enabled);
    EXPECT_EQ(shardsOf(plan), shardsOf(expected));
    if (plan.nodes == 1) {
      EXPECT_FALSE(plan.enabled);
    }
  }
  // Removing the variable also clears the "auto" left by the last pass, so the next call meets a
  // truly absent mode.
  ASSERT_EQ(unsetenv("KALVENOR_NUMA"), 0);
  const NumaDecodePlan unset = planNumaDecode(5000);
  EXPECT_FALSE(unset.enabled);  // AUTO leaves 5000 runs on one shard
  EXPECT_EQ(shardsOf(unset), (Shards{{0, 5000}}));
}

}  // namespace
}  // namespace kv
