// Rounding of angles and other unit-free values to a multiple of 1e-12.
#pragma once

#include "core/geometry/quantize.h"

namespace kv {

// Round half to even on the quotient by 1e-12; a non-finite value, or one whose quotient lies
// outside the signed 64-bit range, is returned unchanged.
inline double roundToPico(double x) {
  return snapToStep(x, 1e-12);
}

}  // namespace kv
