// Reads back the container of an R2000 file the DWG writer made: the file header and its CRC,
// the section locators, the header and class sections with their sizes and CRCs, and every
// object the object map lists, with its size, CRC, type and own handle. Returns an empty string
// when all hold, else what did not.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "dwg/writer/dwg_bit_writer.h"

namespace kv::test {

// Object checks start from the map: the locators give its place, its handle and offset pairs lead
// to the objects, and the start of the map is also the limit no object may cross. The first check
// that fails ends the walk with its message. The bit reader serves the head of each object; a read
// past the end clears ok_ for good, so several fields can be read before it is tested once.
class DwgCheckBits {
 public:
  explicit DwgCheckBits(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
  bool ok() const { return ok_; }
  // The first bit read ends up highest. Position 10, for example, is byte 1 shifted right by 5.
  std::uint32_t bits(int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) {
      if (position_ >= bytes_.size() * 8) {
        ok_ = false;
        return 0;
      }
      value = (value << 1) | ((bytes_[position_ >> 3] >> (7 - (position_ & 7))) & 1u);
      ++position_;
    }
    return value;
  }
  std::uint32_t bitShort() {
    switch (bits(2)) {
      case 0: {
        // A statement of its own fixes the order of the two reads: low byte first.
        const std::uint32_t low = bits(8);
        return low | (bits(8) << 8);
      }
      case 1:
        return bits(8);
      case 2:
        return 0;
      default:
        return 256;
    }
  }
  // Four bits of code and four of byte count come before the value, whose bytes run from high to
  // low. A count of 0 gives 0.
  std::uint64_t handle(std::uint32_t& code) {
    code = bits(4);
    const std::uint32_t count = bits(4);
    std::uint64_t value = 0;
    for (std::uint32_t i = 0; i < count; ++i)
      value = (value << 8) | bits(8);
    return value;
  }

 private:
  std::span<const std::uint8_t> bytes_;
  std::size_t position_ = 0;
  bool ok_ = true;
};

// There is no bounds check, so the caller must know that four bytes exist at this position. The
// cast keeps the top byte from shifting into the sign of an int.
inline std::uint32_t dwgCheckLe32(std::span<const std::uint8_t> b, std::size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) |
         (static_cast<std::uint32_t>(b[at + 3]) << 24);
}

inline std::string checkDwgContainer(std::span<const std::uint8_t> file) {
  constexpr std::size_t kLocators = 0x19;
  // Three locators of 9 bytes from 25 put the CRC at 52, so a file under 70 bytes is refused
  // before any fixed position is read.
  constexpr std::size_t kCrcAt = kLocators + 27;
  if (file.size() < kCrcAt + 18) return "file shorter than its header";
  if (std::string(file.begin(), file.begin() + 6) != "AC1015") return "not AC1015";
  const std::uint16_t headerCrc = file[kCrcAt] | (file[kCrcAt + 1] << 8);
  if ((dwg::crc16(0, file.first(kCrcAt)) ^ 0xA598) != headerCrc) return "file header CRC";
  std::uint64_t mapAt = 0;
  std::uint64_t mapSize = 0;
  for (std::size_t n = 0; n < 3; ++n) {
    const std::size_t base = kLocators + 9 * n;
    const std::uint64_t at = dwgCheckLe32(file, base + 1);
    const std::uint64_t size = dwgCheckLe32(file, base + 5);
    // Testing the start first keeps the subtraction from wrapping, where at + size might not fit
    // the range.
    if (file[base] != n || at > file.size() || size > file.size() - at) return "locator bounds";
    if (n < 2) {
      // The 38 bytes around the data are 16 before, 4 of size, 2 of CRC and 16 after. A section of
      // 138 must thus state 100, with its CRC 120 bytes in.
      if (size < 38) return "section too small";
      const std::uint64_t dataSize = dwgCheckLe32(file, at + 16);
      if (dataSize != size - 38) return "section size";
      const std::uint16_t crc = file[at + 20 + dataSize] | (file[at + 21 + dataSize] << 8);
      if (dwg::crc16(0xC0C1, file.subspan(at + 16, 4 + dataSize)) != crc) return "section CRC";
    } else {
      mapAt = at;
      mapSize = size;
    }
  }
  std::uint64_t lastHandle = 0;
  std::size_t objects = 0;
  for (std::uint64_t at = mapAt; at < mapAt + mapSize;) {
    if (mapAt + mapSize - at < 4) return "map section cut short";
    const std::uint64_t size = (file[at] << 8) | file[at + 1];
    // The size is stored high byte first and counts its own two bytes but not the CRC after them,
    // hence the 2 taken off here and added when stepping on.
    if (size < 2 || size > mapAt + mapSize - at - 2) return "map section size";
    const std::uint16_t crc = (file[at + size] << 8) | file[at + size + 1];
    if (dwg::crc16(0xC0C1, file.subspan(at, size)) != crc) return "map section CRC";
    // A section with no pairs ends the map.
    if (size == 2) break;
    // Handle and offset start again from 0 in each section, but lastHandle does not, so handles
    // must rise across the whole map.
    std::uint64_t handle = 0;
    std::int64_t offset = 0;
    std::uint64_t cursor = at + 2;
    // Seven bits per byte, lowest first, while 0x80 is set; the last byte holds six bits and the
    // sign in 0x40. So 81 01 is 129 and 41 is -1.
    const auto modular = [&](std::int64_t& value) {
      std::uint64_t result = 0;
      int shift = 0;
      while (cursor < at + size) {
        const std::uint8_t b = file[cursor++];
        if (b & 0x80) {
          result |= static_cast<std::uint64_t>(b & 0x7F) << shift;
          shift += 7;
          continue;
        }
        result |= static_cast<std::uint64_t>(b & 0x3F) << shift;
        value = (b & 0x40) ? -static_cast<std::int64_t>(result) : static_cast<std::int64_t>(result);
        return true;
      }
      return false;
    };
    while (cursor < at + size) {
      std::int64_t handleDelta = 0;
      std::int64_t offsetDelta = 0;
      if (!modular(handleDelta) || !modular(offsetDelta)) return "map pair cut short";
      handle += static_cast<std::uint64_t>(handleDelta);
      offset += offsetDelta;
      if (handle <= lastHandle) return "handles out of order";
      lastHandle = handle;
      if (offset < 0 || static_cast<std::uint64_t>(offset) + 2 > mapAt) return "object offset";
      std::uint64_t object = static_cast<std::uint64_t>(offset);
      std::uint64_t length = 0;
      // Each word adds 15 bits, lowest first, and 0x8000 announces another: 0x8005, 0x0001 is 5 +
      // 32768 = 32773.
      for (int shift = 0;; shift += 15) {
        if (object + 2 > mapAt) return "object size cut short";
        const std::uint32_t word = file[object] | (file[object + 1] << 8);
        object += 2;
        length |= static_cast<std::uint64_t>(word & 0x7FFF) << shift;
        if (!(word & 0x8000)) break;
      }
      if (length > mapAt - object || mapAt - object - length < 2) return "object runs past objects";
      const std::uint64_t start = static_cast<std::uint64_t>(offset);
      const std::uint16_t objectCrc = file[object + length] | (file[object + length + 1] << 8);
      // The CRC covers the size words as well as the data, so it starts at the mapped offset.
      if (dwg::crc16(0xC0C1, file.subspan(start, object + length - start)) != objectCrc)
        return "object CRC";
      DwgCheckBits bits(file.subspan(object, length));
      bits.bitShort();
      const std::uint32_t dataBits =
          bits.bits(8) | (bits.bits(8) << 8) | (bits.bits(8) << 16) | (bits.bits(8) << 24);
      std::uint32_t code = 0;
      const std::uint64_t own = bits.handle(code);
      if (!bits.ok() || dataBits > length * 8 || own != handle || code != 0) return "object head";
      ++objects;
    }
    at += size + 2;
  }
  return objects == 0 ? "no objects" : "";
}

}  // namespace kv::test
