// The self-check record of derived rule objects: fingerprints of their content with check words,
// so an object damaged after it was built is recognised and never used.
#pragma once

#include <array>
#include <cstdint>

namespace kalvdb::v2 {

struct SelfCheckRecord {
  std::array<std::uint64_t, 3> fingerprints{};
  std::uint64_t anchor = 0;               // derived from the object's base row or a fixed value
  std::array<std::uint32_t, 3> checks{};  // 20-bit words derived from the fingerprints
  std::array<std::uint64_t, 2> format{};
};

// Folds a value into a running fingerprint.
std::uint64_t fingerprintMix(std::uint64_t hash, std::uint64_t value);

SelfCheckRecord makeSelfCheck(const std::array<std::uint64_t, 3>& fingerprints,
                              std::uint64_t anchorSource);

bool verifySelfCheck(const SelfCheckRecord& record, std::uint64_t anchorSource);

}  // namespace kalvdb::v2
