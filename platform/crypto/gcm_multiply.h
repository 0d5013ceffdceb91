// Multiplication in GF(2^128) for GHASH: a portable constant-time version and one using the
// carry-less multiply instruction, chosen once per process.
#pragma once

#include <cstdint>

namespace kv::platform {

// A field element as GCM writes it: hi holds bytes 0 to 7 and lo bytes 8 to 15, each read
// big-endian, so bit 0 of the element is the top bit of hi.
struct GcmBlock {
  std::uint64_t hi = 0;
  std::uint64_t lo = 0;

  friend bool operator==(const GcmBlock&, const GcmBlock&) = default;
};

// Bit-serial multiply; masks instead of branches keep its timing independent of the data.
GcmBlock gcmMultiply(GcmBlock x, GcmBlock y);

// The same product through PCLMULQDQ; call only when gcmClmulAvailable() is true.
GcmBlock gcmMultiplyClmul(GcmBlock x, GcmBlock y);

// Whether the processor has PCLMULQDQ (CPUID leaf 1, ECX bit 1); tested once per process.
bool gcmClmulAvailable();

}  // namespace kv::platform
