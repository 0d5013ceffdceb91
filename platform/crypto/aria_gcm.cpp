// ARIA-256-GCM: counter-mode keystream from the pre-counter block, GHASH over the associated
// data, the ciphertext and their bit lengths, and a constant-time tag comparison.
#include "platform/crypto/aria_gcm.h"

#include <string.h>

#include <algorithm>

#include "platform/compute/worker_pool.h"
#include "platform/crypto/aria256.h"
#include "platform/crypto/gcm_multiply.h"
#include "platform/sysinfo/host_facts.h"

namespace kv::platform {

namespace {

// Encrypts and authenticates data, or checks and deciphers it. ariaGcm checks the sizes, expands
// the key and builds the pre-counter block from the nonce; applyKeystream then XORs the data slice
// by slice, and computeTag runs the associated data, ciphertext and lengths through Ghash. The tag
// covers the ciphertext, so encryption ciphers first and tags second, while decryption tags first
// and ciphers only after a match. loadBlock and storeBlock convert between bytes and big-endian
// halves, a short block being filled up with zeros.
GcmBlock loadBlock(const std::uint8_t* bytes, std::size_t count) {
  std::uint8_t padded[16] = {};
  memcpy(padded, bytes, count);
  GcmBlock block;
  for (int i = 0; i < 8; ++i) {
    block.hi = (block.hi << 8) | padded[i];
    block.lo = (block.lo << 8) | padded[8 + i];
  }
  return block;
}

void storeBlock(const GcmBlock& block, std::uint8_t* bytes) {
  for (int i = 0; i < 8; ++i) {
    bytes[i] = static_cast<std::uint8_t>(block.hi >> (56 - 8 * i));
    bytes[8 + i] = static_cast<std::uint8_t>(block.lo >> (56 - 8 * i));
  }
}

// A running hash: state_ starts at zero, and each block is XORed in before a multiplication by the
// key, so the order of the calls matters. Copying is deleted so that no second object holds the
// key.
class Ghash {
 public:
  explicit Ghash(GcmBlock key) : key_(key), clmul_(gcmClmulAvailable()) {}
  ~Ghash() {
    // explicit_bzero, because the compiler may drop a plain memset on an object that is about to
    // end.
    explicit_bzero(&key_, sizeof(key_));
    explicit_bzero(&state_, sizeof(state_));
  }
  Ghash(const Ghash&) = delete;
  Ghash& operator=(const Ghash&) = delete;

  void absorb(GcmBlock block) {
    state_.hi ^= block.hi;
    state_.lo ^= block.lo;
    state_ = clmul_ ? gcmMultiplyClmul(state_, key_) : gcmMultiply(state_, key_);
  }

  // Whole blocks, the last one zero-padded.
  void absorbPadded(std::span<const std::uint8_t> bytes) {
    for (std::size_t at = 0; at < bytes.size(); at += 16)
      absorb(loadBlock(bytes.data() + at, std::min<std::size_t>(16, bytes.size() - at)));
  }

  GcmBlock value() const { return state_; }

 private:
  GcmBlock key_;
  GcmBlock state_;
  bool clmul_;
};

// Counter mode makes every block's keystream independent, so a large input is split into slices
// that threads cipher side by side. Below this size the threads' start costs more than it saves.
constexpr std::size_t kThreadedKeystreamBytes = std::size_t{1} << 20;
// Must stay a multiple of 16: a slice's first counter is its byte offset divided by the block
// size, here 16384 blocks for each slice before it.
constexpr std::size_t kKeystreamSliceBytes = std::size_t{256} << 10;
constexpr unsigned kMaxKeystreamThreads = 4;
static_assert(kThreadedKeystreamBytes / kKeystreamSliceBytes >= kMaxKeystreamThreads,
              "a threaded input has a slice for every thread");

// XORs into output the keystream of the blocks of input, the first of which is counter block
// first after the pre-counter; input and output may be the same.
void applyKeystreamFrom(const Aria256KeySchedule& schedule, const std::uint8_t preCounter[16],
                        std::uint32_t first, std::span<const std::uint8_t> input,
                        std::uint8_t* output) {
  std::uint8_t counter[16];
  memcpy(counter, preCounter, 16);
  std::uint32_t count = (std::uint32_t{counter[12]} << 24) | (std::uint32_t{counter[13]} << 16) |
                        (std::uint32_t{counter[14]} << 8) | counter[15];
  // Slice 1 has first = 16384, so after a pre-counter ending in 1 its first block uses counter
  // 16386. The sum wraps modulo 2^32 and never carries into the nonce bytes.
  count += first;
  std::uint8_t stream[16];
  for (std::size_t at = 0; at < input.size(); at += 16) {
    ++count;  // inc32: only the last four bytes count
    for (int i = 0; i < 4; ++i)
      counter[12 + i] = static_cast<std::uint8_t>(count >> (24 - 8 * i));
    aria256EncryptBlock(schedule, counter, stream);
    const std::size_t n = std::min<std::size_t>(16, input.size() - at);
    for (std::size_t i = 0; i < n; ++i)
      output[at + i] = input[at + i] ^ stream[i];
  }
  explicit_bzero(stream, sizeof(stream));
}

// XORs the keystream from counter 2 on into output; input and output may be the same.
void applyKeystream(const Aria256KeySchedule& schedule, const std::uint8_t preCounter[16],
                    std::span<const std::uint8_t> input, std::uint8_t* output) {
  // Small inputs, the common case, do not ask how many processors there are.
  const unsigned workers = input.size() < kThreadedKeystreamBytes
                               ? 0u
                               : std::min(usableProcessorCount(), kMaxKeystreamThreads) - 1;
  // Slices write separate ranges of output and only read the schedule and pre-counter, so they
  // need no lock.
  const auto slice = [&](std::uint64_t k) {
    const std::size_t at = static_cast<std::size_t>(k) * kKeystreamSliceBytes;
    const std::span<const std::uint8_t> part =
        input.subspan(at, std::min(kKeystreamSliceBytes, input.size() - at));
    applyKeystreamFrom(schedule, preCounter, static_cast<std::uint32_t>(at / kAriaBlockBytes), part,
                       output + at);
  };
  // The slice count is rounded up: 1,000,000 bytes make 4 slices, the last of 213,568 bytes, and
  // an empty input makes none.
  runOnNewWorkers(workers, (input.size() + kKeystreamSliceBytes - 1) / kKeystreamSliceBytes, slice);
}

// The tag is the GHASH value XORed with the encrypted pre-counter block. The hash key is the
// encryption of the zero block, so it depends on the cipher key alone.
void computeTag(const Aria256KeySchedule& schedule, const std::uint8_t preCounter[16],
                std::span<const std::uint8_t> associated, std::span<const std::uint8_t> ciphertext,
                std::uint8_t tag[16]) {
  const std::uint8_t zero[16] = {};
  std::uint8_t hashKey[16];
  aria256EncryptBlock(schedule, zero, hashKey);
  Ghash ghash(loadBlock(hashKey, 16));
  explicit_bzero(hashKey, sizeof(hashKey));
  // Each part is padded by itself, so the ciphertext starts on a fresh block, and the closing
  // lengths tell real zeros from padding: 16 associated and 37 ciphertext bytes end with 128 and
  // 296.
  ghash.absorbPadded(associated);
  ghash.absorbPadded(ciphertext);
  ghash.absorb(GcmBlock{static_cast<std::uint64_t>(associated.size()) * 8,
                        static_cast<std::uint64_t>(ciphertext.size()) * 8});
  std::uint8_t mask[16];
  aria256EncryptBlock(schedule, preCounter, mask);
  storeBlock(ghash.value(), tag);
  for (int i = 0; i < 16; ++i)
    tag[i] ^= mask[i];
  explicit_bzero(mask, sizeof(mask));
}

}  // namespace

bool ariaGcm(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
             std::span<const std::uint8_t> associated, std::span<const std::uint8_t> input,
             std::span<std::uint8_t> output, std::span<std::uint8_t> tag, bool encrypt) {
  // This comes before any other use: first<32> below needs a key of at least 32 bytes, and the
  // byte limits keep the 32-bit counter from repeating and the bit lengths from overflowing.
  if (key.size() != kAria256KeyBytes || nonce.size() != kGcmNonceBytes ||
      tag.size() != kGcmTagBytes || input.size() != output.size() ||
      input.size() > kGcmMaxInputBytes || associated.size() > kGcmMaxAssociatedBytes)
    return false;
  Aria256KeySchedule schedule;
  aria256ExpandKey(key.first<kAria256KeyBytes>(), schedule);
  std::uint8_t preCounter[16] = {};
  memcpy(preCounter, nonce.data(), kGcmNonceBytes);
  // Counter 1 is kept for the tag mask; the data starts at 2 because applyKeystreamFrom increments
  // before it encrypts.
  preCounter[15] = 1;
  if (encrypt) {
    applyKeystream(schedule, preCounter, input, output.data());
    // The tag is taken from output, which now holds the ciphertext; input may be the same buffer.
    computeTag(schedule, preCounter, associated, output, tag.data());
    return true;
  }
  std::uint8_t expected[16];
  computeTag(schedule, preCounter, associated, input, expected);
  // The OR gathers the differing bits of all 16 bytes without an early exit, so the time does not
  // tell where a mismatch lies. 0x5a against 0x5b leaves 0x01.
  std::uint8_t difference = 0;
  for (int i = 0; i < 16; ++i)
    difference |= static_cast<std::uint8_t>(expected[i] ^ tag[i]);
  explicit_bzero(expected, sizeof(expected));
  if (difference != 0) return false;
  applyKeystream(schedule, preCounter, input, output.data());
  return true;
}

bool ariaGcmSelfTest() {
  // The ARIA-256 example: key 00..1f, plaintext 00 11 .. ff.
  std::uint8_t key[32];
  for (int i = 0; i < 32; ++i)
    key[i] = static_cast<std::uint8_t>(i);
  std::uint8_t block[16];
  for (int i = 0; i < 16; ++i)
    block[i] = static_cast<std::uint8_t>(i * 0x11);
  constexpr std::uint8_t kBlockExpected[16] = {0xf9, 0x2b, 0xd7, 0xc7, 0x9f, 0xb7, 0x2e, 0x2f,
                                               0x2b, 0x8f, 0x80, 0xc1, 0x97, 0x2d, 0x24, 0xfc};
  bool passed = true;
  {
    Aria256KeySchedule schedule;
    aria256ExpandKey(std::span<const std::uint8_t, kAria256KeyBytes>(key), schedule);
    aria256EncryptBlock(schedule, block, block);
    passed = memcmp(block, kBlockExpected, 16) == 0;
  }

  std::uint8_t nonce[kGcmNonceBytes];
  for (int i = 0; i < 12; ++i)
    nonce[i] = static_cast<std::uint8_t>(0xa0 + i);
  std::uint8_t associated[16];
  for (int i = 0; i < 16; ++i)
    associated[i] = static_cast<std::uint8_t>(0x30 + i);
  // 37 bytes make two whole blocks and one of 5, so a partial block is tested too.
  std::uint8_t plain[37];
  for (int i = 0; i < 37; ++i)
    plain[i] = static_cast<std::uint8_t>(i * 7 + 1);
  // Computed once with an independent ARIA-256-GCM implementation.
  constexpr std::uint8_t kCipherExpected[37] = {
      0x52, 0x41, 0x03, 0xf0, 0xdf, 0xc8, 0xa2, 0x83, 0xfe, 0x1c, 0x35, 0x2c, 0x47,
      0x9f, 0x2c, 0x2c, 0xc1, 0x33, 0x5a, 0xd0, 0xe6, 0x41, 0xa2, 0x24, 0xe7, 0x93,
      0x8e, 0x80, 0xd1, 0xc8, 0x60, 0xb6, 0x80, 0xee, 0xd6, 0xd5, 0xa6};
  constexpr std::uint8_t kTagExpected[16] = {0x99, 0x84, 0xd2, 0x90, 0x44, 0xbc, 0x04, 0x19,
                                             0x36, 0xfe, 0x8d, 0xd4, 0x37, 0xd9, 0x05, 0x56};
  std::uint8_t cipher[37];
  std::uint8_t tag[kGcmTagBytes];
  // The call stands first so that GCM runs even after a failed block test, whose result is then
  // kept by the second operand.
  passed = ariaGcm(key, nonce, associated, plain, cipher, tag, true) && passed &&
           memcmp(cipher, kCipherExpected, sizeof(cipher)) == 0 &&
           memcmp(tag, kTagExpected, sizeof(tag)) == 0;
  explicit_bzero(key, sizeof(key));
  return passed;
}

bool ariaGcmSelfTestPassed() {
  // Concurrent first callers wait for a single run. An exception leaving the initializer would
  // leave the static unset and the next call would test again, so it is turned into false here.
  static const bool passed = [] {
    try {
      return ariaGcmSelfTest();
    } catch (...) {
      return false;
    }
  }();
  return passed;
}

}  // namespace kv::platform
