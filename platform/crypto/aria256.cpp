// ARIA-256 encryption: the four substitution boxes, the involutive diffusion layer and the
// key schedule with its three constants and rotated word mixing.
#include "platform/crypto/aria256.h"

#include <string.h>

#include <array>
#include <bit>

namespace kv::platform {

namespace {

constexpr std::array<std::uint8_t, 256> kSb1 = {
    0x63, 0x7c, 0x77, 0x7b, 0xf2, 0x6b, 0x6f, 0xc5, 0x30, 0x01, 0x67, 0x2b, 0xfe, 0xd7, 0xab, 0x76,
    0xca, 0x82, 0xc9, 0x7d, 0xfa, 0x59, 0x47, 0xf0, 0xad, 0xd4, 0xa2, 0xaf, 0x9c, 0xa4, 0x72, 0xc0,
    0xb7, 0xfd, 0x93, 0x26, 0x36, 0x3f, 0xf7, 0xcc, 0x34, 0xa5, 0xe5, 0xf1, 0x71, 0xd8, 0x31, 0x15,
    0x04, 0xc7, 0x23, 0xc3, 0x18, 0x96, 0x05, 0x9a, 0x07, 0x12, 0x80, 0xe2, 0xeb, 0x27, 0xb2, 0x75,
    0x09, 0x83, 0x2c, 0x1a, 0x1b, 0x6e, 0x5a, 0xa0, 0x52, 0x3b, 0xd6, 0xb3, 0x29, 0xe3, 0x2f, 0x84,
    0x53, 0xd1, 0x00, 0xed, 0x20, 0xfc, 0xb1, 0x5b, 0x6a, 0xcb, 0xbe, 0x39, 0x4a, 0x4c, 0x58, 0xcf,
    0xd0, 0xef, 0xaa, 0xfb, 0x43, 0x4d, 0x33, 0x85, 0x45, 0xf9, 0x02, 0x7f, 0x50, 0x3c, 0x9f, 0xa8,
    0x51, 0xa3, 0x40, 0x8f, 0x92, 0x9d, 0x38, 0xf5, 0xbc, 0xb6, 0xda, 0x21, 0x10, 0xff, 0xf3, 0xd2,
    0xcd, 0x0c, 0x13, 0xec, 0x5f, 0x97, 0x44, 0x17, 0xc4, 0xa7, 0x7e, 0x3d, 0x64, 0x5d, 0x19, 0x73,
    0x60, 0x81, 0x4f, 0xdc, 0x22, 0x2a, 0x90, 0x88, 0x46, 0xee, 0xb8, 0x14, 0xde, 0x5e, 0x0b, 0xdb,
    0xe0, 0x32, 0x3a, 0x0a, 0x49, 0x06, 0x24, 0x5c, 0xc2, 0xd3, 0xac, 0x62, 0x91, 0x95, 0xe4, 0x79,
    0xe7, 0xc8, 0x37, 0x6d, 0x8d, 0xd5, 0x4e, 0xa9, 0x6c, 0x56, 0xf4, 0xea, 0x65, 0x7a, 0xae, 0x08,
    0xba, 0x78, 0x25, 0x2e, 0x1c, 0xa6, 0xb4, 0xc6, 0xe8, 0xdd, 0x74, 0x1f, 0x4b, 0xbd, 0x8b, 0x8a,
    0x70, 0x3e, 0xb5, 0x66, 0x48, 0x03, 0xf6, 0x0e, 0x61, 0x35, 0x57, 0xb9, 0x86, 0xc1, 0x1d, 0x9e,
    0xe1, 0xf8, 0x98, 0x11, 0x69, 0xd9, 0x8e, 0x94, 0x9b, 0x1e, 0x87, 0xe9, 0xce, 0x55, 0x28, 0xdf,
    0x8c, 0xa1, 0x89, 0x0d, 0xbf, 0xe6, 0x42, 0x68, 0x41, 0x99, 0x2d, 0x0f, 0xb0, 0x54, 0xbb, 0x16,
};
constexpr std::array<std::uint8_t, 256> kSb2 = {
    0xe2, 0x4e, 0x54, 0xfc, 0x94, 0xc2, 0x4a, 0xcc, 0x62, 0x0d, 0x6a, 0x46, 0x3c, 0x4d, 0x8b, 0xd1,
    0x5e, 0xfa, 0x64, 0xcb, 0xb4, 0x97, 0xbe, 0x2b, 0xbc, 0x77, 0x2e, 0x03, 0xd3, 0x19, 0x59, 0xc1,
    0x1d, 0x06, 0x41, 0x6b, 0x55, 0xf0, 0x99, 0x69, 0xea, 0x9c, 0x18, 0xae, 0x63, 0xdf, 0xe7, 0xbb,
    0x00, 0x73, 0x66, 0xfb, 0x96, 0x4c, 0x85, 0xe4, 0x3a, 0x09, 0x45, 0xaa, 0x0f, 0xee, 0x10, 0xeb,
    0x2d, 0x7f, 0xf4, 0x29, 0xac, 0xcf, 0xad, 0x91, 0x8d, 0x78, 0xc8, 0x95, 0xf9, 0x2f, 0xce, 0xcd,
    0x08, 0x7a, 0x88, 0x38, 0x5c, 0x83, 0x2a, 0x28, 0x47, 0xdb, 0xb8, 0xc7, 0x93, 0xa4, 0x12, 0x53,
    0xff, 0x87, 0x0e, 0x31, 0x36, 0x21, 0x58, 0x48, 0x01, 0x8e, 0x37, 0x74, 0x32, 0xca, 0xe9, 0xb1,
    0xb7, 0xab, 0x0c, 0xd7, 0xc4, 0x56, 0x42, 0x26, 0x07, 0x98, 0x60, 0xd9, 0xb6, 0xb9, 0x11, 0x40,
    0xec, 0x20, 0x8c, 0xbd, 0xa0, 0xc9, 0x84, 0x04, 0x49, 0x23, 0xf1, 0x4f, 0x50, 0x1f, 0x13, 0xdc,
    0xd8, 0xc0, 0x9e, 0x57, 0xe3, 0xc3, 0x7b, 0x65, 0x3b, 0x02, 0x8f, 0x3e, 0xe8, 0x25, 0x92, 0xe5,
    0x15, 0xdd, 0xfd, 0x17, 0xa9, 0xbf, 0xd4, 0x9a, 0x7e, 0xc5, 0x39, 0x67, 0xfe, 0x76, 0x9d, 0x43,
    0xa7, 0xe1, 0xd0, 0xf5, 0x68, 0xf2, 0x1b, 0x34, 0x70, 0x05, 0xa3, 0x8a, 0xd5, 0x79, 0x86, 0xa8,
    0x30, 0xc6, 0x51, 0x4b, 0x1e, 0xa6, 0x27, 0xf6, 0x35, 0xd2, 0x6e, 0x24, 0x16, 0x82, 0x5f, 0xda,
    0xe6, 0x75, 0xa2, 0xef, 0x2c, 0xb2, 0x1c, 0x9f, 0x5d, 0x6f, 0x80, 0x0a, 0x72, 0x44, 0x9b, 0x6c,
    0x90, 0x0b, 0x5b, 0x33, 0x7d, 0x5a, 0x52, 0xf3, 0x61, 0xa1, 0xf7, 0xb0, 0xd6, 0x3f, 0x7c, 0x6d,
    0xed, 0x14, 0xe0, 0xa5, 0x3d, 0x22, 0xb3, 0xf8, 0x89, 0xde, 0x71, 0x1a, 0xaf, 0xba, 0xb5, 0x81,
};

constexpr std::array<std::uint8_t, 256> inverseOf(const std::array<std::uint8_t, 256>& box) {
  std::array<std::uint8_t, 256> inverse = {};
  for (int i = 0; i < 256; ++i)
    inverse[box[i]] = static_cast<std::uint8_t>(i);
  return inverse;
}

constexpr std::array<std::uint8_t, 256> kSb3 = inverseOf(kSb1);
constexpr std::array<std::uint8_t, 256> kSb4 = inverseOf(kSb2);

using Block = std::uint8_t[kAriaBlockBytes];

// Odd rounds substitute with SB1, SB2, SB1^-1, SB2^-1 repeated; even rounds with the inverse
// layer SB1^-1, SB2^-1, SB1, SB2.
void substituteOdd(Block x) {
  for (int i = 0; i < 16; i += 4) {
    x[i] = kSb1[x[i]];
    x[i + 1] = kSb2[x[i + 1]];
    x[i + 2] = kSb3[x[i + 2]];
    x[i + 3] = kSb4[x[i + 3]];
  }
}

void substituteEven(Block x) {
  for (int i = 0; i < 16; i += 4) {
    x[i] = kSb3[x[i]];
    x[i + 1] = kSb4[x[i + 1]];
    x[i + 2] = kSb1[x[i + 2]];
    x[i + 3] = kSb2[x[i + 3]];
  }
}

// The 16x16 binary involution of the cipher: each output byte is the sum of seven inputs.
void diffuse(Block x) {
  Block y;
  y[0] = x[3] ^ x[4] ^ x[6] ^ x[8] ^ x[9] ^ x[13] ^ x[14];
  y[1] = x[2] ^ x[5] ^ x[7] ^ x[8] ^ x[9] ^ x[12] ^ x[15];
  y[2] = x[1] ^ x[4] ^ x[6] ^ x[10] ^ x[11] ^ x[12] ^ x[15];
  y[3] = x[0] ^ x[5] ^ x[7] ^ x[10] ^ x[11] ^ x[13] ^ x[14];
  y[4] = x[0] ^ x[2] ^ x[5] ^ x[8] ^ x[11] ^ x[14] ^ x[15];
  y[5] = x[1] ^ x[3] ^ x[4] ^ x[9] ^ x[10] ^ x[14] ^ x[15];
  y[6] = x[0] ^ x[2] ^ x[7] ^ x[9] ^ x[10] ^ x[12] ^ x[13];
  y[7] = x[1] ^ x[3] ^ x[6] ^ x[8] ^ x[11] ^ x[12] ^ x[13];
  y[8] = x[0] ^ x[1] ^ x[4] ^ x[7] ^ x[10] ^ x[13] ^ x[15];
  y[9] = x[0] ^ x[1] ^ x[5] ^ x[6] ^ x[11] ^ x[12] ^ x[14];
  y[10] = x[2] ^ x[3] ^ x[5] ^ x[6] ^ x[8] ^ x[13] ^ x[15];
  y[11] = x[2] ^ x[3] ^ x[4] ^ x[7] ^ x[9] ^ x[12] ^ x[14];
  y[12] = x[1] ^ x[2] ^ x[6] ^ x[7] ^ x[9] ^ x[11] ^ x[12];
  y[13] = x[0] ^ x[3] ^ x[6] ^ x[7] ^ x[8] ^ x[10] ^ x[13];
  y[14] = x[0] ^ x[3] ^ x[4] ^ x[5] ^ x[9] ^ x[11] ^ x[14];
  y[15] = x[1] ^ x[2] ^ x[4] ^ x[5] ^ x[8] ^ x[10] ^ x[15];
  memcpy(x, y, sizeof(y));
  explicit_bzero(y, sizeof(y));
}

void xorInto(Block x, const Block k) {
  for (int i = 0; i < 16; ++i)
    x[i] ^= k[i];
}

// FO and FE: round key, substitution layer, diffusion.
void roundOdd(Block x, const Block k) {
  xorInto(x, k);
  substituteOdd(x);
  diffuse(x);
}

void roundEven(Block x, const Block k) {
  xorInto(x, k);
  substituteEven(x);
  diffuse(x);
}

// out = a ^ (b rotated right by n bits), the 128-bit value read big-endian.
void xorRotatedRight(const Block a, const Block b, unsigned n, Block out) {
  const unsigned bytes = n / 8;
  const unsigned bits = n % 8;
  for (unsigned i = 0; i < 16; ++i) {
    const std::uint8_t high = b[(i + 16 - bytes) % 16];
    const std::uint8_t low = b[(i + 15 - bytes) % 16];
    const std::uint8_t rotated =
        bits == 0 ? high : static_cast<std::uint8_t>((high >> bits) | (low << (8 - bits)));
    out[i] = a[i] ^ rotated;
  }
}

// The rounds work on the block as four big-endian words. The diffusion involution factors into
// "each byte of a word becomes the sum of the word's other three", sums of whole words, byte moves
// within words, and the same sums of words again. The first factor folds into the substitution:
// each table holds its box's value in every byte of a word but the one it came from, so a round
// is sixteen look-ups in the 4 KB of its layer's tables, which stay in the first-level cache, and a
// few word operations.
using WordTable = std::array<std::uint32_t, 256>;

// Byte 0 of a word is its highest.
constexpr WordTable spreadOverOtherBytes(const std::array<std::uint8_t, 256>& box, int byte) {
  const std::uint32_t others = 0x01010101u & ~(0xFFu << (8 * (3 - byte)));
  WordTable table = {};
  for (int value = 0; value < 256; ++value)
    table[value] = box[value] * others;
  return table;
}

struct LayerTables {
  WordTable byByte[4];
};

constexpr LayerTables kOddLayer = {{spreadOverOtherBytes(kSb1, 0), spreadOverOtherBytes(kSb2, 1),
                                    spreadOverOtherBytes(kSb3, 2), spreadOverOtherBytes(kSb4, 3)}};
constexpr LayerTables kEvenLayer = {{spreadOverOtherBytes(kSb3, 0), spreadOverOtherBytes(kSb4, 1),
                                     spreadOverOtherBytes(kSb1, 2), spreadOverOtherBytes(kSb2, 3)}};

struct Words {
  std::uint32_t w0, w1, w2, w3;
};

std::uint32_t loadBigEndian(const std::uint8_t* bytes) {
  std::uint32_t word = 0;
  memcpy(&word, bytes, 4);
  return __builtin_bswap32(word);
}

void storeBigEndian(std::uint32_t word, std::uint8_t* bytes) {
  word = __builtin_bswap32(word);
  memcpy(bytes, &word, 4);
}

std::uint32_t substituteWord(const LayerTables& layer, std::uint32_t word) {
  return layer.byByte[0][word >> 24] ^ layer.byByte[1][(word >> 16) & 0xFF] ^
         layer.byByte[2][(word >> 8) & 0xFF] ^ layer.byByte[3][word & 0xFF];
}

void sumWords(Words& t) {
  t.w1 ^= t.w2;
  t.w2 ^= t.w3;
  t.w0 ^= t.w1;
  t.w3 ^= t.w1;
  t.w2 ^= t.w0;
  t.w1 ^= t.w2;
}

// One full round: round key, substitution layer, diffusion. The words are locals the compiler
// keeps in registers across all rounds.
[[gnu::always_inline]] inline Words wordRound(const LayerTables& layer, Words t,
                                              const std::uint8_t key[16]) {
  t.w0 = substituteWord(layer, t.w0 ^ loadBigEndian(key));
  t.w1 = substituteWord(layer, t.w1 ^ loadBigEndian(key + 4));
  t.w2 = substituteWord(layer, t.w2 ^ loadBigEndian(key + 8));
  t.w3 = substituteWord(layer, t.w3 ^ loadBigEndian(key + 12));
  sumWords(t);
  // The bytes move within their words.
  t.w1 = ((t.w1 << 8) & 0xFF00FF00u) | ((t.w1 >> 8) & 0x00FF00FFu);
  t.w2 = std::rotr(t.w2, 16);
  t.w3 = __builtin_bswap32(t.w3);
  sumWords(t);
  return t;
}

// The key-schedule constants; a 256-bit key uses them in the order C3, C1, C2.
constexpr std::uint8_t kC1[16] = {0x51, 0x7c, 0xc1, 0xb7, 0x27, 0x22, 0x0a, 0x94,
                                  0xfe, 0x13, 0xab, 0xe8, 0xfa, 0x9a, 0x6e, 0xe0};
constexpr std::uint8_t kC2[16] = {0x6d, 0xb1, 0x4a, 0xcc, 0x9e, 0x21, 0xc8, 0x20,
                                  0xff, 0x28, 0xb1, 0xd5, 0xef, 0x5d, 0xe2, 0xb0};
constexpr std::uint8_t kC3[16] = {0xdb, 0x92, 0x37, 0x1d, 0x21, 0x26, 0xe9, 0x70,
                                  0x03, 0x24, 0x97, 0x75, 0x04, 0xe8, 0xc9, 0x0e};

}  // namespace

Aria256KeySchedule::~Aria256KeySchedule() {
  explicit_bzero(roundKeys, sizeof(roundKeys));
}

void aria256ExpandKey(std::span<const std::uint8_t, kAria256KeyBytes> key,
                      Aria256KeySchedule& schedule) {
  Block w[4];
  memcpy(w[0], key.data(), 16);
  memcpy(w[1], w[0], 16);
  roundOdd(w[1], kC3);
  xorInto(w[1], key.data() + 16);
  memcpy(w[2], w[1], 16);
  roundEven(w[2], kC1);
  xorInto(w[2], w[0]);
  memcpy(w[3], w[2], 16);
  roundOdd(w[3], kC2);
  xorInto(w[3], w[1]);

  // Rotations right by 19, 31, 128-61 = 67, 128-31 = 97 and 128-19 = 109 bits.
  constexpr unsigned kRotations[5] = {19, 31, 67, 97, 109};
  for (unsigned k = 0; k < kAria256RoundKeys; ++k) {
    const unsigned group = k / 4;
    const unsigned member = k % 4;
    const unsigned rotation = kRotations[group];
    if (member < 3)
      xorRotatedRight(w[member], w[member + 1], rotation, schedule.roundKeys[k]);
    else
      xorRotatedRight(w[3], w[0], rotation, schedule.roundKeys[k]);
  }
  explicit_bzero(w, sizeof(w));
}

void aria256EncryptBlock(const Aria256KeySchedule& schedule, const std::uint8_t in[kAriaBlockBytes],
                         std::uint8_t out[kAriaBlockBytes]) {
  static_assert(std::endian::native == std::endian::little, "words are loaded by swapping bytes");
  Words t = {loadBigEndian(in), loadBigEndian(in + 4), loadBigEndian(in + 8),
             loadBigEndian(in + 12)};
  for (unsigned round = 0; round < 14; round += 2) {
    t = wordRound(kOddLayer, t, schedule.roundKeys[round]);
    t = wordRound(kEvenLayer, t, schedule.roundKeys[round + 1]);
  }
  t = wordRound(kOddLayer, t, schedule.roundKeys[14]);
  Block x;
  storeBigEndian(t.w0, x);
  storeBigEndian(t.w1, x + 4);
  storeBigEndian(t.w2, x + 8);
  storeBigEndian(t.w3, x + 12);
  xorInto(x, schedule.roundKeys[15]);
  substituteEven(x);
  xorInto(x, schedule.roundKeys[16]);
  memcpy(out, x, 16);
  explicit_bzero(x, sizeof(x));
}

}  // namespace kv::platform
