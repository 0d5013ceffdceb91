// The overlays that frame or outline something on the canvas: construction guides, the angle
// compass, the extents and print frames, the selection window, clip-boundary previews and the
// active command's preview lines.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <numbers>
#include <string>

#include "render/chrome/theme_colors.h"
#include "render/screen/interaction_overlay.h"
#include "render/screen/scene/overlay_marks.h"

namespace kv::ui {
namespace {

using platform::CanvasColor;
using platform::CanvasPoint;
using platform::CanvasRect;

// The width goes with the colour picked in appendGuides: a segment with emphasis gets the wider
// line and the lighter blue together.
constexpr float kGuideWidth = 1.15f;
constexpr float kDraggedGuideWidth = 1.65f;

// The ticks all end on the ring and differ only in where they start, so a long tick covers 42 - 35
// = 7 pixels and a short one 42 - 38 = 4.
constexpr float kCompassRadius = 42.0f;
constexpr float kLongTickInner = 35.0f;
constexpr float kShortTickInner = 38.0f;
// A step of 15 degrees gives 360 / 15 = 24 ticks, and those at multiples of 45 make 8 long ones.
// The long spacing has to stay a multiple of the step, or some long ticks would be passed over.
constexpr int kTickStepDegrees = 15;
constexpr int kLongTickEveryDegrees = 45;

// Dashed outlines are drawn as short solid lines: 9 pixels on, 6 off.
constexpr double kDash = 9.0;
// Must stay larger than kDash, since the difference is the gap; with equal values the dashes would
// join into a solid line.
constexpr double kDashPeriod = 15.0;

constexpr float kPrintOutlineWidth = 1.6f;
constexpr float kPrintHandleHalfSize = 3.5f;
constexpr float kTabLeftInset = 6.0f;
constexpr float kTabTopInset = 4.0f;
constexpr float kTabWidth = 146.0f;  // from left + 6 to left + 152
constexpr float kTabHeight = 20.0f;  // from top + 4 to top + 24
constexpr float kTitleLeftInset = 12.0f;
constexpr float kTitleRightInset = 6.0f;

constexpr float kSelectionOutlineWidth = 1.25f;

constexpr std::uint32_t kCyan = 0x00FFFF;
constexpr float kClipVertexHalfSize = 3.0f;
constexpr float kEmphasisedClipVertexHalfSize = 3.6f;

constexpr float kPreviewWidth = 1.25f;
constexpr float kPreviewDotRadius = 3.0f;

CanvasRect squareAround(CanvasPoint centre, float halfSize) {
  return {centre.x - halfSize, centre.y - halfSize, centre.x + halfSize, centre.y + halfSize};
}

// Zero degrees points right and 90 points up: from (100, 100) with radius 42, 90 degrees gives
// (100, 58).
CanvasPoint along(CanvasPoint centre, double degrees, float radius) {
  const double radians = degrees * std::numbers::pi / 180.0;
  // Screen y grows downwards, so angles turn counter-clockwise on screen.
  return {centre.x + static_cast<float>(std::cos(radians) * radius),
          centre.y - static_cast<float>(std::sin(radians) * radius)};
}

void appendGuides(const InteractionOverlay& overlay, std::vector<OverlayMark>& marks) {
  const CanvasColor guide = colorWithAlpha(0x55A7FF, 0.88f);
  const CanvasColor dragged = colorWithAlpha(0x75B9FF, 0.98f);
  for (const OverlaySegment& segment : overlay.guideLines) {
    addMark(marks, OverlayLine{segment.from, segment.to, segment.emphasis ? dragged : guide,
                               segment.emphasis ? kDraggedGuideWidth : kGuideWidth});
  }
}

// The angle with one decimal, as "45.0 deg".
std::string compassLabel(double degrees) {
  // Room for the largest double in fixed notation.
  char digits[400];
  // to_chars puts no terminating zero after the digits, so the string is built from the returned
  // end pointer. The longest finite value takes 312 characters: a sign, 309 digits, the point and
  // one decimal.
  char* end =
      std::to_chars(digits, digits + sizeof digits, degrees, std::chars_format::fixed, 1).ptr;
  return std::string(digits, end) + " deg";
}

// The two tips and the angle are taken from the record as they are; nothing here derives one from
// another, so whoever fills the record must keep them in agreement. The label starts 48 pixels
// right of the centre, 6 clear of the ring.
void appendCompass(const InteractionOverlay& overlay, std::vector<OverlayMark>& marks) {
  const CanvasColor ring = colorWithAlpha(0x75B9FF, 0.72f);
  const CanvasColor current = colorWithAlpha(0xB6D9FF, 0.98f);
  const CanvasPoint centre = overlay.compassCentre;
  addMark(marks, OverlayCircle{centre, kCompassRadius, ring, 1.0f});
  for (int degrees = 0; degrees < 360; degrees += kTickStepDegrees) {
    const bool longTick = degrees % kLongTickEveryDegrees == 0;
    addMark(marks,
            OverlayLine{along(centre, degrees, longTick ? kLongTickInner : kShortTickInner),
                        along(centre, degrees, kCompassRadius), ring, longTick ? 1.2f : 0.8f});
  }
  // Both arms come after the ring and ticks so that they lie on top, and the current arm comes
  // last so that it covers the base arm where the two meet.
  addMark(marks, OverlayLine{centre, overlay.compassBaseTip, ring, 1.1f});
  addMark(marks, OverlayLine{centre, overlay.compassCurrentTip, current, 1.8f});
  addMark(marks,
          OverlayLabel{compassLabel(overlay.compassAngleDegrees),
                       {centre.x + 48.0f, centre.y - 12.0f, centre.x + 120.0f, centre.y + 12.0f},
                       colorWithAlpha(0xCDE6FF, 1.0f)});
}

// Dashes from `start` every period, each ending 9 pixels on or at `end`, whichever comes first;
// only those that reach [low, high] are emitted, so their number is bounded by that span.
template <typename EmitDash>
void forEachVisibleDash(double start, double end, double low, double high, EmitDash emit) {
  // Skips whole periods, so the pattern stays tied to `start` and does not shift as the view moves
  // along the edge. With start -1000, low 0 and high 100, (0 - 9 + 1000) / 15 is 66.07, so 66
  // periods are skipped and the first dash starts at -10. The limit is then ceil(109 / 15) + 2 =
  // 10 rounds, of which 8 emit a dash, the last from 95 to 104 if `end` allows. The maximum with 0
  // keeps dashes from starting before the edge does.
  const double first = std::max(0.0, std::floor((low - kDash - start) / kDashPeriod));
  // The first dash may start up to a period before low - kDash.
  const auto fitting = static_cast<long>(std::ceil((high - low + kDash) / kDashPeriod)) + 2;
  for (long i = 0; i < fitting; ++i) {
    const double from = start + (first + static_cast<double>(i)) * kDashPeriod;
    // An edge with no length or with its ends reversed emits nothing. The negated comparison also
    // stops on a NaN, which `from >= end` would let through.
    if (!(from < end) || from > high) return;
    emit(from, std::min(from + kDash, end));
  }
}

// Infinite or NaN coordinates would reach the dash count in forEachVisibleDash, where converting a
// non-finite value to an integer is undefined.
bool isFinite(const CanvasRect& r) {
  return std::isfinite(r.left) && std::isfinite(r.top) && std::isfinite(r.right) &&
         std::isfinite(r.bottom);
}

// Edges that lie off the visible area by more than the line width are left out whole.
void appendDashedOutline(const CanvasRect& rect, const CanvasRect& visible, CanvasColor colour,
                         float width, std::vector<OverlayMark>& marks) {
  // A rectangle with even one non-finite side is dropped whole, not cut to the visible part.
  if (!isFinite(rect) || !isFinite(visible) || visible.isEmpty()) return;
  // The allowance of one line width keeps an edge whose stroke may still show. With width 1.6 and
  // a visible range of 0 to 100, an edge at -1.5 is drawn and one at -2 is not.
  const auto reaches = [width](float at, float low, float high) {
    return at >= low - width && at <= high + width;
  };
  const bool top = reaches(rect.top, visible.top, visible.bottom);
  const bool bottom = reaches(rect.bottom, visible.top, visible.bottom);
  const bool left = reaches(rect.left, visible.left, visible.right);
  const bool right = reaches(rect.right, visible.left, visible.right);
  // Top and bottom share one run of dashes and so line up with each other. Positions are worked
  // out in double and narrowed only here, close to the visible range: for a left side at -1e9,
  // neighbouring floats are 64 apart and steps of 15 would be lost.
  forEachVisibleDash(rect.left, rect.right, visible.left, visible.right, [&](double a, double b) {
    const auto from = static_cast<float>(a);
    const auto to = static_cast<float>(b);
    if (top) addMark(marks, OverlayLine{{from, rect.top}, {to, rect.top}, colour, width});
    if (bottom) addMark(marks, OverlayLine{{from, rect.bottom}, {to, rect.bottom}, colour, width});
  });
  forEachVisibleDash(rect.top, rect.bottom, visible.top, visible.bottom, [&](double a, double b) {
    const auto from = static_cast<float>(a);
    const auto to = static_cast<float>(b);
    if (left) addMark(marks, OverlayLine{{rect.left, from}, {rect.left, to}, colour, width});
    if (right) addMark(marks, OverlayLine{{rect.right, from}, {rect.right, to}, colour, width});
  });
}

// The order of the marks is the stacking: tint, border, title tab, then the corner handles, which
// must come last to cover the border at the corners.
void appendPrintFrame(const InteractionOverlay& overlay, const CanvasRect& visible,
                      std::vector<OverlayMark>& marks) {
  const CanvasColor border = colorWithAlpha(0xD28B55, 0.96f);
  const CanvasColor handleFill = colorWithAlpha(0xFFF4E8, 0.92f);
  const CanvasRect& frame = overlay.printRect;
  addMark(marks, OverlayRect{frame, colorWithAlpha(0xF2A39B, 0.055f)});
  // Only the preview's dashes are cut to `visible`; the solid border is a single mark however
  // large the frame is.
  if (overlay.printPreview) {
    appendDashedOutline(frame, visible, border, kPrintOutlineWidth, marks);
  } else {
    addMark(marks, OverlayRect{frame, border, kPrintOutlineWidth});
  }
  // The title tab never reaches past the frame; a frame too small for any of it has none.
  const CanvasRect tab{frame.left + kTabLeftInset, frame.top + kTabTopInset,
                       std::min(frame.left + kTabLeftInset + kTabWidth, frame.right),
                       std::min(frame.top + kTabTopInset + kTabHeight, frame.bottom)};
  // For a frame 100 by 10 at the origin the tab runs from (6, 4) to (100, 10). For one only 5 wide
  // its right side would be 5, left of its own start at 6, so nothing is added.
  if (!tab.isEmpty()) {
    addMark(marks, OverlayRect{tab, colorWithAlpha(0xF6E4D2, 0.88f)});
    addMark(marks, OverlayRect{tab, border, 1.0f});
    // In a frame with room for the full tab, the title runs from left + 12 to left + 146, 6 pixels
    // inside the tab on both sides.
    addMark(marks, OverlayLabel{overlay.printPreview ? "PRINT PREVIEW" : "PRINT BOX",
                                {frame.left + kTitleLeftInset, tab.top,
                                 tab.right - kTitleRightInset, tab.bottom},
                                colorWithAlpha(0x6F3E17, 1.0f)});
  }
  // Each handle is a 7 pixel square centred on its corner, filled first and outlined second so
  // that the fill does not cover the inner half of the stroke.
  for (const CanvasPoint corner :
       {CanvasPoint{frame.left, frame.top}, CanvasPoint{frame.right, frame.top},
        CanvasPoint{frame.right, frame.bottom}, CanvasPoint{frame.left, frame.bottom}}) {
    addMark(marks, OverlayRect{squareAround(corner, kPrintHandleHalfSize), handleFill});
    addMark(marks, OverlayRect{squareAround(corner, kPrintHandleHalfSize), border, 1.0f});
  }
}

// The drag direction is read from the flag; the rectangle is not examined for it. The faint fill
// goes under the outline.
void appendSelectionWindow(const InteractionOverlay& overlay, std::vector<OverlayMark>& marks) {
  // Dragged from right to left (crossing) in warm colours, else in green.
  const bool crossing = overlay.selectionCrossing;
  addMark(marks, OverlayRect{overlay.selectionRect,
                             colorWithAlpha(crossing ? 0xB46A4A : 0x77B89C, 0.12f)});
  addMark(marks,
          OverlayRect{overlay.selectionRect, colorWithAlpha(crossing ? 0xD98A62 : 0x8BC5AA, 0.9f),
                      kSelectionOutlineWidth});
}

// Each polygon mark holds its own copy of the points, so the list does not depend on the record
// after this returns.
void appendClipBoundaries(const InteractionOverlay& overlay, std::vector<OverlayMark>& marks) {
  for (const OverlayClipBoundary& boundary : overlay.clipBoundaries) {
    // Fewer than three points enclose no area, so the vertex squares and the label are left out
    // too. The check also guarantees that front() below has a point to return.
    if (boundary.points.size() < 3) continue;
    const bool emphasis = boundary.emphasis;
    const CanvasColor outline = colorWithAlpha(kCyan, emphasis ? 1.0f : 0.96f);
    addMark(marks,
            OverlayPolygon{boundary.points, colorWithAlpha(kCyan, emphasis ? 0.145f : 0.085f)});
    addMark(marks, OverlayPolygon{boundary.points, outline, emphasis ? 2.25f : 1.65f});
    const float halfSize = emphasis ? kEmphasisedClipVertexHalfSize : kClipVertexHalfSize;
    for (const CanvasPoint vertex : boundary.points)
      addMark(marks, OverlayRect{squareAround(vertex, halfSize), outline});
    // The label hangs on the first vertex, up and to the right of it, so reordering the points
    // moves it.
    if (boundary.inverseLabel) {
      const CanvasPoint first = boundary.points.front();
      addMark(marks,
              OverlayLabel{"XCLIP INV",
                           {first.x + 8.0f, first.y - 18.0f, first.x + 100.0f, first.y + 4.0f},
                           colorWithAlpha(kCyan, 1.0f)});
    }
  }
}

// The picked points' polyline when there is one, else the rubber band; a dot marks the start.
void appendCommandPreview(const InteractionOverlay& overlay, std::vector<OverlayMark>& marks) {
  const CanvasColor grey = colorWithAlpha(0x666666, 0.95f);
  // Segments win over the rubber band even when both are set. The dot goes on the first segment's
  // `from`, so the list has to begin with the segment that leaves the start point.
  if (!overlay.previewSegments.empty()) {
    for (const OverlaySegment& segment : overlay.previewSegments)
      addMark(marks, OverlayLine{segment.from, segment.to, grey, kPreviewWidth});
    addMark(marks, OverlayCircle{overlay.previewSegments.front().from, kPreviewDotRadius, grey});
    return;
  }
  // The rubber band's end points are read only when the flag is set.
  if (!overlay.rubberBand) return;
  addMark(marks, OverlayLine{overlay.rubberBandFrom, overlay.rubberBandTo, grey, kPreviewWidth});
  addMark(marks, OverlayCircle{overlay.rubberBandFrom, kPreviewDotRadius, grey});
}

}  // namespace

// The call order is the painting order, with the command preview on top. Guides, clip boundaries
// and preview segments need no flag, because an empty list adds no marks. `visible` matters only
// to the dashed outlines; the other marks are added at full size.
void appendFrameMarks(const InteractionOverlay& overlay, const CanvasRect& visible,
                      std::vector<OverlayMark>& marks) {
  appendGuides(overlay, marks);
  if (overlay.angleCompass) appendCompass(overlay, marks);
  if (overlay.extentsFrame) {
    appendDashedOutline(overlay.extentsRect, visible, colorWithAlpha(0x8BC5AA, 0.92f), 1.3f, marks);
  }
  if (overlay.printFrame) appendPrintFrame(overlay, visible, marks);
  if (overlay.selectionWindow) appendSelectionWindow(overlay, marks);
  appendClipBoundaries(overlay, marks);
  appendCommandPreview(overlay, marks);
}

}  // namespace kv::ui
