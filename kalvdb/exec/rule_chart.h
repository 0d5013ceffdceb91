// An affine model of a whole signed column whose chunks share one period: the value at
// position j of chunk k is base[j] + k * step[j], except at listed rows.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "kalvdb/exec/self_check.h"
#include "kalvdb/query_options.h"

namespace kalvdb::v2 {

struct RuleManifoldI64;

struct RuleChartI64 {
  bool valid = false;
  std::uint64_t chunkCount = 0;
  std::uint64_t rowCount = 0;
  std::uint64_t period = 0;
  std::vector<std::int64_t> base;
  std::vector<std::int64_t> step;
  std::vector<std::pair<std::int64_t, std::uint64_t>> exceptionsByValue;  // (value, row)
  std::vector<std::pair<std::int64_t, std::uint64_t>> exceptionsByRow;    // sorted by row
  SelfCheckRecord check;

  bool selfCheck() const;

  // Both answer false when the chart declines (out must then be ignored); true with every
  // model row satisfying the predicate, ascending, each once.
  bool equalRows(std::int64_t value, std::vector<std::uint64_t>& out) const;
  bool rangeRows(Compare compare, std::int64_t value, std::vector<std::uint64_t>& out) const;

 private:
  bool usable() const;
  void appendPositionRows(std::uint64_t chunk, std::uint64_t position,
                          std::vector<std::uint64_t>& out) const;
};

// Combines the manifolds of all chunks, in chunk order, of a state with rowCount rows; the
// chart's valid flag is clear when no chart can be built.
RuleChartI64 buildRuleChart(const std::vector<std::shared_ptr<const RuleManifoldI64>>& manifolds,
                            std::uint64_t rowCount);

}  // namespace kalvdb::v2
