/*
 * Turns a pattern name, scale and angle into line families, taking the built-in pattern from code
 * and others from a process-wide table. A mutex guards the table and find returns a copy, so a
 * result is unaffected by later stores. An empty family list is the one answer for an unknown name
 * and for a scale or angle out of range.
 */
#include "text/hatch/hatch_pattern_library.h"

#include <cmath>
#include <numbers>

#include "core/text/ascii_upper.h"

namespace kv {
namespace {

constexpr std::string_view kBuiltinPattern = "ANSI31";
constexpr double kAnsi31Spacing = 3.175;
constexpr double kMaxPatternScale = 1e9;
constexpr double kMaxPatternAngle = 1e9;

}  // namespace

HatchPatternLibrary& HatchPatternLibrary::instance() {
  static HatchPatternLibrary library;
  return library;
}

std::optional<HatchPatternDefinition> HatchPatternLibrary::find(std::string_view name) const {
  const std::string key = normalizePatternName(name);
  const std::lock_guard lock(mutex_);
  const auto found = patterns_.find(key);
  if (found == patterns_.end()) return std::nullopt;
  // The copy is made before the lock is released.
  return found->second;
}

std::vector<std::string> HatchPatternLibrary::listNames() const {
  std::vector<std::string> names{std::string(kBuiltinPattern)};
  const std::lock_guard lock(mutex_);
  for (const auto& [name, pattern] : patterns_) {
    // The built-in name already stands at the front, so a stored pattern of the same name is not
    // listed twice.
    if (name != kBuiltinPattern) names.push_back(name);
  }
  return names;
}

// Names are kept as given while find looks up the normalised form, so callers must pass keys
// already trimmed and upper-cased.
std::size_t HatchPatternLibrary::store(
    const std::map<std::string, HatchPatternDefinition>& patterns) {
  const std::lock_guard lock(mutex_);
  std::size_t replaced = 0;
  for (const auto& [name, pattern] : patterns) {
    if (patterns_.contains(name)) ++replaced;
    patterns_[name] = pattern;
  }
  return replaced;
}

std::string normalizePatternName(std::string_view name) {
  return asciiUpperCopy(trimAsciiSpace(name));
}

std::vector<HatchLineFamily> builtinHatchFamilies(std::string_view name, double scale,
                                                  double angleRadians) {
  if (name != kBuiltinPattern) return {};
  const double angle = std::numbers::pi / 4.0;
  HatchLineFamily family;
  family.angle = angle;
  // Perpendicular to the 45 degree lines and 3.175 long: about (-2.245, 2.245).
  family.offset = {-kAnsi31Spacing * std::sin(angle), kAnsi31Spacing * std::cos(angle)};
  const HatchLineFamily families[] = {family};
  return scaleRotateHatchFamilies(families, scale, angleRadians);
}

std::vector<HatchLineFamily> patternFamiliesByName(std::string_view name, double scale,
                                                   double angleDegrees) {
  if (!std::isfinite(scale) || scale <= 0.0 || scale > kMaxPatternScale) return {};
  if (!std::isfinite(angleDegrees) || std::abs(angleDegrees) > kMaxPatternAngle) return {};
  const std::string key = normalizePatternName(name);
  const double radians = angleDegrees * std::numbers::pi / 180.0;
  // The built-in is tested first, so a stored pattern of that name does not replace it here.
  if (key == kBuiltinPattern) return builtinHatchFamilies(key, scale, radians);
  const std::optional<HatchPatternDefinition> pattern = HatchPatternLibrary::instance().find(key);
  if (!pattern) return {};
  return scaleRotateHatchFamilies(pattern->families, scale, radians);
}

}  // namespace kv
