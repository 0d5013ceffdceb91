// Copying one surface's pattern hatch onto another (MATCHPROPERTIES on surfaces).
#pragma once

#include <optional>

#include "core/store/surface_material.h"

namespace kv {

// The target turned into the source's pattern hatch: its own colour, opacity and other fields
// kept, the kind, pattern name, scale, angle and line families taken from the source, and the
// generated segments dropped so they are made again. Nothing when the source is no pattern
// hatch or its families do not validate.
std::optional<SurfaceMaterial> hatchMatched(const SurfaceMaterial& target,
                                            const SurfaceMaterial& source);

}  // namespace kv
