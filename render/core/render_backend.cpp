// The default frame bracket and the callback back end's forwarding.
#include "render/core/render_backend.h"

#include <utility>

namespace kv::render {

// Does nothing, so a back end without per-frame work, such as CallbackRenderBackend, need not
// override it.
void IRenderBackend::beginFrame(const FrameInfo&) {}

void IRenderBackend::endFrame() {}

void CallbackRenderBackend::drawLine(Vec2 a, Vec2 b, const PrimitiveStyle& style) {
  // Calling an empty std::function throws std::bad_function_call, hence the test here and in the
  // other forwarders.
  if (lineCallback) lineCallback(a, b, style);
}

void CallbackRenderBackend::fillPolygon(std::span<const Vec2> points, const PrimitiveStyle& style) {
  if (polygonCallback) polygonCallback(points, style);
}

void CallbackRenderBackend::drawRasterImage(std::shared_ptr<const CadRasterPreview> preview,
                                            const RasterCorners& corners,
                                            std::span<const Vec2> clip,
                                            const PrimitiveStyle& style) {
  if (rasterCallback) {
    // Ownership of the preview moves to the callback, so the return must follow: the fallback
    // below would otherwise get an emptied pointer.
    rasterCallback(std::move(preview), corners, clip, style);
    return;
  }
  // The qualified name selects the base version; an unqualified call would dispatch back to this
  // method without end.
  IRenderBackend::drawRasterImage(std::move(preview), corners, clip, style);
}

void CallbackRenderBackend::drawDot(Vec2 centre, double size, const PrimitiveStyle& style) {
  if (dotCallback) dotCallback(centre, size, style);
}

void CallbackRenderBackend::drawText(const TextPrimitive& text, const PrimitiveStyle& style) {
  if (textCallback) textCallback(text, style);
}

}  // namespace kv::render
