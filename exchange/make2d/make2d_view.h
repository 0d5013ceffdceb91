// The fixed views of the Make2D projection: the view transform from world points to screen x,
// screen y and depth (depth grows toward the viewer), the view direction, and the view words.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "core/geometry/vec3.h"

namespace kv {

// Codes outside 1 to 6 are isometric.
enum class Make2DView : std::uint32_t {
  Iso = 0,
  Top = 1,
  Front = 2,
  Right = 3,
  Left = 4,
  Back = 5,
  Bottom = 6,
};

// (screen x, screen y, depth) of a world point; every transform is a rotation.
Vec3 make2dViewTransform(Vec3 point, std::uint32_t view);

// The unit vector from the model toward the viewer.
Vec3 make2dViewDirection(std::uint32_t view);

// ISO or ISOMETRIC, TOP, FRONT, RIGHT, LEFT, BACK, BOTTOM, compared as upper-case ASCII; none
// for any other word.
std::optional<std::uint32_t> make2dViewFromWord(std::string_view word);

}  // namespace kv
