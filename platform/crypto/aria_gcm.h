// ARIA-256 in Galois/Counter Mode with a 96-bit nonce and a full 16-byte tag, and the
// one-time self-test that every sealing operation requires.
#pragma once

#include <cstdint>
#include <span>

namespace kv::platform {

inline constexpr std::size_t kGcmNonceBytes = 12;
inline constexpr std::size_t kGcmTagBytes = 16;
// The 32-bit block counter starts at 2 for the data: at most 2^32 - 2 blocks.
inline constexpr std::uint64_t kGcmMaxInputBytes = 68'719'476'704ull;  // 2^36 - 32
// The bit length of the associated data must fit in 64 bits.
inline constexpr std::uint64_t kGcmMaxAssociatedBytes = (1ull << 61) - 1;

// Encrypts input into output and writes tag, or (encrypt false) checks tag over the input
// ciphertext in constant time and only then deciphers into output. False on a size fault or
// a tag mismatch; output is not written in either case of failure of a decryption.
bool ariaGcm(std::span<const std::uint8_t> key, std::span<const std::uint8_t> nonce,
             std::span<const std::uint8_t> associated, std::span<const std::uint8_t> input,
             std::span<std::uint8_t> output, std::span<std::uint8_t> tag, bool encrypt);

// Runs the known-answer test once per process (an exception counts as a failure) and returns
// its cached result.
bool ariaGcmSelfTestPassed();

// The known-answer test itself: one ARIA-256 block and one GCM seal against fixed bytes.
bool ariaGcmSelfTest();

}  // namespace kv::platform
