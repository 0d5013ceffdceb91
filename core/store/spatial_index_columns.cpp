// Entry bounds quantised to 32 bits over the index extent, with a margin of two units that
// keeps the integer overlap test from rejecting boxes that meet.
#include "core/store/geometry_store.h"

#include <cmath>

namespace kv {
namespace {

constexpr double kQuantizeScale = 4294967295.0;
constexpr std::uint32_t kQuantizeMax = 0xFFFFFFFFu;

}  // namespace

void GeometryStore::QuantizedBoundsColumns::reset() {
  qMinX.clear();
  qMinY.clear();
  qMaxX.clear();
  qMaxY.clear();
  extent = Aabb2::empty();
  width = 0.0;
  height = 0.0;
  // While this is zero, quantize ignores the extent and sizes and returns the full range.
  valid = 0;
}

std::uint32_t GeometryStore::QuantizedBoundsColumns::quantizeLow(double value, double origin,
                                                                 double span) {
  const double t = (value - origin) / span;
  // The negated test also catches NaN, which 0/0 gives when the span is zero and the value sits on
  // the origin.
  if (!(t > 0.0)) return 0;
  if (t >= 1.0) return kQuantizeMax;
  // Halfway along the span, t * scale is 2147483647.5, so the low bound becomes 2147483645 and
  // quantizeHigh gives 2147483650.
  const double q = std::floor(t * kQuantizeScale) - 2.0;
  return q > 0.0 ? static_cast<std::uint32_t>(q) : 0;
}

std::uint32_t GeometryStore::QuantizedBoundsColumns::quantizeHigh(double value, double origin,
                                                                  double span) {
  const double t = (value - origin) / span;
  if (!(t > 0.0)) return 0;
  if (t >= 1.0) return kQuantizeMax;
  const double q = std::ceil(t * kQuantizeScale) + 2.0;
  // Clamping comes before the cast, since converting a double beyond the 32-bit range is
  // undefined.
  return q < kQuantizeScale ? static_cast<std::uint32_t>(q) : kQuantizeMax;
}

GeometryStore::QuantizedBoundsColumns::Box GeometryStore::QuantizedBoundsColumns::quantize(
    const Aabb2& b) const {
  const bool usable = valid && b.minX <= b.maxX && b.minY <= b.maxY && std::isfinite(b.minX) &&
                      std::isfinite(b.minY) && std::isfinite(b.maxX) && std::isfinite(b.maxY);
  // The full range overlaps every quantised box, so an inverted, NaN or infinite box is never
  // rejected by the integer test.
  if (!usable) return {0, 0, kQuantizeMax, kQuantizeMax};
  return {quantizeLow(b.minX, extent.minX, width), quantizeLow(b.minY, extent.minY, height),
          quantizeHigh(b.maxX, extent.minX, width), quantizeHigh(b.maxY, extent.minY, height)};
}

}  // namespace kv
