/*
 * Supplies the ribbon's arithmetic: scale clamping, snapping, the split of the rail into rows, and
 * the flyout with its tiles, scroll bar and connector. layoutRibbonFlyout keeps no state; the
 * caller passes the scroll offset in and takes the clamped one back. It returns a default layout
 * when the input is unusable or the space too small, so callers check valid first.
 */
#include "app/shell/layout/ribbon_geometry.h"

#include <algorithm>
#include <cmath>

namespace kv::ui {
namespace {

inline constexpr int kFlyoutColumns = 12;

// The lower bound wins when the range is reversed, and NaN takes it too.
template <typename T>
T clampLowWins(T value, T low, T high) {
  // The upper bound goes first so that the lower has the last word: 5 in a range from 10 to 3
  // becomes 3, then 10.
  if (value > high) value = high;
  return value > low ? value : low;
}

}  // namespace

platform::CanvasRect FlyoutRect::toCanvas() const {
  return {static_cast<float>(left), static_cast<float>(top), static_cast<float>(right),
          static_cast<float>(bottom)};
}

// At t = 0.5 a curve whose first two and last two points share their y gives the mean of the two
// heights.
double CubicCurve::yAt(double t) const {
  const double u = 1.0 - t;
  return u * u * u * points[0].y + 3.0 * u * u * t * points[1].y + 3.0 * u * t * t * points[2].y +
         t * t * t * points[3].y;
}

float clampButtonScale(float buttonScale) {
  return clampLowWins(buttonScale, kMinButtonScale, kMaxButtonScale);
}

float clampSpacing(float spacing) {
  return clampLowWins(spacing, kMinSpacing, kMaxSpacing);
}

double snapToStep(double value, double step) {
  // A step that is zero, negative or not finite means no snapping.
  if (!std::isfinite(value) || !std::isfinite(step) || !(step > 0.0)) return value;
  const double count = std::round(value / step);
  // A step so small that the count overflows has no nearer multiple to offer.
  if (!std::isfinite(count)) return value;
  return count * step;
}

std::array<platform::CanvasRect, kRailRowCount> splitRailRows(const platform::CanvasRect& area,
                                                              float rowHeight, float gap) {
  const float height = std::max(area.height(), 0.0f);
  // With nine rows, the eight gaps take at most 8/18 of the height, so the rows keep a share
  // however short the rail is.
  const float rowGap = clampLowWins(gap, 0.0f, height / 18.0f);
  // Rows shrink only when they must: in a height of 300 with gaps of 6, a wanted 48 becomes (300 -
  // 48) / 9 = 28. Spare height stays empty at the foot.
  const float row =
      std::max(std::min(rowHeight, (height - (kRailRowCount - 1) * rowGap) / kRailRowCount), 0.0f);
  std::array<platform::CanvasRect, kRailRowCount> rows;
  for (int i = 0; i < kRailRowCount; ++i) {
    const float top = area.top + static_cast<float>(i) * (row + rowGap);
    rows[i] = {area.left, top, area.right, top + row};
  }
  return rows;
}

bool isTileShownWhole(const FlyoutRect& tile, const FlyoutRect& viewport) {
  // Absorbs rounding in the scrolled positions; without it the last row could count as cut off
  // when scrolled fully to the end.
  constexpr double kTolerance = 0.001;
  if (!(tile.width() > 0.0) || !(tile.height() > 0.0)) return false;
  return tile.left >= viewport.left - kTolerance && tile.top >= viewport.top - kTolerance &&
         tile.right <= viewport.right + kTolerance && tile.bottom <= viewport.bottom + kTolerance;
}

RibbonFlyoutLayout layoutRibbonFlyout(const FlyoutRect& anchor, const FlyoutRect& area,
                                      std::span<const int> spans, double scale, double buttonScale,
                                      double spacing, double scrollOffset) {
  if (!std::isfinite(scale) || !(scale > 0.0) || !std::isfinite(buttonScale) ||
      !std::isfinite(spacing))
    return {};
  const double s = scale;
  const double e = clampLowWins(buttonScale, double{kMinButtonScale}, double{kMaxButtonScale});
  const double d = clampLowWins(spacing, double{kMinSpacing}, double{kMaxSpacing});

  RibbonFlyoutLayout out;
  out.panel.left = anchor.right + s * std::clamp(10.0 * d, 8.0, 12.0);
  out.panel.right = out.panel.left + std::min(area.right - out.panel.left, 316.0 * e * s);
  const double margin = 12.0 * d * s;
  const double columnGap = 6.0 * d * s;
  const double header = 44.0 * d * s;
  const double tileHeight = 54.0 * e * s;
  const double rowGap = 7.0 * d * s;
  const double areaHeight = std::max(area.height(), 0.0);
  // The height must hold the header, one full row of tiles and the bottom margin, so the viewport
  // is never shorter than a tile.
  if (out.panel.width() < 2.0 * margin + 48.0 * s || areaHeight < header + tileHeight + margin)
    return {};

  // Place the spans in rows of twelve columns.
  struct Cell {
    int row;
    int column;
    int span;
  };
  std::vector<Cell> cells;
  cells.reserve(spans.size());
  int row = 0;
  int column = 0;
  // Tiles keep their order and gaps are not filled later: spans 8, 6, 4 put the 8 alone in the
  // first row, then the 6 and the 4 in the second.
  for (const int requested : spans) {
    const int span = std::clamp(requested, 1, kFlyoutColumns);
    if (column + span > kFlyoutColumns) {
      ++row;
      column = 0;
    }
    cells.push_back({row, column, span});
    column += span;
  }
  const int rows = spans.empty() ? 0 : row + 1;
  const double gridHeight = rows == 0 ? 0.0 : rows * tileHeight + (rows - 1) * rowGap;
  const double panelHeight = std::min(areaHeight, gridHeight + header + margin);

  // Centres the header, not the whole panel, on the rail button; the clamp then moves the panel to
  // stay within the area.
  const double centredTop = (anchor.top + anchor.bottom - header) / 2.0;
  out.panel.top = clampLowWins(centredTop, area.top, area.bottom - panelHeight);
  out.panel.bottom = out.panel.top + panelHeight;
  out.viewport = {out.panel.left + margin, out.panel.top + header, out.panel.right - margin,
                  out.panel.bottom - margin};

  // With all scales at 1, five rows need 5 * 54 + 4 * 7 = 298. An area 300 high leaves a viewport
  // of 244, so the grid can scroll by 54.
  const double overflow = std::max(gridHeight - out.viewport.height(), 0.0);
  const double offset = std::isfinite(scrollOffset) ? scrollOffset : 0.0;
  out.scrollOffset = std::clamp(offset, 0.0, overflow);
  out.scrollRange = overflow;
  out.rowStep = tileHeight + rowGap;

  // A panel 316 wide at scale 1 has a viewport of 292 and columns of about 18.8. A span of 6
  // includes its five inner gaps and is 143 wide, so two of them and one gap fill the row.
  const double columnWidth =
      (out.viewport.width() - (kFlyoutColumns - 1) * columnGap) / kFlyoutColumns;
  // The earlier width test does not cover this: a panel just 72 wide passes it, yet the eleven
  // gaps need more than its viewport of 48.
  if (!(columnWidth > 0.0)) return {};
  out.tiles.reserve(cells.size());
  for (const Cell& cell : cells) {
    const double left = out.viewport.left + cell.column * (columnWidth + columnGap);
    const double top = out.viewport.top + cell.row * (tileHeight + rowGap) - out.scrollOffset;
    const double width = cell.span * columnWidth + (cell.span - 1) * columnGap;
    out.tiles.push_back({left, top, left + width, top + tileHeight});
  }

  if (overflow > 0.0) {
    const double trackLeft = out.panel.right - 0.65 * margin;
    const double trackRight = out.panel.right - 0.4 * margin;
    out.scrollTrack = {trackLeft, out.viewport.top, trackRight, out.viewport.bottom};
    const double viewportHeight = out.viewport.height();
    // The thumb's share of the track is the visible share of the grid, with a minimum length. Its
    // top moves over the remaining track, so at the full offset it ends at the track's foot.
    const double thumb = std::max(viewportHeight * viewportHeight / gridHeight, 18.0 * s);
    const double thumbTop =
        out.viewport.top + (viewportHeight - thumb) * out.scrollOffset / overflow;
    out.scrollThumb = {trackLeft, thumbTop, trackRight, thumbTop + thumb};
  }

  // The connector: a band that narrows from the panel side to the rail button.
  const double anchorHalf = std::min(16.0 * s, 0.32 * anchor.height());
  const double panelHalf = std::max(22.0 * s, 7.0 * s + anchorHalf);
  const double anchorCentre = (anchor.top + anchor.bottom) / 2.0;
  // Keeps the wide end 4 units inside the panel's top and bottom. If the panel is too short for
  // both, the top limit wins.
  const double panelCentre = clampLowWins(anchorCentre, out.panel.top + panelHalf + 4.0 * s,
                                          out.panel.bottom - panelHalf - 4.0 * s);
  const double x0 = anchor.right;
  const double x3 = out.panel.left;
  const double third = (x3 - x0) / 3.0;
  const auto curve = [&](double startY, double endY) {
    // The x values must stay evenly spaced, since Layout::isInsideOpenFlyout takes t straight from
    // x. The paired y values make the band level at both ends.
    return CubicCurve{{FlyoutPoint{x0, startY}, FlyoutPoint{x0 + third, startY},
                       FlyoutPoint{x0 + 2.0 * third, endY}, FlyoutPoint{x3, endY}}};
  };
  out.connectorUpper = curve(anchorCentre - anchorHalf, panelCentre - panelHalf);
  out.connectorLower = curve(anchorCentre + anchorHalf, panelCentre + panelHalf);
  // A Bézier curve stays within the range of its control points, so the end heights are enough to
  // bound the band.
  out.connectorBounds = {x0, std::min(anchorCentre - anchorHalf, panelCentre - panelHalf), x3,
                         std::max(anchorCentre + anchorHalf, panelCentre + panelHalf)};
  out.valid = true;
  return out;
}

}  // namespace kv::ui
