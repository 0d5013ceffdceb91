/*
 * Computes changed copies of a surface material for edits to its pattern hatch. The stored line
 * families already carry the pattern's scale and angle, so scaling and rotating apply only the
 * change to them and update the recorded value to match. New or transformed families go through
 * withHatchFamilies, which validates them and drops the segments. A failed check yields nothing
 * and leaves the input as it was.
 */
#include "text/hatch/hatch_edits.h"

#include <cmath>
#include <numbers>
#include <utility>

namespace kv {
namespace {

constexpr double kMaxHatchEditScale = 1e9;
constexpr double kMinHatchScale = 1e-9;
constexpr double kMaxHatchEditAngle = 1e9;

bool isHatchScaleFactor(double value) {
  return std::isfinite(value) && value > 0.0 && value <= kMaxHatchEditScale;
}

bool isHatchAngle(double degrees) {
  return std::isfinite(degrees) && std::abs(degrees) <= kMaxHatchEditAngle;
}

// The material with new families and no segments, when the families still validate.
std::optional<SurfaceMaterial> withHatchFamilies(const SurfaceMaterial& current,
                                                 std::vector<HatchLineFamily> families) {
  if (!validateHatchFamilies(families)) return std::nullopt;
  SurfaceMaterial edited = current;
  edited.patternLines = std::move(families);
  edited.segments.clear();
  return edited;
}

}  // namespace

bool isPatternHatch(const SurfaceMaterial& material) {
  return material.kind == kMaterialPatternHatch && validateHatchFamilies(material.patternLines);
}

// The families are stored as given, not transformed by scale and angle, so the caller passes them
// already scaled and turned.
std::optional<SurfaceMaterial> hatchWithPattern(const SurfaceMaterial& current, std::string name,
                                                double scale, double angleDegrees,
                                                std::vector<HatchLineFamily> families) {
  if (!isHatchScaleFactor(scale) || !isHatchAngle(angleDegrees)) return std::nullopt;
  std::optional<SurfaceMaterial> edited = withHatchFamilies(current, std::move(families));
  if (!edited) return std::nullopt;
  edited->kind = kMaterialPatternHatch;
  edited->patternName = std::move(name);
  edited->patternScale = scale;
  edited->patternAngle = angleDegrees;
  return edited;
}

std::optional<SurfaceMaterial> hatchScaled(const SurfaceMaterial& current, double factor) {
  if (!isPatternHatch(current) || !isHatchScaleFactor(factor)) return std::nullopt;
  if (!std::isfinite(current.patternScale)) return std::nullopt;
  const double scale = current.patternScale * factor;
  // Two values in range can still give a product out of range: a scale of 1e9 times 2 is refused.
  // A stored scale of zero or below fails the lower bound.
  if (!std::isfinite(scale) || scale < kMinHatchScale || scale > kMaxHatchEditScale)
    return std::nullopt;
  // A pattern at scale 2 scaled by 3 has its families multiplied by 3, not by the new scale of 6.
  std::optional<SurfaceMaterial> edited =
      withHatchFamilies(current, scaleRotateHatchFamilies(current.patternLines, factor, 0.0));
  if (edited) edited->patternScale = scale;
  return edited;
}

std::optional<SurfaceMaterial> hatchRotated(const SurfaceMaterial& current, double degrees) {
  if (!isPatternHatch(current) || !isHatchAngle(degrees)) return std::nullopt;
  if (!std::isfinite(current.patternAngle)) return std::nullopt;
  // Reduced before the conversion to radians, so large angles keep their precision: 270 becomes
  // -90 and 720 becomes 0.
  const double turn = std::remainder(degrees, 360.0);
  std::optional<SurfaceMaterial> edited = withHatchFamilies(
      current,
      scaleRotateHatchFamilies(current.patternLines, 1.0, turn * std::numbers::pi / 180.0));
  // An angle of 170 turned by 30 sums to 200 and is recorded as -160, the same direction within
  // [-180, 180].
  if (edited) edited->patternAngle = std::remainder(degrees + current.patternAngle, 360.0);
  return edited;
}

std::optional<SurfaceMaterial> hatchMatched(const SurfaceMaterial& target,
                                            const SurfaceMaterial& source) {
  if (!isPatternHatch(source)) return std::nullopt;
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
