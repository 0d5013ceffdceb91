// The ribbon's geometry: steps snapped to the interface scale, the rail's rows and the flyout of
// an open group with its tiles, scrollbar and the connector to its rail button.
#pragma once

#include <array>
#include <span>
#include <vector>

#include "platform/gfx/canvas_shapes.h"

namespace kv::ui {

// Rectangles of the flyout, kept in doubles so painting and hit tests agree to the last bit.
struct FlyoutRect {
  double left = 0.0;
  double top = 0.0;
  double right = 0.0;
  double bottom = 0.0;

  double width() const { return right - left; }
  double height() const { return bottom - top; }
  platform::CanvasRect toCanvas() const;

  friend bool operator==(const FlyoutRect&, const FlyoutRect&) = default;
};

struct FlyoutPoint {
  double x = 0.0;
  double y = 0.0;

  friend bool operator==(const FlyoutPoint&, const FlyoutPoint&) = default;
};

struct CubicCurve {
  std::array<FlyoutPoint, 4> points;

  // The height at parameter t in [0, 1] (Bernstein form).
  double yAt(double t) const;
};

struct RibbonFlyoutLayout {
  FlyoutRect panel;
  FlyoutRect viewport;  // the grid of tiles, clipped while scrolled
  std::vector<FlyoutRect> tiles;
  FlyoutRect scrollTrack;  // empty when nothing overflows
  FlyoutRect scrollThumb;
  CubicCurve connectorUpper;
  CubicCurve connectorLower;
  FlyoutRect connectorBounds;
  double scrollOffset = 0.0;  // after clamping
  double scrollRange = 0.0;   // the largest offset; 0 when every tile fits
  double rowStep = 0.0;       // one tile row with the gap below it: what a wheel notch scrolls
  bool valid = false;         // false when the flyout does not fit
};

// Interface metrics outside these ranges are clamped; a NaN takes the lower bound.
inline constexpr float kMinButtonScale = 0.70f;
inline constexpr float kMaxButtonScale = 1.60f;
inline constexpr float kMinSpacing = 0.65f;
inline constexpr float kMaxSpacing = 1.75f;

float clampButtonScale(float buttonScale);
float clampSpacing(float spacing);

// The nearest multiple of step, halves away from zero; the value unchanged when the step is not
// a finite number above 0 or the value is not finite.
double snapToStep(double value, double step);

inline constexpr int kRailRowCount = 9;

// Nine rows of the rectangle's width, each at most rowHeight high, with the gap between them
// shrunk to at most a 18th of the height.
std::array<platform::CanvasRect, kRailRowCount> splitRailRows(const platform::CanvasRect& area,
                                                              float rowHeight, float gap);

// A tile with a positive size that lies inside the viewport, within 0.001 on every side: only
// such tiles are drawn and hit.
bool isTileShownWhole(const FlyoutRect& tile, const FlyoutRect& viewport);

// The flyout of an open group beside its rail button (anchor) within area. Each span is the
// number of the twelve grid columns one tile takes, in item order.
RibbonFlyoutLayout layoutRibbonFlyout(const FlyoutRect& anchor, const FlyoutRect& area,
                                      std::span<const int> spans, double scale, double buttonScale,
                                      double spacing, double scrollOffset);

}  // namespace kv::ui
