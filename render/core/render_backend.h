// The interface every target of the scene renderer implements, the values that travel through it,
// and the back end that forwards each primitive to a callback of its owner.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string_view>

#include "core/geometry/aabb2.h"
#include "core/geometry/vec2.h"

namespace kv {

struct CadRasterPreview;

namespace render {

// Built fresh per entity. The top byte of colour is ignored: only fills have an opacity.
struct PrimitiveStyle {
  // 0x00RRGGBB.
  std::uint32_t colour = 0;
  // Of fills: 0 (invisible) to 1, and the non-zero winding rule instead of even-odd.
  float fillOpacity = 1.0f;
  std::uint8_t nonZeroFill = 0;
  // Device-independent pixels (96 per inch).
  float strokeWidth = 1.0f;
  // The screen paints selected content magenta, locked content orange (selection wins) and
  // dims reference content; printers use colour unchanged.
  std::uint8_t selected = 0;
  std::uint8_t locked = 0;
  std::uint8_t reference = 0;
};

// Lengths in frame units after every placement; the views are valid only during the call.
struct TextPrimitive {
  Vec2 position;
  double height = 0.0;
  // Radians, counter-clockwise.
  double rotation = 0.0;
  std::string_view text;
  // "ttf:<file>|<family>", an SHX font name, or empty for the back end's default.
  std::string_view font;
  // Reference width of an MTEXT box; 0 when none.
  double boxWidth = 0.0;
  // The text still carries MTEXT formatting codes.
  std::uint8_t isMText = 0;
  double widthFactor = 1.0;
  // Radians.
  double obliqueAngle = 0.0;
  // Advance between lines in multiples of height.
  double lineSpacing = 1.0;
  // An MTEXT's: kTextLinesLeft, kTextLinesCentred or kTextLinesRight.
  std::uint8_t lineAlignment = 0;
};

struct FrameInfo {
  // In frame coordinates; max below min or a NaN means nothing is visible.
  Aabb2 viewRect;
  double viewportWidth = 0.0;
  double viewportHeight = 0.0;
  double unitsPerPixel = 0.0;
  // Device pixels per device-independent pixel; values below 1 count as 1.
  double pixelRatio = 1.0;
};

using RasterCorners = std::array<Vec2, 4>;

// All coordinates arrive in frame coordinates. Spans and strings are valid only during a call.
// beginFrame and endFrame bracket every frame; a back end that cannot draw a primitive drops it.
class IRenderBackend {
 public:
  virtual ~IRenderBackend() = default;
  virtual void beginFrame(const FrameInfo& frame);
  virtual void drawLine(Vec2 a, Vec2 b, const PrimitiveStyle& style) = 0;
  // At least three points, closed implicitly, no outline, filled by the style's rule.
  virtual void fillPolygon(std::span<const Vec2> points, const PrimitiveStyle& style) = 0;
  // Corners are the images of image parameters (0, 0), (1, 0), (1, 1), (0, 1). The default
  // turns the image into one filled polygon per run of equal colour, clipped to clip.
  virtual void drawRasterImage(std::shared_ptr<const CadRasterPreview> preview,
                               const RasterCorners& corners, std::span<const Vec2> clip,
                               const PrimitiveStyle& style);
  // size in device-independent pixels.
  virtual void drawDot(Vec2 centre, double size, const PrimitiveStyle& style) = 0;
  virtual void drawText(const TextPrimitive& text, const PrimitiveStyle& style) = 0;
  virtual void endFrame();
};

// Lives for one renderer call on its owner's stack; empty callbacks drop their primitives.
class CallbackRenderBackend final : public IRenderBackend {
 public:
  using LineCallback = std::function<void(Vec2, Vec2, const PrimitiveStyle&)>;
  using PolygonCallback = std::function<void(std::span<const Vec2>, const PrimitiveStyle&)>;
  using DotCallback = std::function<void(Vec2, double, const PrimitiveStyle&)>;
  using TextCallback = std::function<void(const TextPrimitive&, const PrimitiveStyle&)>;
  using RasterCallback =
      std::function<void(std::shared_ptr<const CadRasterPreview>, const RasterCorners&,
                         std::span<const Vec2>, const PrimitiveStyle&)>;

  void drawLine(Vec2 a, Vec2 b, const PrimitiveStyle& style) override;
  void fillPolygon(std::span<const Vec2> points, const PrimitiveStyle& style) override;
  // Without a raster callback the default rasterisation runs and feeds polygonCallback.
  void drawRasterImage(std::shared_ptr<const CadRasterPreview> preview,
                       const RasterCorners& corners, std::span<const Vec2> clip,
                       const PrimitiveStyle& style) override;
  void drawDot(Vec2 centre, double size, const PrimitiveStyle& style) override;
  void drawText(const TextPrimitive& text, const PrimitiveStyle& style) override;

  // Declared in this order so that they are destroyed raster first, line last.
  LineCallback lineCallback;
  PolygonCallback polygonCallback;
  DotCallback dotCallback;
  TextCallback textCallback;
  RasterCallback rasterCallback;
};

}  // namespace render
}  // namespace kv
