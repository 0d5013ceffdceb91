// Fitting a box into a viewport.
#include "render/view/view_fit.h"

#include <algorithm>
#include <cmath>

namespace kv {
namespace {

constexpr double kMinFill = 0.05;
constexpr double kMaxFill = 1.0;
// The scale range a view can hold without its transforms losing all precision.
constexpr double kMinScale = 1e-12;
constexpr double kMaxScale = 10000.0;

}  // namespace

ViewFit fitViewToBounds(const Aabb2& box, double width, double height, double fill) {
  ViewFit fit;
  if (!box.isValid()) return fit;
  if (!std::isfinite(box.minX) || !std::isfinite(box.minY) || !std::isfinite(box.maxX) ||
      !std::isfinite(box.maxY))
    return fit;
  // Written as negations so a NaN viewport side is refused too.
  if (!(width > 0.0) || !(height > 0.0)) return fit;
  // A NaN fill falls to the lower bound rather than poisoning the scale.
  fill = std::isnan(fill) ? kMinFill : std::clamp(fill, kMinFill, kMaxFill);
  const double sx = fill * width / std::max(box.maxX - box.minX, 1.0);
  const double sy = fill * height / std::max(box.maxY - box.minY, 1.0);
  const double scale = sy < sx ? sy : sx;
  fit.scale = std::isnan(scale) ? kMinScale : std::clamp(scale, kMinScale, kMaxScale);
  fit.centre = {box.minX * 0.5 + box.maxX * 0.5, box.minY * 0.5 + box.maxY * 0.5};
  fit.valid = 1;
  return fit;
}

}  // namespace kv
