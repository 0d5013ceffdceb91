// The interaction feedback on top of a pane's scene: the overlay marks in painting order, drawn
// with the painter's cached brushes.
#include <memory>
#include <span>
#include <variant>
#include <vector>

#include "app/shell/layout/layout.h"
#include "platform/gfx/vector_path.h"
#include "render/chrome/theme_colors.h"
#include "render/screen/interaction_overlay.h"
#include "render/screen/scene/overlay_marks.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

platform::VectorPath closedPolygon(const std::vector<platform::CanvasPoint>& points) {
  platform::VectorPath path;
  path.moveTo(points.front().x, points.front().y);
  for (std::size_t i = 1; i < points.size(); ++i)
    path.lineTo(points[i].x, points[i].y);
  path.close();
  return path;
}

bool sameStroke(const OverlayLine& a, const OverlayLine& b) {
  return a.width == b.width && a.colour.red == b.colour.red && a.colour.green == b.colour.green &&
         a.colour.blue == b.colour.blue && a.colour.alpha == b.colour.alpha;
}

// Where the run of translucent lines of one colour and width that starts at `begin` ends; just
// past `begin` when no such line starts there. Opaque lines go to the canvas's own line batch.
std::size_t translucentLineRunEnd(const std::vector<OverlayMark>& marks, std::size_t begin) {
  const auto* first = std::get_if<OverlayLine>(&marks[begin]);
  if (!first || !(first->colour.alpha < 1.0)) return begin + 1;
  std::size_t end = begin + 1;
  while (end < marks.size()) {
    const auto* next = std::get_if<OverlayLine>(&marks[end]);
    if (!next || !sameStroke(*next, *first)) break;
    ++end;
  }
  return end;
}

// Draws one mark; the brush is the renderer's for the mark's colour.
class MarkPainter {
 public:
  MarkPainter(UiRenderer& renderer, platform::ImageCanvas& canvas)
      : renderer_(renderer), canvas_(canvas) {}

  // A run of lines of one colour and width as one stroke, so a dashed frame costs one stroke
  // instead of hundreds; where two of its lines overlap, the overlap is covered once.
  void strokeRun(std::span<const OverlayMark> run) {
    const OverlayLine& first = std::get<OverlayLine>(run.front());
    const auto brush = renderer_.solidBrush(first.colour);
    if (!brush) return;
    platform::VectorPath path;
    for (const OverlayMark& mark : run) {
      const OverlayLine& line = std::get<OverlayLine>(mark);
      path.moveTo(line.from.x, line.from.y);
      path.lineTo(line.to.x, line.to.y);
    }
    canvas_.strokePath(path, first.width, brush->color());
  }
  void operator()(const OverlayLine& line) {
    if (const auto brush = renderer_.solidBrush(line.colour))
      canvas_.drawLine(line.from, line.to, *brush, line.width);
  }
  void operator()(const OverlayRect& mark) {
    const auto brush = renderer_.solidBrush(mark.colour);
    if (!brush) return;
    const platform::CanvasRoundedRect shape{mark.rect, mark.radius, mark.radius};
    if (mark.strokeWidth > 0.0f) {
      renderer_.strokeRoundedRect(shape, *brush, mark.strokeWidth);
    } else {
      renderer_.fillRoundedRect(shape, *brush);
    }
  }
  void operator()(const OverlayCircle& mark) {
    const auto brush = renderer_.solidBrush(mark.colour);
    if (!brush) return;
    const platform::CanvasEllipse shape{mark.centre, mark.radius, mark.radius};
    if (mark.strokeWidth > 0.0f) {
      renderer_.strokeEllipse(shape, *brush, mark.strokeWidth);
    } else {
      renderer_.fillEllipse(shape, *brush);
    }
  }
  void operator()(const OverlayPolygon& mark) {
    const auto brush = renderer_.solidBrush(mark.colour);
    if (!brush || mark.points.empty()) return;
    const platform::VectorPath path = closedPolygon(mark.points);
    if (mark.strokeWidth > 0.0f) {
      canvas_.strokePath(path, mark.strokeWidth, brush->color());
    } else {
      canvas_.fillPath(path, brush->color());
    }
  }
  void operator()(const OverlayLabel& label) {
    renderer_.drawText(label.text, label.rect, renderer_.smallFormat.get(), label.colour,
                       platform::TextAlignment::Leading);
  }
  void operator()(const OverlayCadText& text) {
    CadTextOptions options;
    options.allowSmall = 1;
    options.alwaysDraw = 1;
    renderer_.drawCadTextOnScreen(text.text, text.anchor, text.height, text.rotationDegrees,
                                  text.wrapWidth, text.multiline, text.colour, &options);
  }

 private:
  UiRenderer& renderer_;
  platform::ImageCanvas& canvas_;
};

}  // namespace

std::vector<OverlayMark> canvasOverlayMarks(const InteractionOverlay& overlay,
                                            const platform::CanvasRect& visible,
                                            const OverlayThemeColours& theme,
                                            TextFormatCache& layouts) {
  std::vector<OverlayMark> marks;
  appendFrameMarks(overlay, visible, marks);
  appendMarkerMarks(overlay, theme, marks);
  appendTextPreviewMarks(overlay, theme, layouts, marks);
  return marks;
}

void UiRenderer::drawCanvasOverlays(const Layout& layout, const InteractionOverlay& overlay) {
  platform::ImageCanvas* canvas = target();
  if (!canvas) return;
  const OverlayThemeColours theme{textColor(), textMutedColor(), accentColor()};
  const std::vector<OverlayMark> marks =
      canvasOverlayMarks(overlay, layout.canvas, theme, textLayouts);
  MarkPainter paint(*this, *canvas);
  for (std::size_t i = 0; i < marks.size();) {
    const std::size_t end = translucentLineRunEnd(marks, i);
    if (end - i < 2) {
      std::visit(paint, marks[i]);
      ++i;
      continue;
    }
    paint.strokeRun(std::span(marks).subspan(i, end - i));
    i = end;
  }
}

}  // namespace kv::ui
