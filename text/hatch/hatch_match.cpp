/*
 * Checks that the source is a pattern hatch with valid families, then overwrites only the pattern
 * fields in a copy of the target, so neither argument changes.
 */
#include "text/hatch/hatch_match.h"

namespace kv {

std::optional<SurfaceMaterial> hatchMatched(const SurfaceMaterial& target,
                                            const SurfaceMaterial& source) {
  if (source.kind != kMaterialPatternHatch || !validateHatchFamilies(source.patternLines)) {
    return std::nullopt;
  }
  SurfaceMaterial matched = target;
  matched.kind = kMaterialPatternHatch;
  matched.patternName = source.patternName;
  matched.patternScale = source.patternScale;
  matched.patternAngle = source.patternAngle;
  matched.patternLines = source.patternLines;
  matched.segments.clear();
  return matched;
}

}  // namespace kv
