// The placement of one attach, as typed on the command line, and the transform it makes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/geometry/affine_function.h"
#include "core/geometry/vec2.h"

namespace kv {

struct XrefPlacementInput {
  // Insertion point in host drawing units.
  double x = 0.0;
  double y = 0.0;
  // Uniform, above 0.
  double scale = 1.0;
  // Degrees, counter-clockwise.
  double rotation = 0.0;
  // 0 = attachment.
  std::uint8_t overlay = 0;

  // Finite point, finite positive scale, finite rotation below 1e12 degrees in size.
  bool isValid() const;
  // Rotation first brought into -180..180 degrees, so 450 and 90 give one transform.
  AffineFunction2D transform() const;
};

// "X,Y [scale] [rotation-degrees]", commas or blanks between values; empty text keeps the
// default point, scale 1 and rotation 0. out is untouched on failure.
bool parseXrefPlacement(std::string_view text, Vec2 defaultPoint, XrefPlacementInput& out,
                        std::string* error = nullptr);

}  // namespace kv
