// The ARIA block cipher with a 256-bit key, encryption direction only (GCM needs no other).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace kv::platform {

inline constexpr std::size_t kAriaBlockBytes = 16;
inline constexpr std::size_t kAria256KeyBytes = 32;
// 16 rounds use 17 round keys: one per round and the final whitening key.
inline constexpr std::size_t kAria256RoundKeys = 17;

// The expanded round keys; wiped when the object goes away, so a schedule never outlives its
// use in memory.
struct Aria256KeySchedule {
  std::uint8_t roundKeys[kAria256RoundKeys][kAriaBlockBytes] = {};

  Aria256KeySchedule() = default;
  ~Aria256KeySchedule();
  Aria256KeySchedule(const Aria256KeySchedule&) = delete;
  Aria256KeySchedule& operator=(const Aria256KeySchedule&) = delete;
};

void aria256ExpandKey(std::span<const std::uint8_t, kAria256KeyBytes> key,
                      Aria256KeySchedule& schedule);

void aria256EncryptBlock(const Aria256KeySchedule& schedule, const std::uint8_t in[kAriaBlockBytes],
                         std::uint8_t out[kAriaBlockBytes]);

}  // namespace kv::platform
