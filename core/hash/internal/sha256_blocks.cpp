// SHA-256 compression rounds, portable and with the x86 SHA extensions.
#include "core/hash/internal/sha256_blocks.h"

#include <cpuid.h>
#include <immintrin.h>

namespace kv::internal {
namespace {

// Folds consecutive 64-byte blocks into the eight chaining values at h, by plain 32-bit arithmetic
// or by vector instructions. sha256CompressBlocks asks cpuHasShaExtensions, which probes the
// processor once, and passes the whole run of blocks to one of the two routines. Both read this
// table, take message words big-endian and, after the 64 rounds of a block, add back the state
// from before it. Each block therefore depends on the one before, and blocks must arrive in
// message order. Padding and length counting are left to the caller, and a blockCount of 0 leaves
// the values in h as they were.
constexpr std::uint32_t kRoundConstants[64] = {
    0x428a2f98u, 0x71374491u, 0xb5c0fbcfu, 0xe9b5dba5u, 0x3956c25bu, 0x59f111f1u, 0x923f82a4u,
    0xab1c5ed5u, 0xd807aa98u, 0x12835b01u, 0x243185beu, 0x550c7dc3u, 0x72be5d74u, 0x80deb1feu,
    0x9bdc06a7u, 0xc19bf174u, 0xe49b69c1u, 0xefbe4786u, 0x0fc19dc6u, 0x240ca1ccu, 0x2de92c6fu,
    0x4a7484aau, 0x5cb0a9dcu, 0x76f988dau, 0x983e5152u, 0xa831c66du, 0xb00327c8u, 0xbf597fc7u,
    0xc6e00bf3u, 0xd5a79147u, 0x06ca6351u, 0x14292967u, 0x27b70a85u, 0x2e1b2138u, 0x4d2c6dfcu,
    0x53380d13u, 0x650a7354u, 0x766a0abbu, 0x81c2c92eu, 0x92722c85u, 0xa2bfe8a1u, 0xa81a664bu,
    0xc24b8b70u, 0xc76c51a3u, 0xd192e819u, 0xd6990624u, 0xf40e3585u, 0x106aa070u, 0x19a4c116u,
    0x1e376c08u, 0x2748774cu, 0x34b0bcb5u, 0x391c0cb3u, 0x4ed8aa4au, 0x5b9cca4fu, 0x682e6ff3u,
    0x748f82eeu, 0x78a5636fu, 0x84c87814u, 0x8cc70208u, 0x90befffau, 0xa4506cebu, 0xbef9a3f7u,
    0xc67178f2u};

// n must lie in 1 to 31: with 0 the left shift would be by 32 bits, which is undefined for a
// 32-bit operand.
constexpr std::uint32_t rotr(std::uint32_t x, int n) {
  return (x >> n) | (x << (32 - n));
}

std::uint32_t loadBigEndian32(const std::uint8_t* p) {
  return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) |
         std::uint32_t{p[3]};
}

}  // namespace

void sha256CompressPortable(std::uint32_t* h, const std::uint8_t* blocks, std::size_t blockCount) {
  for (std::size_t b = 0; b < blockCount; ++b, blocks += 64) {
    std::uint32_t w[64];
    for (int t = 0; t < 16; ++t)
      w[t] = loadBigEndian32(blocks + 4 * t);
    // Each later word mixes those 2, 7, 15 and 16 places back, so the array has to be filled in
    // ascending order: w[16] needs w[14], w[9], w[1] and w[0].
    for (int t = 16; t < 64; ++t) {
      const std::uint32_t s0 = rotr(w[t - 15], 7) ^ rotr(w[t - 15], 18) ^ (w[t - 15] >> 3);
      const std::uint32_t s1 = rotr(w[t - 2], 17) ^ rotr(w[t - 2], 19) ^ (w[t - 2] >> 10);
      w[t] = w[t - 16] + s0 + w[t - 7] + s1;
    }
    std::uint32_t a = h[0], bb = h[1], c = h[2], d = h[3], e = h[4], f = h[5], g = h[6], hh = h[7];
    for (int t = 0; t < 64; ++t) {
      const std::uint32_t s1 = rotr(e, 6) ^ rotr(e, 11) ^ rotr(e, 25);
      const std::uint32_t ch = (e & f) ^ (~e & g);
      const std::uint32_t t1 = hh + s1 + ch + kRoundConstants[t] + w[t];
      const std::uint32_t s0 = rotr(a, 2) ^ rotr(a, 13) ^ rotr(a, 22);
      const std::uint32_t maj = (a & bb) ^ (a & c) ^ (bb & c);
      const std::uint32_t t2 = s0 + maj;
      // The variables shift by one place from hh down to a, each copied before it is overwritten;
      // in the opposite order the new a would spread through all of them. Only e and a receive
      // fresh values.
      hh = g;
      g = f;
      f = e;
      e = d + t1;
      d = c;
      c = bb;
      bb = a;
      a = t1 + t2;
    }
    // Unsigned addition wraps modulo 2^32, as the algorithm demands, and the sums are the starting
    // state of the next block.
    h[0] += a;
    h[1] += bb;
    h[2] += c;
    h[3] += d;
    h[4] += e;
    h[5] += f;
    h[6] += g;
    h[7] += hh;
  }
}

// The SHA extensions keep the state as two vectors, ABEF and CDGH, and run two rounds per
// instruction; the message schedule comes from the msg1/msg2 helper instructions.
__attribute__((target("sha,sse4.1"))) void sha256CompressShaExtensions(std::uint32_t* h,
                                                                       const std::uint8_t* blocks,
                                                                       std::size_t blockCount) {
  // Reverses the bytes within each 32-bit lane, so message bytes 00 01 02 03 load as the word
  // 0x00010203 on this little-endian processor.
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bll, 0x0405060700010203ll);
  // The round instruction wants a, b, e, f in one register and c, d, g, h in the other, whereas h
  // stores a to d and then e to h. These four steps regroup them, and the letters in the notes run
  // from the highest lane to the lowest.
  __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h)), 0xB1);
  __m128i state1 =
      _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(h + 4)), 0x1B);
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);  // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);       // CDGH

  for (std::size_t b = 0; b < blockCount; ++b, blocks += 64) {
    const __m128i savedState0 = state0;
    const __m128i savedState1 = state1;
    __m128i w[4];
    for (int i = 0; i < 4; ++i) {
      w[i] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(blocks + 16 * i)),
                              byteSwap);
    }
    // Each pass does four rounds, and w serves as a ring of the last sixteen schedule words. Group
    // 4, for example, overwrites w[0], which held W[0..3], with W[16..19].
    for (int group = 0; group < 16; ++group) {
      __m128i& words = w[group & 3];
      if (group >= 4) {
        // words holds W[t-16..t-13]; it becomes W[t..t+3].
        const __m128i prev = w[(group + 3) & 3];   // W[t-4..t-1]
        const __m128i prev2 = w[(group + 2) & 3];  // W[t-8..t-5]
        words = _mm_sha256msg1_epu32(words, w[(group + 1) & 3]);
        // Shifting the pair by one word picks out W[t-7..t-4], the term seven places back for each
        // of the four new words.
        words = _mm_add_epi32(words, _mm_alignr_epi8(prev, prev2, 4));
        // The last two new words depend on the first two, which this instruction resolves itself;
        // it must come after the other terms have been summed.
        words = _mm_sha256msg2_epu32(words, prev);
      }
      __m128i msg = _mm_add_epi32(
          words, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kRoundConstants + 4 * group)));
      // Two rounds use the low two lanes of msg. The result is the new ABEF, while the old ABEF
      // serves as the new CDGH, so the two variables trade roles here and the second call trades
      // them back.
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      msg = _mm_shuffle_epi32(msg, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
    }
    state0 = _mm_add_epi32(state0, savedState0);
    state1 = _mm_add_epi32(state1, savedState1);
  }

  // The regrouping is undone once, after the last block, since the state stays in register order
  // from block to block.
  tmp = _mm_shuffle_epi32(state0, 0x1B);        // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);     // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);  // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);     // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(h + 4), state1);
}

bool cpuHasShaExtensions() {
  static const bool has = [] {
    unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
    // A processor that does not report the requested CPUID leaf makes the call return 0, which
    // selects the portable rounds.
    if (!__get_cpuid(1, &eax, &ebx, &ecx, &edx)) return false;
    const bool sse41 = (ecx & bit_SSE4_1) != 0;
    // The byte shuffle and the align instruction in the fast rounds belong to SSSE3, so that bit
    // is required as well.
    const bool ssse3 = (ecx & bit_SSSE3) != 0;
    if (!__get_cpuid_count(7, 0, &eax, &ebx, &ecx, &edx)) return false;
    return sse41 && ssse3 && (ebx & bit_SHA) != 0;
  }();
  return has;
}

void sha256CompressBlocks(std::uint32_t* h, const std::uint8_t* blocks, std::size_t blockCount) {
  if (cpuHasShaExtensions()) {
    sha256CompressShaExtensions(h, blocks, blockCount);
    return;
  }
  sha256CompressPortable(h, blocks, blockCount);
}

}  // namespace kv::internal
