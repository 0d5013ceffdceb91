// The bit-level encodings: each number form, handles, the modular numbers and the CRC.
#include "dwg/writer/dwg_bit_writer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kv::dwg {
namespace {

// The written bits as a string of 0 and 1.
std::string bitString(const BitWriter& w) {
  std::string out;
  // Bits fill each byte from its highest one down. Bit 10, for example, is in byte 10 >> 3 = 1 and
  // is reached by a shift of 7 - 2 = 5.
  for (std::uint64_t i = 0; i < w.bitCount(); ++i)
    out += ((w.bytes()[i >> 3] >> (7 - (i & 7))) & 1) ? '1' : '0';
  return out;
}

TEST(DwgBitWriter, NumbersTakeTheirShortestForms) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*write)(BitWriter&);
    const char* bits;
  };
  // The first two bits choose the form. For a bit-short, 10 means 0, 11 means 256, 01 is followed
  // by one unsigned byte and 00 by the whole value, low byte first: 0x1234 gives 0x34, then 0x12.
  // The byte form has no sign, so -1 needs all 16 bits.
  const Case cases[] = {
      {"bit-short 0", [](BitWriter& w) { w.bitShort(0); }, "10"},
      {"bit-short 256", [](BitWriter& w) { w.bitShort(256); }, "11"},
      {"bit-short 5", [](BitWriter& w) { w.bitShort(5); }, "0100000101"},
      {"bit-short 0x1234", [](BitWriter& w) { w.bitShort(0x1234); },
       "00"
       "00110100"
       "00010010"},
      {"bit-short -1", [](BitWriter& w) { w.bitShort(-1); },
       "00"
       "11111111"
       "11111111"},
      {"bit-long 0", [](BitWriter& w) { w.bitLong(0); }, "10"},
      {"bit-long 255", [](BitWriter& w) { w.bitLong(255); },
       "01"
       "11111111"},
      {"bit-long 256", [](BitWriter& w) { w.bitLong(256); },
       "00"
       "00000000"
       "00000001"
       "00000000"
       "00000000"},
      {"bit-double 1", [](BitWriter& w) { w.bitDouble(1.0); }, "01"},
      {"bit-double 0", [](BitWriter& w) { w.bitDouble(0.0); }, "10"},
      {"bit-double -0 is written whole", [](BitWriter& w) { w.bitDouble(-0.0); },
       "00"
       "00000000"
       "00000000"
       "00000000"
       "00000000"
       "00000000"
       "00000000"
       "00000000"
       "10000000"},
      // The eight bytes of 1.0 from the lowest: six zero bytes, then 0xF0 and 0x3F.
      {"whole bit-double 1", [](BitWriter& w) { w.wholeBitDouble(1.0); },
       "00"
       "000000000000000000000000000000000000000000000000"
       "11110000"
       "00111111"},
      {"default double equal", [](BitWriter& w) { w.defaultDouble(2.5, 2.5); }, "00"},
      {"handle 0x1A2 hard pointer", [](BitWriter& w) { w.handle(HandleCode::kHardPointer, 0x1A2); },
       "0101"
       "0010"
       "00000001"
       "10100010"},
      {"handle 0", [](BitWriter& w) { w.handle(HandleCode::kHardOwner, 0); },
       "0011"
       "0000"},
      {"thickness 0 and plain extrusion",
       [](BitWriter& w) {
         // Each default costs a single bit here: one for thickness 0 and one for the extrusion (0,
         // 0, 1).
         w.thickness(0.0);
         w.extrusion({0.0, 0.0, 1.0});
       },
       "11"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BitWriter w;
    c.write(w);
    EXPECT_EQ(bitString(w), c.bits);
  }
}

TEST(DwgBitWriter, DefaultDoublesPatchOnlyTheBytesThatDiffer) {
  // Each form must restore the value from the default the reader holds.
  struct Case {
    double value;
    double defaultValue;
    std::uint64_t bits;
  };
  // Two bits choose the form, then come the bytes to patch. Adding 1e-15 to 1.0 changes only the
  // lowest mantissa bits, so 4 bytes do. Adding 2^-20 sets mantissa bit 32, in the fifth byte,
  // which takes the 6-byte form. -7.25 differs from 1e10 in the top bytes too and is written
  // whole.
  const Case cases[] = {
      {1.0 + 1e-15, 1.0, 2 + 32}, {1.0 + 0x1p-20, 1.0, 2 + 48}, {-7.25, 1e10, 2 + 64}};
  for (const Case& c : cases) {
    BitWriter w;
    w.defaultDouble(c.value, c.defaultValue);
    EXPECT_EQ(w.bitCount(), c.bits) << c.value;
  }
}

TEST(DwgBitWriter, AppendKeepsBitsOffTheByteBoundary) {
  BitWriter inner;
  inner.bits(0b101, 3);
  BitWriter outer;
  outer.bit(true);
  outer.append(inner);
  outer.rawChar(0xFF);
  EXPECT_EQ(bitString(outer),
            "1101"
            "11111111");
  // 1 + 3 + 8 bits are already written, so this long starts at bit 12, in the middle of a byte.
  // The patch takes that same bit position and must leave the bits on both sides alone.
  outer.rawLong(0);
  outer.patchRawLong(12, 0x01020304);
  EXPECT_EQ(bitString(outer).substr(12, 32),
            "00000100"
            "00000011"
            "00000010"
            "00000001");
}

TEST(DwgBitWriter, ModularNumbersAndCrc) {
  // The last byte keeps bit 0x40 for the sign, so -5 becomes 0x05 + 0x40 = 0x45. A set top bit
  // means more follows: 200 gives its low seven bits 0x48 + 0x80 = 0xC8, then 0x01.
  std::vector<std::uint8_t> out;
  appendModularChar(out, 0x3F);
  appendModularChar(out, -5);
  appendModularChar(out, 200);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x3F, 0x45, 0xC8, 0x01}));
  out.clear();
  // Each 16-bit word holds 15 bits, low byte first. 0x8001 leaves 1 with the continuation bit,
  // stored as 01 80, and then the remaining 1 as 01 00.
  appendModularShort(out, 0x8001);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x01, 0x80, 0x01, 0x00}));
  const std::vector<std::uint8_t> text = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(crc16(0, text), 0xBB3D);  // CRC-16/ARC check value
}

}  // namespace
}  // namespace kv::dwg
