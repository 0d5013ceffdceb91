// The drawing's user coordinate frame (the WorkPlane): an origin and a rotation.
#pragma once

#include "core/geometry/vec2.h"

namespace kv {

struct GridFrame {
  Vec2 origin;
  double angle = 0.0;  // radians
};

}  // namespace kv
