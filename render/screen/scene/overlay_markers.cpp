// The point markers on the canvas: the object-snap square with its kind, the grid-snap diamond
// and the gumball with its two axes, centre handle and move step.
#include <array>
#include <string>

#include "render/chrome/theme_colors.h"
#include "render/screen/interaction_overlay.h"
#include "render/screen/scene/overlay_marks.h"

namespace kv::ui {
namespace {

using platform::CanvasColor;
using platform::CanvasPoint;

// Shared by the object-snap marker and the gumball's centre handle while that handle is hot, so a
// change here recolours both.
constexpr std::uint32_t kSnapYellow = 0xF2D46B;
constexpr float kSnapHalfSize = 5.5f;
constexpr float kSnapSquareWidth = 1.8f;
constexpr float kSnapTickWidth = 1.2f;
// Ticks run from 3 pixels outside the square's edge to 1 pixel inside it.
constexpr float kSnapTickOuter = 8.5f;
constexpr float kSnapTickInner = 4.5f;

constexpr float kGridSnapRadius = 5.0f;
constexpr float kGridSnapWidth = 1.7f;

// Values of gumballHot as the record carries them. Any other value, 0 included, leaves the whole
// gumball in its normal colours.
constexpr std::uint32_t kGumballHotX = 1;
constexpr std::uint32_t kGumballHotY = 2;
constexpr std::uint32_t kGumballHotCentre = 3;
constexpr std::uint32_t kGumballX = 0xE68B5B;
constexpr float kGumballAxisWidth = 2.2f;
constexpr float kGumballTipRadius = 4.8f;
constexpr float kGumballHandleHalfSize = 7.0f;
constexpr float kGumballHandleRadius = 4.0f;

// Indexed by the record's snapKind, so the order is part of the meaning: kind 2 reads "INT".
// Reordering the entries would mislabel snaps without any error.
constexpr std::array<const char*, 6> kSnapKindLabels{"END", "MID", "INT", "CEN", "PERP", "TAN"};

// The bounds check covers kinds past the table: 5 gives "TAN", 6 and above give "OSNAP".
const char* snapKindLabel(std::uint8_t kind) {
  return kind < kSnapKindLabels.size() ? kSnapKindLabels[kind] : "OSNAP";
}

// The square has a stroke width and is therefore outlined, which leaves the drawing under the
// snapped point in view.
void appendSnapMarker(const InteractionOverlay& overlay, std::vector<OverlayMark>& marks) {
  const CanvasColor yellow = colorWithAlpha(kSnapYellow, 1.0f);
  const auto [x, y] = overlay.snapPoint;
  addMark(marks,
          OverlayRect{{x - kSnapHalfSize, y - kSnapHalfSize, x + kSnapHalfSize, y + kSnapHalfSize},
                      yellow,
                      kSnapSquareWidth});
  addMark(marks,
          OverlayLine{{x - kSnapTickOuter, y}, {x - kSnapTickInner, y}, yellow, kSnapTickWidth});
  addMark(marks,
          OverlayLine{{x + kSnapTickInner, y}, {x + kSnapTickOuter, y}, yellow, kSnapTickWidth});
  addMark(marks,
          OverlayLine{{x, y - kSnapTickOuter}, {x, y - kSnapTickInner}, yellow, kSnapTickWidth});
  addMark(marks,
          OverlayLine{{x, y + kSnapTickInner}, {x, y + kSnapTickOuter}, yellow, kSnapTickWidth});
  // Starts 9 pixels right of the point, just past the right tick's end at 8.5.
  addMark(marks, OverlayLabel{snapKindLabel(overlay.snapKind),
                              {x + 9.0f, y - 12.0f, x + 80.0f, y + 9.0f},
                              colorWithAlpha(0xF7E49A, 1.0f)});
}

void appendGridSnapMarker(const InteractionOverlay& overlay, std::vector<OverlayMark>& marks) {
  const CanvasColor green = colorWithAlpha(0x77B89C, 1.0f);
  const auto [x, y] = overlay.gridSnapPoint;
  // The first corner is repeated at the end so that joining neighbours closes the shape: five
  // points give four lines.
  const std::array<CanvasPoint, 5> diamond{{{x - kGridSnapRadius, y},
                                            {x, y - kGridSnapRadius},
                                            {x + kGridSnapRadius, y},
                                            {x, y + kGridSnapRadius},
                                            {x - kGridSnapRadius, y}}};
  // Written as i + 1 < size because each round also reads the next point; the last round joins
  // entries 3 and 4.
  for (std::size_t i = 0; i + 1 < diamond.size(); ++i)
    addMark(marks, OverlayLine{diamond[i], diamond[i + 1], green, kGridSnapWidth});
}

void appendGumball(const InteractionOverlay& overlay, const OverlayThemeColours& theme,
                   std::vector<OverlayMark>& marks) {
  // At most one part is hot at a time. It changes the colour of an axis line with its tip, or the
  // fill of the centre handle.
  const std::uint32_t hot = overlay.gumballHot;
  const CanvasColor xColour = colorWithAlpha(hot == kGumballHotX ? 0xFFB36B : kGumballX, 1.0f);
  const CanvasColor yColour = hot == kGumballHotY ? colorWithAlpha(0x9EE0BE, 1.0f) : theme.accent;
  const CanvasColor centreFill = hot == kGumballHotCentre ? colorWithAlpha(kSnapYellow, 1.0f)
                                                          : colorWithAlpha(0xF6F3EB, 0.92f);
  const CanvasPoint centre = overlay.gumballCentre;
  const CanvasPoint xTip = overlay.gumballXTip;
  const CanvasPoint yTip = overlay.gumballYTip;
  // Both axes start at the exact centre, and the handle added after them covers their inner ends.
  // Moving the handle up would show the lines crossing it.
  addMark(marks, OverlayLine{centre, xTip, xColour, kGumballAxisWidth});
  addMark(marks, OverlayLine{centre, yTip, yColour, kGumballAxisWidth});
  addMark(marks, OverlayCircle{xTip, kGumballTipRadius, xColour});
  addMark(marks, OverlayCircle{yTip, kGumballTipRadius, yColour});
  const platform::CanvasRect handle{
      centre.x - kGumballHandleHalfSize, centre.y - kGumballHandleHalfSize,
      centre.x + kGumballHandleHalfSize, centre.y + kGumballHandleHalfSize};
  // The same square is added twice, since a mark either fills (stroke width 0) or outlines; the 14
  // pixel square has its corners rounded by 4.
  addMark(marks, OverlayRect{handle, centreFill, 0.0f, kGumballHandleRadius});
  addMark(marks, OverlayRect{handle, theme.text, 1.0f, kGumballHandleRadius});
  // The axis letters keep their normal colours even while their axis is hot.
  addMark(marks, OverlayLabel{"X",
                              {xTip.x + 6.0f, xTip.y - 9.0f, xTip.x + 24.0f, xTip.y + 9.0f},
                              colorWithAlpha(kGumballX, 1.0f)});
  addMark(marks,
          OverlayLabel{
              "Y", {yTip.x + 6.0f, yTip.y - 9.0f, yTip.x + 24.0f, yTip.y + 9.0f}, theme.accent});
  // Begins 10 pixels right of and below the centre, 3 clear of the handle's edge at 7.
  addMark(marks,
          OverlayLabel{std::to_string(overlay.gumballStepMm) + " mm",
                       {centre.x + 10.0f, centre.y + 10.0f, centre.x + 72.0f, centre.y + 28.0f},
                       colorWithAlpha(0xF6F3EB, 0.82f)});
}

}  // namespace

void appendMarkerMarks(const InteractionOverlay& overlay, const OverlayThemeColours& theme,
                       std::vector<OverlayMark>& marks) {
  // An object snap hides the grid snap when both are set, so only one point is marked. The gumball
  // does not depend on either and lies on top of the marker.
  if (overlay.snapMarker) {
    appendSnapMarker(overlay, marks);
  } else if (overlay.gridSnapMarker) {
    appendGridSnapMarker(overlay, marks);
  }
  if (overlay.gumball) appendGumball(overlay, theme, marks);
}

}  // namespace kv::ui
