/*
 * Fits one affine rule to a whole signed column and answers equality and range filters from it
 * without reading the column. buildRuleChart turns periodic per-chunk manifolds into a base and a
 * step for each pattern position, tests that fit against every chunk and sets valid last. The
 * queries first ask usable, then work out in which chunks each position matches, and finally
 * reconcile those model rows with the exceptions, whose values override the model. Exceptions are
 * kept in two orders, by value for lookup and by row for merging.
 */
#include "kalvdb/exec/rule_chart.h"

#include <algorithm>

#include "kalvdb/exec/rule_manifold.h"
#include "kalvdb/internal/state.h"

namespace kalvdb::v2 {
namespace {

using detail::kChunkRows;

// Longest period a chart models: one chunk.
constexpr std::uint64_t kMaxChartPeriod = kChunkRows;
// Anchor of a chart's self-check; charts have no base row of their own.
constexpr std::uint64_t kChartAnchor = 0x43484152543031ull;
// Different seeds keep a chunk count and an equal exception count from producing the same
// fingerprint.
constexpr std::uint64_t kChunkCountTag = 0x6368756E6B73ull;
constexpr std::uint64_t kExceptionCountTag = 0x657863657074ull;

std::array<std::uint64_t, 3> fingerprintsOf(const RuleChartI64& chart) {
  std::uint64_t model = fingerprintMix(fingerprintMix(0, chart.period), chart.rowCount);
  for (std::size_t j = 0; j < chart.base.size(); ++j) {
    model = fingerprintMix(model, static_cast<std::uint64_t>(chart.base[j]));
    model = fingerprintMix(model, static_cast<std::uint64_t>(chart.step[j]));
  }
  return {model, fingerprintMix(kChunkCountTag, chart.chunkCount),
          fingerprintMix(kExceptionCountTag, chart.exceptionsByRow.size())};
}

// base + k * step, false on signed overflow.
bool modelValue(std::int64_t base, std::int64_t step, std::uint64_t k, std::int64_t& out) {
  std::int64_t offset = 0;
  return k <= static_cast<std::uint64_t>(INT64_MAX) &&
         !__builtin_mul_overflow(static_cast<std::int64_t>(k), step, &offset) &&
         !__builtin_add_overflow(base, offset, &out);
}

// Treats everything except Greater as Less, so the caller must rule out other comparisons first,
// as rangeRows does.
bool holds(Compare compare, std::int64_t cell, std::int64_t value) {
  return compare == Compare::Greater ? cell > value : cell < value;
}

// Negates in unsigned arithmetic because -INT64_MIN does not fit a signed 64-bit integer; here it
// gives 2^63.
std::uint64_t magnitude(std::int64_t v) {
  return v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
}

// The run of chunks in which one pattern position satisfies the predicate according to the model
// alone, before exceptions are applied.
struct Interval {
  std::uint64_t position;
  std::uint64_t first;  // chunk
  std::uint64_t end;    // chunk, exclusive
};

}  // namespace

RuleChartI64 buildRuleChart(const std::vector<std::shared_ptr<const RuleManifoldI64>>& manifolds,
                            std::uint64_t rowCount) {
  RuleChartI64 chart;
  const std::uint64_t chunks = manifolds.size();
  if (chunks == 0 || rowCount == 0) return chart;
  const RuleManifoldI64* first = manifolds[0].get();
  if (!first || !first->selfCheck() || first->kind != ManifoldKind::Periodic) return chart;
  const std::uint64_t period = first->pattern.size();
  if (period < 1 || period > kMaxChartPeriod) return chart;
  // Every chunk must be periodic with the same period and start and hold exactly the rows expected
  // of it; a single deviation means no chart, since the queries compute row ids from chunk number
  // and position alone.
  for (std::uint64_t i = 0; i < chunks; ++i) {
    const RuleManifoldI64* m = manifolds[i].get();
    const std::uint64_t baseRow = i * kChunkRows;
    const std::uint64_t expectedCount =
        rowCount > baseRow ? std::min(rowCount - baseRow, kChunkRows) : 0;
    if (!m || !m->selfCheck() || m->kind != ManifoldKind::Periodic || m->pattern.size() != period ||
        m->baseRow != baseRow || m->count != expectedCount) {
      return chart;
    }
  }
  chart.base.resize(period);
  chart.step.resize(period);
  // The first two chunks propose the step and all later ones must confirm it exactly. Patterns 10,
  // 15, 20 at one position give base 10 and step 5, while 10, 15, 21 give no chart. A single chunk
  // gets step 0.
  for (std::uint64_t j = 0; j < period; ++j) {
    const std::int64_t base = first->pattern[j];
    std::int64_t step = 0;
    // Returning here leaves base and step partly filled, which is harmless to queries because
    // valid is still false.
    if (chunks > 1 && __builtin_sub_overflow(manifolds[1]->pattern[j], base, &step)) return chart;
    for (std::uint64_t i = 1; i < chunks; ++i) {
      std::int64_t expected = 0;
      if (!modelValue(base, step, i, expected) || manifolds[i]->pattern[j] != expected) {
        return chart;
      }
    }
    chart.base[j] = base;
    chart.step[j] = step;
  }
  for (const auto& m : manifolds) {
    for (const auto& [index, value] : m->exceptions) {
      // Manifold positions count from the start of their chunk, so the base row turns them into
      // column-wide row ids.
      const std::uint64_t row = index + m->baseRow;
      if (row >= rowCount) return chart;
      chart.exceptionsByRow.emplace_back(value, row);
    }
  }
  // Manifolds come in chunk order with ascending positions, so the rows are already sorted.
  chart.exceptionsByValue = chart.exceptionsByRow;
  std::sort(chart.exceptionsByValue.begin(), chart.exceptionsByValue.end());
  chart.chunkCount = chunks;
  chart.rowCount = rowCount;
  chart.period = period;
  // The fingerprints read the period and both counts, so those fields must be assigned before this
  // point.
  chart.check = makeSelfCheck(fingerprintsOf(chart), kChartAnchor);
  chart.valid = chart.selfCheck();
  return chart;
}

bool RuleChartI64::selfCheck() const {
  return verifySelfCheck(check, kChartAnchor);
}

// The size comparisons let the queries index base and step by any position below period without
// further checks.
bool RuleChartI64::usable() const {
  return valid && selfCheck() && period >= 1 && base.size() == period && step.size() == period;
}

// Clipping at rowCount matters for a short last chunk, where a position past the end adds nothing.
void RuleChartI64::appendPositionRows(std::uint64_t chunk, std::uint64_t position,
                                      std::vector<std::uint64_t>& out) const {
  const std::uint64_t start = chunk * kChunkRows;
  const std::uint64_t end = std::min(start + kChunkRows, rowCount);
  for (std::uint64_t row = start + position; row < end; row += period)
    out.push_back(row);
}

// Solves base + k * step == value for k at each position instead of testing every chunk. With base
// 10, step 5 and value 25, the distance 15 divided by 5 gives chunk 3, which counts only if the
// chart has at least four chunks.
bool RuleChartI64::equalRows(std::int64_t value, std::vector<std::uint64_t>& out) const {
  if (!usable()) return false;
  out.clear();
  for (std::uint64_t j = 0; j < period; ++j) {
    const std::int64_t b = base[j];
    const std::int64_t s = step[j];
    if (s == 0) {
      if (value != b) continue;
      for (std::uint64_t k = 0; k < chunkCount; ++k)
        appendPositionRows(k, j, out);
      continue;
    }
    // A value on the side the step moves away from can never be reached, and skipping it keeps the
    // unsigned distance below from wrapping.
    if ((s > 0 && value < b) || (s < 0 && value > b)) continue;
    // Wrapping subtraction gives |value - b| exactly, since value lies on the step's side of b.
    const std::uint64_t distance =
        s > 0 ? static_cast<std::uint64_t>(value) - static_cast<std::uint64_t>(b)
              : static_cast<std::uint64_t>(b) - static_cast<std::uint64_t>(value);
    const std::uint64_t stride = magnitude(s);
    if (distance % stride != 0 || distance / stride >= chunkCount) continue;
    appendPositionRows(distance / stride, j, out);
  }
  // Pairing the value with the smallest and the largest row id brackets all exceptions that hold
  // it, whatever their rows.
  const auto holdersBegin = std::lower_bound(exceptionsByValue.begin(), exceptionsByValue.end(),
                                             std::pair{value, std::uint64_t{0}});
  const auto holdersEnd =
      std::upper_bound(holdersBegin, exceptionsByValue.end(), std::pair{value, ~std::uint64_t{0}});
  for (auto it = holdersBegin; it != holdersEnd; ++it)
    out.push_back(it->second);
  // Rows were appended position by position and then from the exceptions, so they need sorting
  // before the single forward pass over exceptionsByRow below.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  // Rows whose exception holds another value are not model rows after all.
  std::size_t kept = 0;
  auto exception = exceptionsByRow.begin();
  for (std::uint64_t row : out) {
    while (exception != exceptionsByRow.end() && exception->second < row)
      ++exception;
    if (exception != exceptionsByRow.end() && exception->second == row &&
        exception->first != value) {
      continue;
    }
    // Compacts in place; kept never runs ahead of the row being read, so no unread entry is
    // overwritten.
    out[kept++] = row;
  }
  out.resize(kept);
  return true;
}

// Finds the matching chunks per position by binary search, bounds the result size before building
// anything, then merges model rows with exceptions in row order. It declines by returning false,
// and out is not touched until the answer is certain.
bool RuleChartI64::rangeRows(Compare compare, std::int64_t value,
                             std::vector<std::uint64_t>& out) const {
  if ((compare != Compare::Greater && compare != Compare::Less) || !usable()) return false;
  std::vector<Interval> intervals;
  for (std::uint64_t j = 0; j < period; ++j) {
    const std::int64_t b = base[j];
    const std::int64_t s = step[j];
    if (s == 0) {
      if (holds(compare, b, value)) intervals.push_back({j, 0, chunkCount});
      continue;
    }
    // The model value is monotone in k: the matching chunks are a suffix or a prefix.
    const bool suffix = (s > 0) == (compare == Compare::Greater);
    // With base 10, step 5 and four chunks the model runs 10, 15, 20, 25. Greater than 15 is a
    // suffix and the search ends at 2, giving chunks 2 and 3; less than 20 is a prefix and also
    // ends at 2, giving chunks 0 and 1.
    std::uint64_t low = 0;
    std::uint64_t high = chunkCount;  // first k where the predicate equals `suffix`
    while (low < high) {
      const std::uint64_t mid = low + (high - low) / 2;
      std::int64_t model = 0;
      if (!modelValue(b, s, mid, model)) return false;
      if (holds(compare, model, value) == suffix) {
        high = mid;
      } else {
        low = mid + 1;
      }
    }
    const Interval interval = suffix ? Interval{j, low, chunkCount} : Interval{j, 0, low};
    if (interval.first < interval.end) intervals.push_back(interval);
  }

  // The last chunk may be short, so its rows are counted apart from those of full chunks.
  const std::uint64_t lastRows = rowCount - (chunkCount - 1) * kChunkRows;
  std::uint64_t modelRows = 0;
  for (const Interval& in : intervals) {
    const std::uint64_t fullChunks =
        in.end == chunkCount ? in.end - in.first - 1 : in.end - in.first;
    modelRows += fullChunks * ((kChunkRows - 1 - in.position) / period + 1);
    if (in.end == chunkCount && in.position < lastRows) {
      // With 10 rows in the last chunk, period 4 and position 2, this gives 7 / 4 + 1 = 2, namely
      // offsets 2 and 6.
      modelRows += (lastRows - in.position - 1) / period + 1;
    }
  }
  const std::uint64_t exceptionCount = exceptionsByRow.size();
  // An exception can add a row only where the model does not already match, so the extra rows are
  // capped by the rows left outside the model.
  const std::uint64_t bound =
      modelRows + std::min(exceptionCount, rowCount - std::min(modelRows, rowCount));
  // Results that might exceed an eighth of the column are declined before the row vector is
  // allocated. For 8,000 rows a bound of 1,000 passes and 1,001 does not.
  if (bound > rowCount / 8) return false;

  std::vector<std::uint64_t> model;
  model.reserve(modelRows);
  // Cuts the chunk axis at every interval end, so the set of matching positions is constant within
  // each piece. Intervals [0, 2) and [1, 4) yield the pieces [0, 1), [1, 2) and [2, 4). Walking
  // them in order produces ascending rows without sorting the full result.
  std::vector<std::uint64_t> ends;
  for (const Interval& in : intervals) {
    ends.push_back(in.first);
    ends.push_back(in.end);
  }
  std::sort(ends.begin(), ends.end());
  ends.erase(std::unique(ends.begin(), ends.end()), ends.end());
  std::vector<std::uint64_t> active;
  for (std::size_t e = 0; e + 1 < ends.size(); ++e) {
    active.clear();
    for (const Interval& in : intervals) {
      if (in.first <= ends[e] && ends[e + 1] <= in.end) active.push_back(in.position);
    }
    if (active.empty()) continue;
    std::sort(active.begin(), active.end());
    for (std::uint64_t k = ends[e]; k < ends[e + 1]; ++k) {
      const std::uint64_t start = k * kChunkRows;
      const std::uint64_t stop = std::min(start + kChunkRows, rowCount);
      for (std::uint64_t at = start; at < stop; at += period) {
        for (std::uint64_t j : active) {
          // Positions are ascending, so once one falls past the end the rest do too.
          if (at + j >= stop) break;
          model.push_back(at + j);
        }
      }
    }
  }

  out.clear();
  auto exception = exceptionsByRow.begin();
  for (std::uint64_t row : model) {
    for (; exception != exceptionsByRow.end() && exception->second < row; ++exception) {
      if (holds(compare, exception->first, value)) out.push_back(exception->second);
    }
    // The exception's value decides for a row the model also claims, and stepping past it keeps
    // the row from being emitted twice.
    if (exception != exceptionsByRow.end() && exception->second == row) {
      if (holds(compare, exception->first, value)) out.push_back(row);
      ++exception;
      continue;
    }
    out.push_back(row);
  }
  // Handles exceptions beyond the last model row, or all of them when the model matches nothing.
  for (; exception != exceptionsByRow.end(); ++exception) {
    if (holds(compare, exception->first, value)) out.push_back(exception->second);
  }
  return true;
}

}  // namespace kalvdb::v2
