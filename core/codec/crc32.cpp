// Table-driven CRC-32 and CRC-32C registers.
#include "core/codec/crc32.h"

#include "core/codec/internal/crc_slicing.h"

namespace kv {
namespace {

// Both table sets are computed at compile time and differ only in the polynomial.
constexpr internal::CrcTables kCrc32Tables = internal::makeCrcTables(0xEDB88320u);
constexpr internal::CrcTables kCrc32cTables = internal::makeCrcTables(0x82F63B78u);

}  // namespace

void crc32Update(std::uint32_t& crc, const void* bytes, std::size_t length) {
  if (length == 0) return;
  // The register is carried between calls, so feeding 3 bytes and then 5 gives the same result as
  // feeding all 8 at once.
  crc = internal::crcSlicingUpdate(kCrc32Tables, crc, static_cast<const unsigned char*>(bytes),
                                   length);
}

void crc32cUpdate(std::uint32_t& crc, const void* bytes, std::size_t length) {
  if (length == 0) return;
  crc = internal::crcSlicingUpdate(kCrc32cTables, crc, static_cast<const unsigned char*>(bytes),
                                   length);
}

}  // namespace kv
