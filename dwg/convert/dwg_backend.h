// Which DWG reader this machine offers.
#pragma once

#include <cstdint>

namespace kv {

inline constexpr std::uint8_t kDwgBackendNone = 0;
inline constexpr std::uint8_t kDwgBackendBridge = 1;
inline constexpr std::uint8_t kDwgBackendDwgread = 3;

// The bridge program when it is found, else LibreDWG's dwgread, else none. Both lookups run on
// every call, so a program installed meanwhile is seen.
std::uint8_t selectDwgBackend();

}  // namespace kv
