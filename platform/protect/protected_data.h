// Data protected for the current user: sealed with ARIA-256-GCM under the per-user key, bound by
// its associated data to one use, so that only this user's programs can read it back and a seal
// made for one use never opens for another.
//
// A sealed blob: "KVPROT01", a 12-byte random nonce, the 16-byte tag, then the ciphertext.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/protect/user_key.h"

namespace kv::platform {

inline constexpr std::array<std::uint8_t, 8> kProtectedMagic = {'K', 'V', 'P', 'R',
                                                                'O', 'T', '0', '1'};
inline constexpr std::size_t kProtectedHeaderBytes = 8 + 12 + 16;

// Seals plain under the key; false (sealed untouched) when the random generator or the cipher's
// self-test fails.
bool sealWithKey(std::span<const std::uint8_t, kUserKeyBytes> key, std::string_view associated,
                 std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& sealed);

// Opens a blob sealed under the key for the same associated data; false (plain untouched) for
// anything else: too short, another magic, another key or use, or a changed byte.
bool openWithKey(std::span<const std::uint8_t, kUserKeyBytes> key, std::string_view associated,
                 std::span<const std::uint8_t> sealed, std::vector<std::uint8_t>& plain);

// Seals under the user's key, making the key on first use.
bool protectForUser(std::string_view associated, std::span<const std::uint8_t> plain,
                    std::vector<std::uint8_t>& sealed, std::string* reason = nullptr);

// Opens with the user's key; never makes a key (without one nothing can have been sealed).
bool unprotectForUser(std::string_view associated, std::span<const std::uint8_t> sealed,
                      std::vector<std::uint8_t>& plain);

}  // namespace kv::platform
