/*
 * Resolves a material and an entity style into the colour, opacity and winding rule of a fill.
 */
#include "core/store/surface_fill.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

std::uint32_t fillColor(const SurfaceMaterial& material, const EntityStyle& style) {
  switch (material.kind) {
    case kMaterialVisibleWipeout:
      return 0xFFFFFF;
    case kMaterialSolidFill:
    case kMaterialPhysicallyBased:
      // The mask keeps the low 24 bits, dropping anything above 0xRRGGBB.
      return material.color & 0xFFFFFF;
    default:
      return style.color & 0xFFFFFF;
  }
}

}  // namespace

SurfaceFill surfaceFill(const SurfaceMaterial& material, const EntityStyle& style) {
  SurfaceFill fill;
  fill.color = fillColor(material, style);
  // Tested first because clamp would pass a NaN through; infinities also give 1.
  fill.opacity = std::isfinite(material.opacity) ? std::clamp(material.opacity, 0.0, 1.0) : 1.0;
  // With both flags set, even-odd wins.
  fill.nonZero = (style.flags & kStyleFillNonZero) != 0 && (style.flags & kStyleFillEvenOdd) == 0;
  return fill;
}

}  // namespace kv
