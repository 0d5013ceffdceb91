// The canvas overlays as a list of marks in window pixels (lines, rectangles, circles,
// polygons, labels and the previewed CAD text), built from the window's interaction record in
// painting order: later marks lie on top. The painter draws them; tests read them.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "platform/gfx/canvas.h"
#include "platform/gfx/canvas_shapes.h"

namespace kv::ui {

struct InteractionOverlay;
class TextFormatCache;

struct OverlayLine {
  platform::CanvasPoint from;
  platform::CanvasPoint to;
  platform::CanvasColor colour;
  float width = 1.0f;
};

// Filled when strokeWidth is 0, else outlined; corners rounded by radius.
struct OverlayRect {
  platform::CanvasRect rect;
  platform::CanvasColor colour;
  float strokeWidth = 0.0f;
  float radius = 0.0f;
};

// Filled when strokeWidth is 0, else outlined.
struct OverlayCircle {
  platform::CanvasPoint centre;
  float radius = 0.0f;
  platform::CanvasColor colour;
  float strokeWidth = 0.0f;
};

// A closed polygon, filled when strokeWidth is 0, else outlined.
struct OverlayPolygon {
  std::vector<platform::CanvasPoint> points;
  platform::CanvasColor colour;
  float strokeWidth = 0.0f;
};

// Interface text in the small format, from the rectangle's leading edge and clipped to it.
struct OverlayLabel {
  std::string text;
  platform::CanvasRect rect;
  platform::CanvasColor colour;
};

// CAD text in the program's fonts, as drawCadText takes it.
struct OverlayCadText {
  std::string text;
  platform::CanvasPoint anchor;
  float height = 0.0f;
  float rotationDegrees = 0.0f;
  // In text heights; 0 does not wrap.
  float wrapWidth = 0.0f;
  bool multiline = false;
  platform::CanvasColor colour;
};

using OverlayMark = std::variant<OverlayLine, OverlayRect, OverlayCircle, OverlayPolygon,
                                 OverlayLabel, OverlayCadText>;

// Appends a mark made in place in the list, never through a temporary variant (whose move the
// optimiser misreads as reading the other alternatives).
template <typename Mark>
void addMark(std::vector<OverlayMark>& marks, Mark&& mark) {
  marks.emplace_back(std::in_place_type<std::decay_t<Mark>>, std::forward<Mark>(mark));
}

// The live theme's colours the overlays use.
struct OverlayThemeColours {
  platform::CanvasColor text;
  platform::CanvasColor textMuted;
  platform::CanvasColor accent;
};

// Guides, angle compass, extents and print frames, selection window, clip boundaries and the
// command preview. Dashed outlines are cut to `visible` (the pane's canvas), so a frame far
// larger than the pane costs no more than one that fits it.
void appendFrameMarks(const InteractionOverlay& overlay, const platform::CanvasRect& visible,
                      std::vector<OverlayMark>& marks);
// The object-snap marker, else the grid-snap marker, then the gumball.
void appendMarkerMarks(const InteractionOverlay& overlay, const OverlayThemeColours& theme,
                       std::vector<OverlayMark>& marks);
// The live text preview: the text, its box edge, the caret (measured in a layout of the cache)
// and the insertion point, all turned with the text about the insertion point.
void appendTextPreviewMarks(const InteractionOverlay& overlay, const OverlayThemeColours& theme,
                            TextFormatCache& layouts, std::vector<OverlayMark>& marks);

// Every overlay of the record, in painting order.
std::vector<OverlayMark> canvasOverlayMarks(const InteractionOverlay& overlay,
                                            const platform::CanvasRect& visible,
                                            const OverlayThemeColours& theme,
                                            TextFormatCache& layouts);

}  // namespace kv::ui
