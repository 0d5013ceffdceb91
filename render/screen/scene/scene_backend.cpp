// The back end through which the shared scene renderer draws on the window's target: lines,
// fills, dots and texts mapped by the frame's view with the screen's colour rules, and raster
// previews placed by their corners inside their clip.
#include <cmath>
#include <memory>
#include <numbers>
#include <vector>

#include "core/cad_source/cad_entity_source.h"
#include "platform/gfx/canvas.h"
#include "platform/gfx/canvas_scopes.h"
#include "render/chrome/theme_colors.h"
#include "render/screen/mapped_path.h"
#include "render/screen/scene/scene_colours.h"
#include "render/view/ui_renderer.h"

namespace kv::ui {
namespace {

constexpr std::uint32_t kInitialBrushColour = 0xFFFFFF;

// One brush for the lines, fills and dots of a pass, recoloured only when the colour changes:
// the renderer emits runs of one colour together.
class SharedSceneBrush {
 public:
  SharedSceneBrush() : brush_(colorWithAlpha(kInitialBrushColour, 1.0f)) {}

  const platform::SolidBrush& forColour(std::uint32_t rgb) {
    if (rgb != colour_) {
      brush_.setColor(colorWithAlpha(rgb, 1.0f));
      colour_ = rgb;
    }
    return brush_;
  }

 private:
  platform::SolidBrush brush_;
  std::uint32_t colour_ = kInitialBrushColour;
};

// Four corners that span an axis-aligned rectangle, compared exactly in either orientation.
bool isAxisAlignedRectangle(std::span<const Vec2> p) {
  if (p.size() != 4) return false;
  return (p[0].x == p[1].x && p[1].y == p[2].y && p[2].x == p[3].x && p[3].y == p[0].y) ||
         (p[0].y == p[1].y && p[1].x == p[2].x && p[2].y == p[3].y && p[3].x == p[0].x);
}

auto toScreen(const SceneViewMapping& mapping) {
  return [&mapping](Vec2 p) { return mapping.toScreen(p); };
}

}  // namespace

render::CallbackRenderBackend UiRenderer::makeSceneBackend(const SceneViewMapping& mapping) {
  auto brush = std::make_shared<SharedSceneBrush>();
  render::CallbackRenderBackend backend;
  backend.lineCallback = [this, &mapping, brush](Vec2 a, Vec2 b,
                                                 const render::PrimitiveStyle& style) {
    if (platform::ImageCanvas* canvas = target()) {
      canvas->drawLine(mapping.toScreen(a), mapping.toScreen(b),
                       brush->forColour(primitiveColour(style)), style.strokeWidth);
    }
  };
  // Fills keep their own colour: a selected hatch stays readable under its magenta outline.
  backend.polygonCallback = [this, &mapping, brush](std::span<const Vec2> points,
                                                    const render::PrimitiveStyle& style) {
    platform::ImageCanvas* canvas = target();
    if (!canvas) return;
    const std::uint32_t rgb = style.colour & 0xFFFFFF;
    if (style.fillOpacity >= 1.0f && isAxisAlignedRectangle(points)) {
      const platform::CanvasPoint a = mapping.toScreen(points[0]);
      const platform::CanvasPoint c = mapping.toScreen(points[2]);
      canvas->fillRect(
          {std::min(a.x, c.x), std::min(a.y, c.y), std::max(a.x, c.x), std::max(a.y, c.y)},
          brush->forColour(rgb));
      return;
    }
    if (points.size() < 3) return;
    canvas->fillPath(
        closedPathThrough(points, toScreen(mapping)), colorWithAlpha(rgb, style.fillOpacity),
        style.nonZeroFill != 0 ? platform::FillRule::Winding : platform::FillRule::EvenOdd);
  };
  // The size is the dot's radius.
  backend.dotCallback = [this, &mapping, brush](Vec2 centre, double size,
                                                const render::PrimitiveStyle& style) {
    if (platform::ImageCanvas* canvas = target()) {
      fillDot(*canvas, mapping.toScreen(centre), size, brush->forColour(primitiveColour(style)));
    }
  };
  backend.textCallback = [this, &mapping](const render::TextPrimitive& text,
                                          const render::PrimitiveStyle& style) {
    CadTextOptions options;
    options.widthFactor = text.widthFactor;
    options.obliqueAngle = text.obliqueAngle;
    options.lineSpacing = text.lineSpacing;
    options.allowSmall = style.selected;
    options.collectStatistics = 1;
    drawCadTextOnScreen(text.text, mapping.toScreen(text.position),
                        static_cast<float>(text.height * mapping.scale()),
                        static_cast<float>(-text.rotation * 180.0 / std::numbers::pi),
                        cadTextWrapWidth(text.boxWidth, text.height), text.isMText != 0,
                        colorWithAlpha(primitiveColour(style), 1.0f), &options);
  };
  backend.rasterCallback = [this, &mapping](std::shared_ptr<const CadRasterPreview> preview,
                                            const render::RasterCorners& corners,
                                            std::span<const Vec2> clip,
                                            const render::PrimitiveStyle&) {
    drawSceneRaster(std::move(preview), corners, clip, mapping);
  };
  return backend;
}

void UiRenderer::drawSceneRaster(std::shared_ptr<const CadRasterPreview> preview,
                                 const render::RasterCorners& corners, std::span<const Vec2> clip,
                                 const SceneViewMapping& mapping) {
  platform::ImageCanvas* canvas = target();
  if (!canvas || !preview || preview->width == 0 || preview->height == 0 || clip.size() < 3) return;
  const platform::CanvasBitmap* bitmap = previewBitmap(preview);
  if (!bitmap) return;
  const platform::VectorPath outline = closedPathThrough(clip, toScreen(mapping));
  // Corner 0 is the first pixel of row 0, corner 1 the end of row 0, corner 3 the end of
  // column 0; one bitmap pixel steps along both.
  const platform::CanvasPoint origin = mapping.toScreen(corners[0]);
  const platform::CanvasPoint rowEnd = mapping.toScreen(corners[1]);
  const platform::CanvasPoint columnEnd = mapping.toScreen(corners[3]);
  const double width = bitmap->width();
  const double height = bitmap->height();
  const platform::CanvasTransform placement{(rowEnd.x - origin.x) / width,
                                            (rowEnd.y - origin.y) / width,
                                            (columnEnd.x - origin.x) / height,
                                            (columnEnd.y - origin.y) / height,
                                            origin.x,
                                            origin.y};
  const platform::ScopedClip clipped(*canvas, outline, platform::FillRule::EvenOdd);
  canvas->drawBitmapTransformed(*bitmap, placement, 1.0);
}

}  // namespace kv::ui
