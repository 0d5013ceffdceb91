// Loads and stores of little-endian integers and IEEE-754 doubles in byte buffers. Callers
// check bounds first; these only move bytes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace kv {

template <typename T>
inline T loadLittleEndian(const std::byte* at) {
  static_assert(std::is_integral_v<T> && std::is_unsigned_v<T>);
  T value = 0;
  for (std::size_t i = 0; i < sizeof(T); ++i)
    value |= static_cast<T>(std::to_integer<T>(at[i])) << (8 * i);
  return value;
}

template <typename T>
inline void storeLittleEndian(std::byte* at, T value) {
  static_assert(std::is_integral_v<T> && std::is_unsigned_v<T>);
  for (std::size_t i = 0; i < sizeof(T); ++i)
    at[i] = static_cast<std::byte>((value >> (8 * i)) & 0xFF);
}

inline std::uint16_t loadU16Le(const std::byte* at) {
  return loadLittleEndian<std::uint16_t>(at);
}
inline std::uint32_t loadU32Le(const std::byte* at) {
  return loadLittleEndian<std::uint32_t>(at);
}
inline std::uint64_t loadU64Le(const std::byte* at) {
  return loadLittleEndian<std::uint64_t>(at);
}
inline double loadF64Le(const std::byte* at) {
  return std::bit_cast<double>(loadU64Le(at));
}

inline void storeU16Le(std::byte* at, std::uint16_t v) {
  storeLittleEndian(at, v);
}
inline void storeU32Le(std::byte* at, std::uint32_t v) {
  storeLittleEndian(at, v);
}
inline void storeU64Le(std::byte* at, std::uint64_t v) {
  storeLittleEndian(at, v);
}
inline void storeF64Le(std::byte* at, double v) {
  storeU64Le(at, std::bit_cast<std::uint64_t>(v));
}

// Appends v least significant byte first, as cache keys spell their words.
inline void appendU64LE(std::vector<std::uint8_t>& out, std::uint64_t v) {
  for (int shift = 0; shift < 64; shift += 8)
    out.push_back(static_cast<std::uint8_t>(v >> shift));
}

}  // namespace kv
