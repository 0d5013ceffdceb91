// Clock and random nonces of the version store.
#include "kalvgit/nonce.h"

#include <array>
#include <charconv>
#include <chrono>
#include <cstring>
#include <span>

#include "core/hash/sha256.h"
#include "kalvgit/internal/record_text.h"
#include "platform/random.h"

namespace kv::kalvgit {
// Reads the wall clock and hashes its milliseconds with fresh random numbers into a nonce, giving
// up before any hashing when the random numbers cannot be had.
std::int64_t currentTimeMillis() {
  using namespace std::chrono;
  return duration_cast<milliseconds>(system_clock::now().time_since_epoch()).count();
}

std::string makeNonce() {
  std::array<std::uint32_t, 3> values{};
  if (!platform::fillRandomBytes(std::as_writable_bytes(std::span(values)))) return {};
  std::string text;
  const std::int64_t now = currentTimeMillis();
  // The unsigned cast would turn a clock before 1970 into a huge number, so such a time counts as
  // 0.
  internal::appendDecimal(text, now < 0 ? 0 : static_cast<std::uint64_t>(now));
  for (std::uint32_t value : values) {
    // Keeps 1 and 23 apart from 12 and 3.
    text.push_back(':');
    internal::appendDecimal(text, value);
  }
  return sha256Hex(text);
}

}  // namespace kv::kalvgit
