/*
 * Learns the simplest rule that reproduces a chunk's values and uses it to tell whether a value
 * can occur there. buildRuleManifold tries constant, then arithmetic, then the cheapest period
 * with exceptions, and falls back to a raw copy. It seals the result with a self-check anchored to
 * the base row. mayContain verifies that record first and then reads only the fields belonging to
 * the stored kind.
 */
#include "kalvdb/exec/rule_manifold.h"

#include <algorithm>

namespace kalvdb::v2 {
namespace {

// Values whose mismatches decide the order in which periods are costed.
constexpr std::uint64_t kMinMismatchWindow = 1024;
// Periods whose exceptions are counted over the whole chunk.
constexpr std::size_t kCostedPeriods = 8;

// Estimated bytes of the model, used as fingerprint input. The periodic case equals the cost in
// cheapestPeriod: period 4 with 3 exceptions gives 8 * (4 + 6 + 4) = 112, the same as 32 + 48 +
// 32.
std::uint64_t encodedSize(const RuleManifoldI64& m) {
  switch (m.kind) {
    case ManifoldKind::Raw:
      return 8 * m.raw.size();
    case ManifoldKind::Constant:
      return 32;
    case ManifoldKind::Arithmetic:
      return 40;
    case ManifoldKind::Periodic:
      return 8 * (m.pattern.size() + 2 * m.exceptions.size() + 4);
  }
  return 0;
}

// Samples just the first, middle and last value, so the cost of the content fingerprint does not
// grow with the chunk.
std::array<std::uint64_t, 3> fingerprintsOf(const RuleManifoldI64& m,
                                            std::span<const std::int64_t> values) {
  std::uint64_t content = fingerprintMix(0, m.count);
  if (!values.empty()) {
    content = fingerprintMix(content, static_cast<std::uint64_t>(values.front()));
    content = fingerprintMix(content, static_cast<std::uint64_t>(values[values.size() / 2]));
    content = fingerprintMix(content, static_cast<std::uint64_t>(values.back()));
  }
  std::uint64_t shape = fingerprintMix(0, m.column);
  shape = fingerprintMix(shape, static_cast<std::uint64_t>(m.kind));
  shape = fingerprintMix(shape, m.pattern.size());
  std::uint64_t size = fingerprintMix(0, static_cast<std::uint64_t>(m.kind));
  size = fingerprintMix(size, m.exceptions.size());
  size = fingerprintMix(size, encodedSize(m));
  return {content, shape, size};
}

// f[i] == f[0] + i * step for every i, with every term free of signed overflow.
bool isArithmetic(std::span<const std::int64_t> f, std::int64_t& step) {
  // The step comes from the first two values, so index 1 needs no test and the loop starts at 2.
  // On a false return step has no meaning.
  if (f.size() < 2 || __builtin_sub_overflow(f[1], f[0], &step)) return false;
  for (std::size_t i = 2; i < f.size(); ++i) {
    std::int64_t offset = 0;
    std::int64_t term = 0;
    if (__builtin_mul_overflow(static_cast<std::int64_t>(i), step, &offset) ||
        __builtin_add_overflow(f[0], offset, &term) || term != f[i]) {
      return false;
    }
  }
  return true;
}

// The cheapest period below the raw size, or 0 when none is cheaper.
std::uint64_t cheapestPeriod(std::span<const std::int64_t> f, std::uint64_t limit) {
  // Works in two stages to save time: every period up to the limit is ranked by mismatches in a
  // leading window, then only the best few are costed over the whole chunk. A limit of 64 gives a
  // window of 1,024 values, or the whole chunk if shorter.
  const std::uint64_t n = f.size();
  const std::uint64_t k = std::min(n, limit);
  const std::uint64_t window = std::min(n, std::max(8 * k, kMinMismatchWindow));
  std::vector<std::pair<std::uint64_t, std::uint64_t>> ranked;  // (mismatches, period)
  ranked.reserve(k);
  for (std::uint64_t p = 1; p <= k; ++p) {
    std::uint64_t mismatches = 0;
    for (std::uint64_t j = p; j < window; ++j)
      mismatches += f[j] != f[j % p];
    ranked.emplace_back(mismatches, p);
  }
  // Equal mismatch counts fall back to the smaller period, which has the shorter pattern.
  std::sort(ranked.begin(), ranked.end());
  // A period must beat the raw size strictly. Eight values repeating every 4 cost 32 + 32 = 64
  // bytes, no less than the raw 64, so that period is rejected.
  std::uint64_t bestCost = 8 * n;
  std::uint64_t bestPeriod = 0;
  for (std::size_t r = 0; r < std::min<std::size_t>(ranked.size(), kCostedPeriods); ++r) {
    const std::uint64_t p = ranked[r].second;
    std::uint64_t exceptions = 0;
    for (std::uint64_t j = p; j < n; ++j)
      exceptions += f[j] != f[j % p];
    const std::uint64_t cost = 8 * p + 16 * exceptions + 32;
    if (cost < bestCost) {
      bestCost = cost;
      bestPeriod = p;
    }
  }
  return bestPeriod;
}

}  // namespace

RuleManifoldI64 buildRuleManifold(std::span<const std::int64_t> f, std::uint64_t baseRow,
                                  std::uint64_t column, std::uint64_t periodLimit) {
  RuleManifoldI64 m;
  const std::uint64_t n = f.size();
  std::int64_t step = 0;
  // Constant is tested before arithmetic because a constant chunk of two or more values would also
  // pass as arithmetic with step 0. An empty chunk fails every test and ends up Raw with no
  // values.
  if (n > 0 && std::all_of(f.begin(), f.end(), [&](std::int64_t v) { return v == f[0]; })) {
    m.kind = ManifoldKind::Constant;
    m.first = f[0];
  } else if (isArithmetic(f, step)) {
    m.kind = ManifoldKind::Arithmetic;
    m.first = f[0];
    m.step = step;
  } else if (const std::uint64_t p = n > 0 ? cheapestPeriod(f, periodLimit) : 0; p != 0) {
    m.kind = ManifoldKind::Periodic;
    m.pattern.assign(f.begin(), f.begin() + static_cast<std::ptrdiff_t>(p));
    // Starts at p since the first p values are the pattern itself; rising j keeps the exceptions
    // in ascending position order.
    for (std::uint64_t j = p; j < n; ++j) {
      if (f[j] != f[j % p]) m.exceptions.emplace_back(j, f[j]);
    }
  } else {
    m.kind = ManifoldKind::Raw;
    m.raw.assign(f.begin(), f.end());
  }
  m.count = n;
  m.baseRow = baseRow;
  m.column = column;
  // Must come last, because the fingerprints read the kind, pattern, exceptions, count and column
  // set above.
  m.check = makeSelfCheck(fingerprintsOf(m, f), baseRow);
  return m;
}

bool RuleManifoldI64::selfCheck() const {
  return verifySelfCheck(check, baseRow);
}

ManifoldProbe RuleManifoldI64::mayContain(std::int64_t value) const {
  // A record that fails its check can prove nothing, so the value has to be reported as possibly
  // present.
  if (!selfCheck()) return {true, 0};
  switch (kind) {
    case ManifoldKind::Raw: {
      const auto found = std::find(raw.begin(), raw.end(), value);
      const auto read = static_cast<std::uint64_t>(found - raw.begin());
      // A hit at index 2 has read three entries, hence the extra one; a miss has read them all.
      return {found != raw.end(), found != raw.end() ? read + 1 : read};
    }
    case ManifoldKind::Constant:
      return {value == first, 1};
    case ManifoldKind::Arithmetic:
      // Reports a possible match without solving for the position, so an arithmetic chunk is never
      // ruled out here.
      return {true, 0};
    case ManifoldKind::Periodic:
      break;
    default:
      return {false, 0};
  }
  std::uint64_t examined = 0;
  for (const auto& [index, held] : exceptions) {
    ++examined;
    if (held == value) return {true, examined};
  }
  // No exception holds the value: a pattern position still holds it unless exceptions
  // overwrite every slot of its residue.
  const std::uint64_t period = pattern.size();
  for (std::uint64_t i = 0; i < period && i < count; ++i) {
    ++examined;
    if (pattern[i] != value) continue;
    // Counts the rows that share residue i. With 10 rows, period 4 and i = 1 this is 8 / 4 + 1 =
    // 3, for positions 1, 5 and 9. The loop condition i < count keeps the subtraction from
    // wrapping.
    const std::uint64_t slots = (count - 1 - i) / period + 1;
    std::uint64_t overwritten = 0;
    for (const auto& exception : exceptions)
      overwritten += exception.first % period == i;
    if (overwritten < slots) return {true, examined};
  }
  return {false, examined};
}

}  // namespace kalvdb::v2
