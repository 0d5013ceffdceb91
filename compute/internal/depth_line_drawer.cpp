// The vertex and pixel stage of the software compositor.
#include "compute/internal/depth_line_drawer.h"

#include <algorithm>
#include <cmath>

#include "compute/internal/kernel_words.h"
#include "platform/gfx/canvas.h"

namespace kv::compute {
namespace {

constexpr float kDepthScale = 16777216.0f;
// A line longer than this many pixel steps is cut short; the viewport is at most 16384 wide.
constexpr float kMaxLineSteps = 65536.0f;

class LineRasterizer {
 public:
  LineRasterizer(const PixelRect& scissor, DepthTarget& target, platform::ImageCanvas& canvas)
      : target_(target), canvas_(canvas) {
    left_ = std::max(scissor.left, 0);
    top_ = std::max(scissor.top, 0);
    right_ = std::min({scissor.right, static_cast<std::int32_t>(target.width), canvas.width()});
    bottom_ = std::min({scissor.bottom, static_cast<std::int32_t>(target.height), canvas.height()});
  }

  void draw(const RasterVertex& a, const RasterVertex& b) {
    if (left_ >= right_ || top_ >= bottom_) return;
    const float w = static_cast<float>(target_.width);
    const float h = static_cast<float>(target_.height);
    const float x0 = (a.x + 1.0f) * 0.5f * w;
    const float y0 = (1.0f - a.y) * 0.5f * h;
    const float x1 = (b.x + 1.0f) * 0.5f * w;
    const float y1 = (1.0f - b.y) * 0.5f * h;
    if (!std::isfinite(x0) || !std::isfinite(y0) || !std::isfinite(x1) || !std::isfinite(y1))
      return;
    const float z = 1.0f - static_cast<float>(b.paintOrder + 1.0) / kDepthScale;
    const std::uint32_t pixel = 0xFF000000u | (b.colour & 0xFFFFFFu);
    const float steps =
        std::min(std::ceil(std::max(std::fabs(x1 - x0), std::fabs(y1 - y0))), kMaxLineSteps);
    if (!(steps > 0.0f)) {
      plot(x0, y0, z, pixel);
      return;
    }
    const float sx = (x1 - x0) / steps;
    const float sy = (y1 - y0) / steps;
    const auto count = static_cast<std::uint32_t>(steps);
    for (std::uint32_t k = 0; k <= count; ++k)
      plot(x0 + sx * static_cast<float>(k), y0 + sy * static_cast<float>(k), z, pixel);
  }

 private:
  void plot(float x, float y, float z, std::uint32_t pixel) {
    const float fx = std::floor(x);
    const float fy = std::floor(y);
    if (!(fx >= static_cast<float>(left_) && fx < static_cast<float>(right_) &&
          fy >= static_cast<float>(top_) && fy < static_cast<float>(bottom_)))
      return;
    const auto px = static_cast<std::uint32_t>(fx);
    const auto py = static_cast<std::uint32_t>(fy);
    float& depth = target_.depth[std::size_t{py} * target_.width + px];
    if (!(z <= depth)) return;
    depth = z;
    const std::span<std::uint32_t> row = canvas_.pixelRow(static_cast<int>(py));
    if (px < row.size()) row[px] = pixel;
  }

  DepthTarget& target_;
  platform::ImageCanvas& canvas_;
  std::int32_t left_ = 0;
  std::int32_t top_ = 0;
  std::int32_t right_ = 0;
  std::int32_t bottom_ = 0;
};

}  // namespace

void drawDepthTestedLines(std::span<const std::uint32_t> words, std::uint32_t vertexCount,
                          const PixelRect& scissor, DepthTarget& target,
                          platform::ImageCanvas& canvas) {
  std::fill(target.depth.begin(), target.depth.end(), 1.0f);
  canvas.flush();
  LineRasterizer rasterizer(scissor, target, canvas);
  for (std::uint64_t v = 0; v + 1 < vertexCount; v += 2)
    rasterizer.draw(loadRecord<RasterVertex>(words, v), loadRecord<RasterVertex>(words, v + 1));
  canvas.markDirty();
}

}  // namespace kv::compute
