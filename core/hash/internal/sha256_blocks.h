// SHA-256 block compression: the portable rounds and the x86 SHA-extension rounds behind a CPUID
// test.
#pragma once

#include <cstddef>
#include <cstdint>

namespace kv::internal {

// Compresses blockCount consecutive 64-byte blocks into the eight chaining values.
void sha256CompressPortable(std::uint32_t* h, const std::uint8_t* blocks, std::size_t blockCount);
void sha256CompressShaExtensions(std::uint32_t* h, const std::uint8_t* blocks,
                                 std::size_t blockCount);

// True when the processor has the SHA extensions (and SSE4.1) the fast rounds need.
bool cpuHasShaExtensions();

// The fast rounds where the processor has them, else the portable ones; both give the same bits.
void sha256CompressBlocks(std::uint32_t* h, const std::uint8_t* blocks, std::size_t blockCount);

}  // namespace kv::internal
