// The invisible-edge flags of a 3D face source.
#pragma once

#include <cstdint>

namespace kv {

struct CadEntitySource;

// Bit i hides edge i. 0 unless the source exists, is a 3D face and its payload has exactly the
// face layout's size.
std::uint32_t faceInvisibleEdgeMask(const CadEntitySource* source);

}  // namespace kv
