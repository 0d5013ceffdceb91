/*
 * Picks a primitive's screen colour by testing its style flags in a fixed order, where the first
 * match wins, and derives the grid colour by blending each background byte part of the way towards
 * one grey.
 */
#include "render/screen/scene/scene_colours.h"

#include <cmath>

#include "render/chrome/theme_colors.h"

namespace kv::ui {
namespace {

// The grey every grid colour moves towards, and how far: 0.75 three times.
constexpr double kGridTarget = 137.0;
constexpr double kGridShare = 0.421875;

}  // namespace

std::uint32_t primitiveColour(const render::PrimitiveStyle& style) {
  if (style.selected != 0) return kSelectedColour;
  if (style.locked != 0) return kLockedColour;
  if (style.reference != 0) return dimColor70(style.colour & 0xFFFFFF);
  return style.colour & 0xFFFFFF;
}

std::uint32_t sceneGridColour(std::uint32_t background) {
  std::uint32_t result = 0;
  for (int shift = 16; shift >= 0; shift -= 8) {
    const double c = static_cast<double>((background >> shift) & 0xFF);
    // A byte of 0 becomes 58 and 255 becomes 205, so the result fits its channel when shifted
    // back.
    const auto moved =
        static_cast<std::uint32_t>(std::floor(c + (kGridTarget - c) * kGridShare + 0.5));
    result |= moved << shift;
  }
  return result;
}

}  // namespace kv::ui
