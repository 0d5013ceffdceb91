// Bits of group 70 of an ATTRIB and an ATTDEF, which the import reads and the export writes.
#pragma once

#include <cstdint>

namespace kv {

inline constexpr std::int32_t kDxfAttributeInvisible = 1;
inline constexpr std::int32_t kDxfAttributeConstant = 2;

}  // namespace kv
