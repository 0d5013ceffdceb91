// Limits of the dimension metadata that the geometry store accepts.
#include "core/store/dimension_metadata.h"

#include <cmath>

namespace kv {
namespace {

// Affixes and font paths are short texts; longer ones are corrupt input.
constexpr std::size_t kMaxAffixBytes = 4096;
// Style and block names follow the drawing-format name limit.
constexpr std::size_t kMaxNameBytes = 255;

bool finitePositive(double v) {
  return std::isfinite(v) && v > 0.0;
}
bool finiteNonNegative(double v) {
  return std::isfinite(v) && v >= 0.0;
}

}  // namespace

bool DimensionMetadata::isWithinLimits() const {
  return precision >= -1 && precision <= 16 && finitePositive(linearScale) &&
         finiteNonNegative(textHeight) && finiteNonNegative(arrowSize) &&
         textPrefix.size() <= kMaxAffixBytes && textSuffix.size() <= kMaxAffixBytes &&
         finiteNonNegative(textGap) && finiteNonNegative(extensionOffset) &&
         finiteNonNegative(extensionOverrun) && finiteNonNegative(dimLineExtension) &&
         finitePositive(auxScale) && suppressFlags <= 15 && sourceFont.size() <= kMaxAffixBytes &&
         textStyleName.size() <= kMaxNameBytes && arrowBlockName.size() <= kMaxNameBytes;
}

}  // namespace kv
