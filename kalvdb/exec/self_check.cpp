/*
 * Builds and verifies the record that derived rule objects carry. Callers fold their content into
 * three fingerprints with fingerprintMix, and makeSelfCheck adds check words, an anchor and a
 * format marker. verifySelfCheck recomputes these from the stored fingerprints and the caller's
 * anchor source, so both calls must pass the same source.
 */
#include "kalvdb/exec/self_check.h"

#include "kalvdb/internal/splitmix.h"

namespace kalvdb::v2 {
namespace {

constexpr std::uint64_t kAnchorMultiplier = 0xD6E8FEB86659FD93ull;
constexpr std::uint64_t kAnchorAddend = 0x2545F4914F6CDD1Dull;
constexpr std::array<std::uint64_t, 3> kCheckSalts = {0xA0761D6478BD642Full, 0xE7037ED1A0B428DBull,
                                                      0x8EBC6AF09C88C6E3ull};
constexpr std::array<std::uint64_t, 2> kFormatWords = {0x4B56525546310001ull,
                                                       0x4B56525546320001ull};
constexpr std::uint32_t kCheckMask = (1u << 20) - 1;

std::uint64_t anchorOf(std::uint64_t source) {
  return source * kAnchorMultiplier + kAnchorAddend;
}

// Each fingerprint slot has its own salt, so the same fingerprint gets unrelated check words in
// different slots. Only the low 20 bits are kept.
std::uint32_t checkOf(std::uint64_t fingerprint, std::uint64_t salt) {
  return static_cast<std::uint32_t>(detail::splitMix(fingerprint ^ salt)) & kCheckMask;
}

}  // namespace

// The result depends on the order of the folded values, so a fingerprint must always be built in
// the same sequence.
std::uint64_t fingerprintMix(std::uint64_t hash, std::uint64_t value) {
  return detail::splitMix(hash ^ detail::splitMixFinalise(value + detail::kSplitMixGamma));
}

SelfCheckRecord makeSelfCheck(const std::array<std::uint64_t, 3>& fingerprints,
                              std::uint64_t anchorSource) {
  SelfCheckRecord record;
  record.fingerprints = fingerprints;
  record.anchor = anchorOf(anchorSource);
  for (std::size_t i = 0; i < 3; ++i)
    record.checks[i] = checkOf(fingerprints[i], kCheckSalts[i]);
  record.format = kFormatWords;
  return record;
}

bool verifySelfCheck(const SelfCheckRecord& record, std::uint64_t anchorSource) {
  if (record.anchor != anchorOf(anchorSource) || record.format != kFormatWords) return false;
  for (std::size_t i = 0; i < 3; ++i) {
    if (record.checks[i] != checkOf(record.fingerprints[i], kCheckSalts[i])) return false;
  }
  return true;
}

}  // namespace kalvdb::v2
