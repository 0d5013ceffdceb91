// Slicing-by-8 engine for reflected 32-bit CRCs: same register results as the bit-at-a-time
// definition, eight bytes per step through eight 256-entry tables built at compile time.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace kv::internal {

using CrcTables = std::array<std::array<std::uint32_t, 256>, 8>;

// Table 0 is the classic byte table; table k advances a byte that sits k positions further
// back, so eight table lookups replace 64 single-bit steps.
constexpr CrcTables makeCrcTables(std::uint32_t reflectedPolynomial) {
  CrcTables tables{};
  for (std::uint32_t byte = 0; byte < 256; ++byte) {
    std::uint32_t crc = byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ ((crc & 1u) ? reflectedPolynomial : 0u);
    tables[0][byte] = crc;
  }
  for (std::size_t k = 1; k < 8; ++k) {
    for (std::size_t byte = 0; byte < 256; ++byte) {
      const std::uint32_t previous = tables[k - 1][byte];
      tables[k][byte] = (previous >> 8) ^ tables[0][previous & 0xFFu];
    }
  }
  return tables;
}

// Feeds bytes into the register; no initial value or final complement is applied here.
inline std::uint32_t crcSlicingUpdate(const CrcTables& t, std::uint32_t crc, const unsigned char* p,
                                      std::size_t length) {
  while (length >= 8) {
    const std::uint32_t low =
        crc ^ (static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
               static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24);
    crc = t[7][low & 0xFFu] ^ t[6][(low >> 8) & 0xFFu] ^ t[5][(low >> 16) & 0xFFu] ^
          t[4][low >> 24] ^ t[3][p[4]] ^ t[2][p[5]] ^ t[1][p[6]] ^ t[0][p[7]];
    p += 8;
    length -= 8;
  }
  while (length > 0) {
    crc = (crc >> 8) ^ t[0][(crc ^ *p) & 0xFFu];
    ++p;
    --length;
  }
  return crc;
}

}  // namespace kv::internal
