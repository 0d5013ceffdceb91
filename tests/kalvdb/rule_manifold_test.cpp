// Rule manifolds of single chunks and the rule chart of a whole signed column.
#include "kalvdb/exec/rule_manifold.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <numeric>
#include <vector>

#include "kalvdb/exec/rule_chart.h"

namespace kalvdb::v2 {
namespace {

constexpr std::uint64_t kManifoldChunk = 4096;

// Position i gets pattern[i % size], so the last repetition may be cut short: 4096 values of {1,
// 2, 3} end with a single 1. The pattern must not be empty.
std::vector<std::int64_t> repeating(std::vector<std::int64_t> pattern, std::size_t n) {
  std::vector<std::int64_t> values(n);
  for (std::size_t i = 0; i < n; ++i)
    values[i] = pattern[i % pattern.size()];
  return values;
}

TEST(RuleManifold, KindsOfAChunk) {
  std::vector<std::int64_t> counting(kManifoldChunk);
  std::iota(counting.begin(), counting.end(), 0);
  // Starts so close to the maximum that the run overflows before its end.
  std::vector<std::int64_t> overflowing(kManifoldChunk);
  // start + 3 * 1000 is exactly the maximum, so the run cannot go on at position 1001 and -1
  // follows. Predicting the later values from first and step would leave the 64-bit range.
  const std::int64_t start = std::numeric_limits<std::int64_t>::max() - 3 * 1000;
  for (std::size_t i = 0; i < kManifoldChunk; ++i)
    overflowing[i] = i <= 1000 ? start + 3 * static_cast<std::int64_t>(i) : -1;
  std::vector<std::int64_t> deviating = repeating({1, 2, 3}, kManifoldChunk);
  deviating[100] = 77;

  const RuleManifoldI64 constant =
      buildRuleManifold(std::vector<std::int64_t>(kManifoldChunk, -5), 0, 0, 64);
  EXPECT_EQ(constant.kind, ManifoldKind::Constant);
  EXPECT_EQ(constant.first, -5);

  const RuleManifoldI64 arithmetic = buildRuleManifold(counting, 0, 0, 64);
  EXPECT_EQ(arithmetic.kind, ManifoldKind::Arithmetic);
  EXPECT_EQ(arithmetic.first, 0);
  EXPECT_EQ(arithmetic.step, 1);

  EXPECT_NE(buildRuleManifold(overflowing, 0, 0, 64).kind, ManifoldKind::Arithmetic);
  // The same shape without the wrap is arithmetic.
  std::vector<std::int64_t> wide(kManifoldChunk);
  // Here the last value, at position 4095, is the maximum minus 3, so the whole run fits.
  for (std::size_t i = 0; i < kManifoldChunk; ++i)
    wide[i] = std::numeric_limits<std::int64_t>::max() -
              3 * static_cast<std::int64_t>(kManifoldChunk) + 3 * static_cast<std::int64_t>(i);
  EXPECT_EQ(buildRuleManifold(wide, 0, 0, 64).kind, ManifoldKind::Arithmetic);

  const RuleManifoldI64 periodic = buildRuleManifold(deviating, 8192, 3, 64);
  EXPECT_EQ(periodic.kind, ManifoldKind::Periodic);
  EXPECT_EQ(periodic.pattern, (std::vector<std::int64_t>{1, 2, 3}));
  ASSERT_EQ(periodic.exceptions.size(), 1u);
  // Position 100 counts from the start of the chunk, not from row 0 of the column. The pattern
  // would give 2 there, as 100 % 3 is 1.
  EXPECT_EQ(periodic.exceptions[0], (std::pair<std::uint64_t, std::int64_t>{100, 77}));
  EXPECT_EQ(periodic.count, kManifoldChunk);
  EXPECT_EQ(periodic.baseRow, 8192u);
  EXPECT_EQ(periodic.column, 3u);
  EXPECT_TRUE(periodic.selfCheck());

  // Pseudo-random values have no period cheaper than the values themselves.
  std::vector<std::int64_t> noise(kManifoldChunk);
  // A fixed start makes the noise the same in each run. The unsigned arithmetic wraps by
  // definition, and the shift by 11 leaves 53 bits, so the cast never gives a negative number.
  std::uint64_t x = 12345;
  for (auto& v : noise) {
    x = x * 6364136223846793005ull + 1442695040888963407ull;
    v = static_cast<std::int64_t>(x >> 11);
  }
  const RuleManifoldI64 raw = buildRuleManifold(noise, 0, 0, 64);
  EXPECT_EQ(raw.kind, ManifoldKind::Raw);
  EXPECT_EQ(raw.raw, noise);
}

// A false answer proves that the value is absent; true only means that the chunk has to be looked
// at. 5 survives in the other repetitions, 40 is found as an exception, and 4 and 2 lie within the
// pattern's range but in neither place.
TEST(RuleManifold, ProbeProvesAbsence) {
  std::vector<std::int64_t> values = repeating({1, 5, 3}, kManifoldChunk);
  values[7] = 40;  // position 7 ≡ 1: one slot of the 5s overwritten
  const RuleManifoldI64 periodic = buildRuleManifold(values, 0, 0, 64);
  ASSERT_EQ(periodic.kind, ManifoldKind::Periodic);
  struct Case {
    std::int64_t value;
    bool may;
  };
  for (const Case& c :
       {Case{1, true}, Case{5, true}, Case{40, true}, Case{4, false}, Case{2, false}}) {
    SCOPED_TRACE(c.value);
    EXPECT_EQ(periodic.mayContain(c.value).mayContain, c.may);
  }
  std::vector<std::int64_t> counting(kManifoldChunk);
  std::iota(counting.begin(), counting.end(), 0);
  const RuleManifoldI64 arithmetic = buildRuleManifold(counting, 0, 0, 64);
  EXPECT_TRUE(arithmetic.mayContain(-10).mayContain);  // arithmetic never excludes
  const RuleManifoldI64 constant = buildRuleManifold(std::vector<std::int64_t>(10, 4), 0, 0, 64);
  EXPECT_TRUE(constant.mayContain(4).mayContain);
  EXPECT_FALSE(constant.mayContain(5).mayContain);
}

// Wrongly reporting absence would lose rows, while a needless true costs just a scan. So when the
// self check fails, mayContain says true even for 5, which the intact manifold excludes, and
// examines nothing.
TEST(RuleManifold, DamagedSelfCheckIsNeverTrusted) {
  RuleManifoldI64 constant = buildRuleManifold(std::vector<std::int64_t>(64, 4), 4096, 0, 64);
  ASSERT_FALSE(constant.mayContain(5).mayContain);
  RuleManifoldI64 moved = constant;
  moved.baseRow = 0;  // no longer the row it was built for
  EXPECT_FALSE(moved.selfCheck());
  EXPECT_TRUE(moved.mayContain(5).mayContain);
  EXPECT_EQ(moved.mayContain(5).examined, 0u);
  RuleManifoldI64 flipped = constant;
  flipped.check.checks[1] ^= 1;
  EXPECT_FALSE(flipped.selfCheck());
}

// (1,2,3) + k * 10 in chunk k, rows rows in all; the value at a row follows from it.
std::int64_t chartValue(std::uint64_t row) {
  // Row 5000 is position 904 of chunk 1; 904 % 3 is 1, so it holds 1 + 1 + 10 = 12.
  return static_cast<std::int64_t>((row % kManifoldChunk) % 3 + 1 + 10 * (row / kManifoldChunk));
}

// Fills the column by the rule, overwrites the cells in changes, whose row numbers must be below
// rows, and builds one manifold per chunk with the chunk's first row as base. The local values are
// gone on return, so a manifold must not keep a view of them.
std::vector<std::shared_ptr<const RuleManifoldI64>> chartManifolds(
    std::uint64_t rows, const std::vector<std::pair<std::uint64_t, std::int64_t>>& changes) {
  std::vector<std::int64_t> values(rows);
  for (std::uint64_t r = 0; r < rows; ++r)
    values[r] = chartValue(r);
  for (const auto& [row, value] : changes)
    values[row] = value;
  std::vector<std::shared_ptr<const RuleManifoldI64>> manifolds;
  for (std::uint64_t at = 0; at < rows; at += kManifoldChunk) {
    const std::uint64_t end = std::min(rows, at + kManifoldChunk);
    manifolds.push_back(std::make_shared<RuleManifoldI64>(
        buildRuleManifold(std::span(values).subspan(at, end - at), at, 0, 64)));
  }
  return manifolds;
}

TEST(RuleChart, BuildsOverAPartialLastChunkAndAnswersEquality) {
  const std::uint64_t rows = 5 * kManifoldChunk + 1000;
  // Row 5000 (chunk 1) holds chunk 3's value 33; row 9000 (a 22 of chunk 2) holds 1000.
  const auto manifolds = chartManifolds(rows, {{5000, 33}, {9000, 1000}});
  const RuleChartI64 chart = buildRuleChart(manifolds, rows);
  ASSERT_TRUE(chart.valid);
  // The chart models a cell as base[slot] + step[slot] * chunk, where slot is the position % 3: 22
  // is 2 + 10 * 2 and so belongs to slot 1 of chunk 2.
  EXPECT_EQ(chart.period, 3u);
  EXPECT_EQ(chart.base, (std::vector<std::int64_t>{1, 2, 3}));
  EXPECT_EQ(chart.step, (std::vector<std::int64_t>{10, 10, 10}));
  EXPECT_EQ(chart.exceptionsByRow.size(), 2u);

  const auto expected = [&](std::int64_t value) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t r = 0; r < rows; ++r) {
      const std::int64_t cell = r == 5000 ? 33 : r == 9000 ? 1000 : chartValue(r);
      if (cell == value) out.push_back(r);
    }
    return out;
  };
  // 22 must leave out row 9000 and 33 must add row 5000. 53 is in the partial chunk 5. 63 would
  // need a chunk 6 and -7 a chunk -1, so these two match nothing.
  for (std::int64_t value : {1, 2, 22, 33, 1000, 53, 4, -7, 63}) {
    SCOPED_TRACE(value);
    std::vector<std::uint64_t> out;
    ASSERT_TRUE(chart.equalRows(value, out));
    EXPECT_EQ(out, expected(value));
  }
  std::vector<std::uint64_t> only;
  ASSERT_TRUE(chart.equalRows(1000, only));
  EXPECT_EQ(only, std::vector<std::uint64_t>{9000});
}

TEST(RuleChart, RangeAnswersSmallRangesAndDeclinesLargeOnes) {
  // The last chunk's 123 rows are enough for a period to beat the raw values.
  const std::uint64_t rows = 20 * kManifoldChunk + 123;
  const auto manifolds = chartManifolds(rows, {{100, 500}, {30000, -4}});
  const RuleChartI64 chart = buildRuleChart(manifolds, rows);
  ASSERT_TRUE(chart.valid);
  const auto expected = [&](Compare compare, std::int64_t value) {
    std::vector<std::uint64_t> out;
    for (std::uint64_t r = 0; r < rows; ++r) {
      const std::int64_t cell = r == 100 ? 500 : r == 30000 ? -4 : chartValue(r);
      if (compare == Compare::Greater ? cell > value : cell < value) out.push_back(r);
    }
    return out;
  };
  struct Case {
    Compare compare;
    std::int64_t value;
  };
  // Comparisons are strict: Less 13 takes 11 and 12 from chunk 1 but not 13, adds row 30000 and
  // leaves out row 100, whose model value 2 was replaced. Greater 202 finds the 41 rows of the
  // last chunk that hold 203, and row 100; Greater 400 finds row 100 alone.
  for (const Case& c :
       {Case{Compare::Less, 13}, Case{Compare::Less, 2}, Case{Compare::Greater, 190},
        Case{Compare::Greater, 202}, Case{Compare::Greater, 400}}) {
    SCOPED_TRACE(static_cast<int>(c.compare));
    SCOPED_TRACE(c.value);
    std::vector<std::uint64_t> out;
    ASSERT_TRUE(chart.rangeRows(c.compare, c.value, out));
    EXPECT_EQ(out, expected(c.compare, c.value));
  }
  std::vector<std::uint64_t> out;
  EXPECT_FALSE(chart.rangeRows(Compare::Greater, 50, out));  // about three quarters of the rows
  EXPECT_FALSE(chart.rangeRows(Compare::Equal, 50, out));
}

TEST(RuleChart, NeedsEveryChunkPeriodicWithOnePeriod) {
  const std::uint64_t rows = 3 * kManifoldChunk;
  auto manifolds = chartManifolds(rows, {});
  ASSERT_TRUE(buildRuleChart(manifolds, rows).valid);
  // Each variant changes a copy of the valid list, so a rejected chart can be put down to that one
  // change.
  auto missing = manifolds;
  missing[1] = nullptr;
  EXPECT_FALSE(buildRuleChart(missing, rows).valid);
  auto other = manifolds;
  other[2] = std::make_shared<RuleManifoldI64>(
      buildRuleManifold(repeating({21, 22, 23, 24}, kManifoldChunk), 2 * kManifoldChunk, 0, 64));
  EXPECT_FALSE(buildRuleChart(other, rows).valid);
  // Patterns that do not move by a fixed step from chunk to chunk.
  auto bent = manifolds;
  // The patterns start at 1, 11 and then 31, so the steps are 10 and 20.
  bent[2] = std::make_shared<RuleManifoldI64>(
      buildRuleManifold(repeating({31, 32, 33}, kManifoldChunk), 2 * kManifoldChunk, 0, 64));
  EXPECT_FALSE(buildRuleChart(bent, rows).valid);
  EXPECT_FALSE(buildRuleChart(manifolds, rows - 5).valid);  // counts disagree with the rows
  EXPECT_FALSE(buildRuleChart({}, rows).valid);
}

}  // namespace
}  // namespace kalvdb::v2
