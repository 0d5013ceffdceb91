// CRC-32 and CRC-32C registers against the bit-at-a-time definition and the standard checks.
#include "core/codec/crc32.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string_view>
#include <vector>

namespace kv {
namespace {

// The definition: XOR each byte into the low byte, then eight single-bit shifts.
std::uint32_t bitwiseUpdate(std::uint32_t crc, const unsigned char* bytes, std::size_t length,
                            std::uint32_t polynomial) {
  // The lowest bit leaves first, so the polynomials passed in must be in bit-reversed form. There
  // is no initial or final inversion here; both belong to the caller.
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= bytes[i];
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ ((crc & 1u) ? polynomial : 0u);
  }
  return crc;
}

// Pairs an update function with the polynomial it should implement, so both checksums go through
// identical tests.
struct Variant {
  const char* name;
  void (*update)(std::uint32_t&, const void*, std::size_t);
  std::uint32_t polynomial;
  std::uint32_t checkValue;  // Standard check over "123456789".
};

const Variant kVariants[] = {
    {"crc32", &crc32Update, 0xEDB88320u, 0xCBF43926u},
    {"crc32c", &crc32cUpdate, 0x82F63B78u, 0xE3069283u},
};

TEST(Crc32, StandardCheckValues) {
  constexpr std::string_view kCheck = "123456789";
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    std::uint32_t crc = 0xFFFFFFFFu;
    v.update(crc, kCheck.data(), kCheck.size());
    // The register starts at all ones and the update leaves it raw, so the caller complements it
    // to get the published value.
    EXPECT_EQ(~crc, v.checkValue);
  }
}

TEST(Crc32, MatchesBitwiseDefinitionOnRandomData) {
  // A fixed seed gives the same data on each run, so a failure can be repeated.
  std::mt19937_64 random(20261216);
  // The spare 16 bytes cover the start offset: the furthest read ends at 7 + 4096 = 4103, within
  // the 4112 available.
  std::vector<unsigned char> data(4096 + 16);
  for (unsigned char& b : data)
    b = static_cast<unsigned char>(random());
  // Lengths around the 8-byte step and odd start offsets exercise the tail and alignment.
  const std::size_t lengths[] = {1, 2, 7, 8, 9, 15, 16, 17, 63, 64, 65, 1000, 4096};
  for (const Variant& v : kVariants) {
    for (std::size_t offset = 0; offset < 8; ++offset) {
      for (std::size_t length : lengths) {
        SCOPED_TRACE(std::string(v.name) + " offset " + std::to_string(offset) + " length " +
                     std::to_string(length));
        // A random start register shows that the update carries on from any state, not just from
        // all ones.
        const std::uint32_t start = static_cast<std::uint32_t>(random());
        std::uint32_t crc = start;
        v.update(crc, data.data() + offset, length);
        EXPECT_EQ(crc, bitwiseUpdate(start, data.data() + offset, length, v.polynomial));
      }
    }
  }
}

TEST(Crc32, FeedingInPiecesEqualsOneCall) {
  std::mt19937_64 random(7);
  std::vector<unsigned char> data(777);
  for (unsigned char& b : data)
    b = static_cast<unsigned char>(random());
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    std::uint32_t whole = 0xFFFFFFFFu;
    v.update(whole, data.data(), data.size());
    std::uint32_t pieces = 0xFFFFFFFFu;
    // The pieces are 3, 500 and 274 bytes. Starting with 3 puts the later calls off the eight-byte
    // step, so a result that depended on where a call begins would show.
    v.update(pieces, data.data(), 3);
    v.update(pieces, data.data() + 3, 500);
    v.update(pieces, data.data() + 503, data.size() - 503);
    EXPECT_EQ(pieces, whole);
  }
}

TEST(Crc32, EmptyInputLeavesRegisterUnchanged) {
  for (const Variant& v : kVariants) {
    SCOPED_TRACE(v.name);
    std::uint32_t crc = 0x12345678u;
    // With length zero the null pointer must not be read.
    v.update(crc, nullptr, 0);
    EXPECT_EQ(crc, 0x12345678u);
  }
}

}  // namespace
}  // namespace kv
