// A rule learned from one chunk of a signed column: constant, arithmetic, periodic with
// exceptions, or the raw values; used to prove a value absent from the chunk.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "kalvdb/exec/self_check.h"

namespace kalvdb::v2 {

enum class ManifoldKind : std::uint8_t { Raw = 0, Constant = 1, Arithmetic = 2, Periodic = 3 };

// Candidate periods tried for a chunk.
inline constexpr std::uint64_t kManifoldPeriodLimit = 64;

struct ManifoldProbe {
  bool mayContain = true;
  std::uint64_t examined = 0;  // entries read
};

struct RuleManifoldI64 {
  ManifoldKind kind = ManifoldKind::Raw;
  std::uint64_t count = 0;  // row slots modelled
  std::int64_t first = 0;
  std::int64_t step = 0;
  std::vector<std::int64_t> raw;
  std::vector<std::int64_t> pattern;                               // its length is the period
  std::vector<std::pair<std::uint64_t, std::int64_t>> exceptions;  // ascending position
  std::uint64_t baseRow = 0;
  std::uint64_t column = 0;
  SelfCheckRecord check;

  bool selfCheck() const;
  ManifoldProbe mayContain(std::int64_t value) const;
};

// Models all row slots of a chunk (erased ones included), trying periods up to periodLimit.
RuleManifoldI64 buildRuleManifold(std::span<const std::int64_t> values, std::uint64_t baseRow,
                                  std::uint64_t column, std::uint64_t periodLimit);

}  // namespace kalvdb::v2
