// The per-paint record of interaction feedback the window builds for the canvas: snap markers,
// rubber bands, the selection window, loupe, gumball, frames, guides, clip previews, the angle
// compass, the polar grid's centre and the live text preview, all in window pixels.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/geometry/vec2.h"
#include "platform/gfx/canvas_shapes.h"

namespace kv::ui {

struct OverlaySegment {
  platform::CanvasPoint from;
  platform::CanvasPoint to;
  bool emphasis = false;
};

struct OverlayClipBoundary {
  // The polygon in screen pixels, in order.
  std::vector<platform::CanvasPoint> points;
  bool emphasis = false;
  bool inverseLabel = false;
};

struct InteractionOverlay {
  bool snapMarker = false;
  // Ignored while snapMarker is set.
  bool gridSnapMarker = false;
  platform::CanvasPoint snapPoint;
  // 0 end point, 1 midpoint, 2 intersection, 3 centre, 4 perpendicular, 5 tangent; any other
  // value is a generic snap.
  std::uint8_t snapKind = 0;
  platform::CanvasPoint gridSnapPoint;
  // From the active command's last picked point to the cursor.
  bool rubberBand = false;
  platform::CanvasPoint rubberBandFrom;
  platform::CanvasPoint rubberBandTo;
  // The polyline through the active command's picked points.
  std::vector<OverlaySegment> previewSegments;
  bool selectionWindow = false;
  platform::CanvasRect selectionRect;
  // Dragged from right to left.
  bool selectionCrossing = false;
  // Read by the scene pass for the magnifier.
  bool loupe = false;
  platform::CanvasPoint cursorPoint;
  float loupeFactor = 0.0f;
  bool gumball = false;
  platform::CanvasPoint gumballCentre;
  platform::CanvasPoint gumballXTip;
  platform::CanvasPoint gumballYTip;
  // 0 none, 1 X handle, 2 Y handle, 3 centre handle.
  std::uint32_t gumballHot = 0;
  std::int32_t gumballStepMm = 0;
  // The drawing bounds the last zoom to extents found.
  bool extentsFrame = false;
  platform::CanvasRect extentsRect;
  // Construction guides clipped to the pane; emphasis marks the one dragged out of a ruler.
  std::vector<OverlaySegment> guideLines;
  std::vector<OverlayClipBoundary> clipBoundaries;
  bool angleCompass = false;
  platform::CanvasPoint compassCentre;
  platform::CanvasPoint compassBaseTip;
  platform::CanvasPoint compassCurrentTip;
  double compassAngleDegrees = 0.0;
  // Read by the scene frame: the polar grid's origin instead of the drawing's grid origin.
  bool polarCentreOverride = false;
  Vec2 polarCentre;
  bool textPreview = false;
  bool textMultiline = false;
  bool caretVisible = false;
  // The insertion point.
  platform::CanvasPoint textAnchor;
  // UTF-8.
  std::string previewText;
  // Counted in UTF-16 code units of the text, as the command line's caret is.
  std::uint32_t caretIndex = 0;
  // Clamped by the builder to 8..240.
  float textHeightPixels = 0.0f;
  // 0 for single-line text, else clamped by the builder to 48..1600.
  float boxWidthPixels = 0.0f;
  double textRotationRadians = 0.0;
  bool printFrame = false;
  bool printPreview = false;
  platform::CanvasRect printRect;
};

}  // namespace kv::ui
