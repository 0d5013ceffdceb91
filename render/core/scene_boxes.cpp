// Forward and inverse box mapping and the stroke margin of the component test.
#include "render/core/scene_boxes.h"

#include <algorithm>
#include <array>

#include "plot/plot_styles/plot_style_table.h"
#include "render/core/render_backend.h"
#include "text/linetypes/entity_style_resolution.h"

namespace kv::render {
namespace {

// The selected stroke, the widest the screen draws without plot styles.
constexpr float kThickestDefaultStroke = 2.2f;
constexpr float kMinimumStroke = 1.15f;
// Pixels of slack beyond half the thickest stroke.
constexpr double kMarginSlackPixels = 2.0;

// All four corners are needed once the map rotates. Turned by 45 degrees, the unit box spans about
// -0.71 to 0.71 by 0 to 1.41, while its corners (0, 0) and (1, 1) alone would give a box of no
// width.
Aabb2 cornersBox(const Aabb2& box, const AffineFunction2D& map) {
  const std::array<Vec2, 4> corners{Vec2{box.minX, box.minY}, Vec2{box.maxX, box.minY},
                                    Vec2{box.maxX, box.maxY}, Vec2{box.minX, box.maxY}};
  Aabb2 out;
  for (const Vec2 corner : corners)
    out.expand(map.apply(corner));
  return out;
}

}  // namespace

Aabb2 forwardBox(const Aabb2& box, const AffineFunction2D& placement) {
  // The corners of an inverted box would otherwise expand into a box that looks valid.
  if (!box.isValid()) return Aabb2::empty();
  return cornersBox(box, placement);
}

// Under rotation the result is larger than the view itself, so a test against it may keep content
// outside the view but does not lose any inside.
Aabb2 localViewBox(const AffineFunction2D& placement, const Aabb2& viewRect) {
  if (!viewRect.isValid()) return Aabb2::empty();
  const auto inverse = placement.inverse();
  if (!inverse) return Aabb2::empty();
  return cornersBox(viewRect, *inverse);
}

Aabb2 cullingMarginBox(const FrameInfo& frame, const PlotStyleTable& plotStyles,
                       bool plotStylesApply) {
  if (!frame.viewRect.isValid()) return Aabb2::empty();
  float thickest = kThickestDefaultStroke;
  if (plotStylesApply) {
    // The counter is an int because an 8-bit one would wrap at 255 and the loop would not end.
    for (int aci = 0; aci < 256; ++aci) {
      const double weight = plotStyles.entryForAci(static_cast<std::uint8_t>(aci)).lineweightMm;
      thickest = std::max(thickest, lineWeightPixels(weight, kMinimumStroke));
    }
  }
  // With 0.5 units per pixel and the default stroke of 2.2 the margin is 0.5 * (1.1 + 2) = 1.55
  // units. A negative unitsPerPixel gives no margin.
  const double margin = std::max(frame.unitsPerPixel, 0.0) *
                        (static_cast<double>(thickest) * 0.5 + kMarginSlackPixels);
  const Aabb2& v = frame.viewRect;
  return {v.minX - margin, v.minY - margin, v.maxX + margin, v.maxY + margin};
}

}  // namespace kv::render
