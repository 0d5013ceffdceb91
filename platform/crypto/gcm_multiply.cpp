// GHASH multiplication: the reference right-shift algorithm with masks, and a carry-less
// multiply with the shift-and-reduce of the reflected representation.
#include "platform/crypto/gcm_multiply.h"

#include <immintrin.h>

#include "platform/cpu_features.h"

namespace kv::platform {

// Multiplies two GHASH field elements in two interchangeable ways, with gcmClmulAvailable telling
// callers which one the processor can run. gcmMultiply walks the bits of x from the top of hi,
// adds v to the result where the bit is set, and multiplies v by the field's x after each step.
// gcmMultiplyClmul forms the whole 256-bit product first and reduces it afterwards.
GcmBlock gcmMultiply(GcmBlock x, GcmBlock y) {
  GcmBlock z;
  GcmBlock v = y;
  for (int i = 0; i < 128; ++i) {
    const std::uint64_t bit = i < 64 ? (x.hi >> (63 - i)) & 1 : (x.lo >> (127 - i)) & 1;
    const std::uint64_t take = 0 - bit;
    z.hi ^= v.hi & take;
    z.lo ^= v.lo & take;
    // The bit about to be shifted out stands for x^127. Multiplied by x it becomes x^7 + x^2 + x +
    // 1, which in this reversed order is the top byte 0xE1, 11100001.
    const std::uint64_t carry = 0 - (v.lo & 1);
    v.lo = (v.lo >> 1) | (v.hi << 63);
    v.hi = (v.hi >> 1) ^ (0xE100000000000000ull & carry);
  }
  return z;
}

__attribute__((target("pclmul,sse2"))) GcmBlock gcmMultiplyClmul(GcmBlock x, GcmBlock y) {
  const __m128i a = _mm_set_epi64x(static_cast<long long>(x.hi), static_cast<long long>(x.lo));
  const __m128i b = _mm_set_epi64x(static_cast<long long>(y.hi), static_cast<long long>(y.lo));
  // Karatsuba-free 256-bit product of the bit-reflected operands.
  __m128i low = _mm_clmulepi64_si128(a, b, 0x00);
  __m128i middle =
      _mm_xor_si128(_mm_clmulepi64_si128(a, b, 0x10), _mm_clmulepi64_si128(a, b, 0x01));
  __m128i high = _mm_clmulepi64_si128(a, b, 0x11);
  // The middle product straddles the halves: its lower 64 bits join the top of low, its upper 64
  // the bottom of high.
  low = _mm_xor_si128(low, _mm_slli_si128(middle, 8));
  high = _mm_xor_si128(high, _mm_srli_si128(middle, 8));
  // The reflected product is one bit short: shift the 256-bit value left by one.
  __m128i lowCarry = _mm_srli_epi32(low, 31);
  __m128i highCarry = _mm_srli_epi32(high, 31);
  low = _mm_slli_epi32(low, 1);
  high = _mm_slli_epi32(high, 1);
  // The top bit of low moves into the bottom of high. It must be taken before lowCarry is shifted
  // below, which drops that lane.
  const __m128i crossing = _mm_srli_si128(lowCarry, 12);
  highCarry = _mm_slli_si128(highCarry, 4);
  lowCarry = _mm_slli_si128(lowCarry, 4);
  low = _mm_or_si128(low, lowCarry);
  high = _mm_or_si128(_mm_or_si128(high, highCarry), crossing);
  // Reduce modulo x^128 + x^7 + x^2 + x + 1.
  __m128i fold = _mm_xor_si128(_mm_xor_si128(_mm_slli_epi32(low, 31), _mm_slli_epi32(low, 30)),
                               _mm_slli_epi32(low, 25));
  // The three upper lanes of fold wait here for the second phase, because the next line keeps only
  // the lowest lane, moved to the top.
  const __m128i foldHigh = _mm_srli_si128(fold, 4);
  fold = _mm_slli_si128(fold, 12);
  low = _mm_xor_si128(low, fold);
  __m128i second = _mm_xor_si128(_mm_xor_si128(_mm_srli_epi32(low, 1), _mm_srli_epi32(low, 2)),
                                 _mm_srli_epi32(low, 7));
  second = _mm_xor_si128(second, foldHigh);
  low = _mm_xor_si128(low, second);
  high = _mm_xor_si128(high, low);
  GcmBlock out;
  out.lo = static_cast<std::uint64_t>(_mm_cvtsi128_si64(high));
  out.hi = static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(high, high)));
  return out;
}

bool gcmClmulAvailable() {
  static const bool available = (platform::readCpuidRegisters().leaf1Ecx & 0x2u) != 0;
  return available;
}

}  // namespace kv::platform
