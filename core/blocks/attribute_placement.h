// Where an attribute that carries its own position, rotation and height puts the text of its
// attribute definition, as a placement inside the insert.
#pragma once

#include <optional>

#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

// A single-line text's anchor, angle (radians), height and the width factor of its letters.
struct TextPlacement {
  Vec2 position;
  double rotation = 0.0;
  double height = 0.0;
  double widthFactor = 1.0;
};

// The map T, in the definition's coordinates, for which insert(T(p)) puts the definition text
// `definition` at `attribute` (given in the insert's owner coordinates): turned by the
// attribute's rotation, scaled by the ratio of the heights, and along the attribute's baseline
// by the ratio of the width factors (one that is not positive and finite counts as 1). Empty
// when the insert placement has no inverse, a height is not positive or the map is not finite.
std::optional<AffineFunction2D> attributePlacement(const AffineFunction2D& insert,
                                                   const TextPlacement& definition,
                                                   const TextPlacement& attribute);

}  // namespace kv
