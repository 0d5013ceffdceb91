// Narrowing of arena sizes and counts to the 32-bit offsets that records store.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace kv {

// The value itself when it fits in 32 bits; otherwise a std::length_error with the message.
inline std::uint32_t checkedU32(std::uint64_t value, const char* message) {
  if (value > 0xFFFFFFFFull) throw std::length_error(message);
  return static_cast<std::uint32_t>(value);
}

}  // namespace kv
