/*
 * Checks that integers and doubles are stored lowest byte first and load back unchanged, whatever
 * the byte order of the machine.
 */
#include "core/codec/little_endian.h"

#include <gtest/gtest.h>
#include <array>
#include <cmath>
#include <limits>

namespace kv {
namespace {

TEST(LittleEndian, LeastSignificantByteComesFirst) {
  std::array<std::byte, 8> bytes{};
  storeU32Le(bytes.data(), 0x01020304u);
  EXPECT_EQ(bytes[0], std::byte{0x04});
  EXPECT_EQ(bytes[3], std::byte{0x01});
  EXPECT_EQ(loadU32Le(bytes.data()), 0x01020304u);
  // The narrower load takes just the first two bytes, 04 03, giving the low half of the value.
  EXPECT_EQ(loadU16Le(bytes.data()), 0x0304u);
}

TEST(LittleEndian, DoublesRoundTripBitForBit) {
  const double values[] = {0.0, -0.0, 1.5, std::numeric_limits<double>::infinity(),
                           std::numeric_limits<double>::denorm_min()};
  for (double value : values) {
    std::array<std::byte, 8> bytes{};
    storeF64Le(bytes.data(), value);
    // Comparing bits catches a lost sign on -0.0, which equals 0.0 as a double.
    EXPECT_EQ(std::bit_cast<std::uint64_t>(loadF64Le(bytes.data())),
              std::bit_cast<std::uint64_t>(value));
  }
  std::array<std::byte, 8> nan{};
  storeF64Le(nan.data(), std::numeric_limits<double>::quiet_NaN());
  EXPECT_TRUE(std::isnan(loadF64Le(nan.data())));
}

}  // namespace
}  // namespace kv
