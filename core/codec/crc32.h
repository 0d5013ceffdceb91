// Running CRC-32 (reflected 0xEDB88320, as in zlib and PNG) and CRC-32C (Castagnoli,
// reflected 0x82F63B78) registers fed by the binary formats.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv {

// Feeds `length` bytes into `crc`. No initial value and no final complement are applied: a
// caller that starts at 0xFFFFFFFF and complements the end obtains the standard CRC-32. The
// result is bit-identical to shifting each byte through the register one bit at a time.
void crc32Update(std::uint32_t& crc, const void* bytes, std::size_t length);

// The same contract for the Castagnoli polynomial (standard CRC-32C with 0xFFFFFFFF start and
// final complement).
void crc32cUpdate(std::uint32_t& crc, const void* bytes, std::size_t length);

}  // namespace kv
