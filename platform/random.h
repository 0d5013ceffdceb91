// Cryptographic random bytes for keys, nonces and unpredictable file names. A generator
// failure is an error, never a fallback to a weaker source.
#pragma once

#include <cstddef>
#include <span>
#include <string>

namespace kv::platform {

bool fillRandomBytes(std::span<std::byte> out, std::string* reason = nullptr);

// Lower-case hexadecimal text of byteCount random bytes; empty when the generator fails.
std::string randomHex(std::size_t byteCount);

}  // namespace kv::platform
