// The value edits of a surface's pattern hatch: the test for one, giving a surface a pattern,
// scaling, rotating, and matching one surface's pattern onto another. Each returns a changed
// copy of the material, with its generated segments dropped so they are made again, or nothing
// when a value is out of range; none touches the document.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/store/surface_material.h"

namespace kv {

// Kind 4 with families that validateHatchFamilies accepts.
bool isPatternHatch(const SurfaceMaterial& material);

// Any surface given the pattern: kind 4, the name, scale and angle (degrees, not reduced) as
// given and the families taken over. Nothing for a scale not in (0, 1e9], an angle not finite
// or beyond 1e9 in size, or families that do not validate.
std::optional<SurfaceMaterial> hatchWithPattern(const SurfaceMaterial& current, std::string name,
                                                double scale, double angleDegrees,
                                                std::vector<HatchLineFamily> families);

// The pattern scaled about the drawing origin by factor in (0, 1e9]; nothing unless the
// surface is a pattern hatch with a finite scale whose new scale stays within [1e-9, 1e9].
std::optional<SurfaceMaterial> hatchScaled(const SurfaceMaterial& current, double factor);

// The pattern turned about the drawing origin by the IEEE remainder of degrees by 360, its
// angle becoming the remainder of the sum; nothing unless the surface is a pattern hatch with
// a finite angle and degrees is finite and at most 1e9 in size.
std::optional<SurfaceMaterial> hatchRotated(const SurfaceMaterial& current, double degrees);

// The target turned into the source's pattern hatch: its own colour, opacity and other fields
// kept, the kind, pattern name, scale, angle and line families taken from the source. Nothing
// when the source is no pattern hatch.
std::optional<SurfaceMaterial> hatchMatched(const SurfaceMaterial& target,
                                            const SurfaceMaterial& source);

}  // namespace kv
