// The per-user key that protected data is sealed under: 32 random bytes in an owner-only file of
// an owner-only folder inside the user's data folder. Its bytes never leave this layer in text.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace kv::platform {

inline constexpr std::size_t kUserKeyBytes = 32;

// The key's bytes, wiped when the object goes away.
struct UserKey {
  std::array<std::uint8_t, kUserKeyBytes> bytes = {};

  UserKey() = default;
  ~UserKey();
  UserKey(const UserKey&) = delete;
  UserKey& operator=(const UserKey&) = delete;
};

// "<userDataFolder()>/keys/protect.key"; empty when there is no user data folder.
std::filesystem::path userKeyPath();

// Reads the key. With create, a missing key is made first: random bytes written to a new
// sibling file (O_CREAT|O_EXCL|O_NOFOLLOW, 0600), flushed, and moved into place without ever
// replacing a key another process made meanwhile. False, with the reason, when the folder is
// not this user's alone, the file is a link, not this user's, open to others or not exactly
// 32 bytes, or (without create) missing; key is then untouched.
bool loadUserKey(UserKey& key, bool create, std::string* reason = nullptr);

}  // namespace kv::platform
