// Box transforms and the culling margin shared by the scene walks.
#pragma once

#include "core/geometry/aabb2.h"
#include "core/geometry/affine_function.h"

namespace kv {

struct PlotStyleTable;

namespace render {

struct FrameInfo;

// The box of the four mapped corners; the empty box for an invalid input.
Aabb2 forwardBox(const Aabb2& box, const AffineFunction2D& placement);

// The view rectangle in the coordinates that placement maps to frame coordinates; the empty
// box when the placement has no inverse or the view is invalid.
Aabb2 localViewBox(const AffineFunction2D& placement, const Aabb2& viewRect);

// The view rectangle widened by half the thickest stroke plus 2 pixels, so that block components
// just outside the view whose strokes reach into it are kept. The thickest stroke is 2.2 px, or
// with plot styles the widest of their lineweights.
Aabb2 cullingMarginBox(const FrameInfo& frame, const PlotStyleTable& plotStyles,
                       bool plotStylesApply);

}  // namespace render
}  // namespace kv
