// Wall-clock milliseconds and the random nonces that make commit ids and staging names unique.
#pragma once

#include <cstdint>
#include <string>

namespace kv::kalvgit {

// Milliseconds since 1970-01-01 00:00 UTC by the wall clock.
std::int64_t currentTimeMillis();

// The SHA-256 (64 lower-case hex digits) of "<ms>:<r1>:<r2>:<r3>", three random 32-bit values in
// decimal. Empty when the random generator fails; callers treat that as a failure.
std::string makeNonce();

}  // namespace kv::kalvgit
