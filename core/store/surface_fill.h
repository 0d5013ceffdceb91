// How a filled surface's region is painted, one rule for every output: the screen, review
// snapshots, the printer, the PDF and the SVG export.
#pragma once

#include <cstdint>

#include "core/store/entity_style.h"
#include "core/store/surface_material.h"

namespace kv {

// Every loop of the surface fills one region together.
struct SurfaceFill {
  std::uint32_t color = 0;  // 0xRRGGBB
  double opacity = 1.0;     // 0 (invisible) to 1
  // The non-zero winding rule; otherwise even-odd, under which inner loops cut holes.
  bool nonZero = false;
};

// The colour is the material's own for solid fills and physically based materials, white for a
// visible wipeout and the entity's for any other kind: a solid shape (a SOLID, a TRACE, an
// arrowhead) has no fill colour of its own and fills in the colour its outline shows, which inside
// a block is the one the placing insert gives it. An opacity that is not a number
// fills opaquely.
SurfaceFill surfaceFill(const SurfaceMaterial& material, const EntityStyle& style);

}  // namespace kv
