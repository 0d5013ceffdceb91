// The compositor's line drawer: the picture does not depend on how many bands of rows the
// device's threads split it into, down to ties of equal depth, and every row of a line that
// crosses all bands is drawn.
#include "compute/internal/depth_line_drawer.h"

#include <gtest/gtest.h>

#include <limits>
#include <random>

#include "compute/internal/kernel_words.h"
#include "platform/compute/compute_device.h"
#include "platform/gfx/canvas.h"

namespace kv::compute {
namespace {

constexpr int kWidth = 401;
constexpr int kHeight = 301;
constexpr std::uint32_t kBackground = 0xFF102030u;
constexpr PixelRect kScissor{10, 7, 390, 290};

// Random lines, some with ends off the canvas and many sharing a paint order with another
// colour, then a vertical red line above them all, a single-pixel line and one with a NaN end.
std::vector<RasterVertex> mixedLines() {
  std::mt19937 random(7);
  std::uniform_real_distribution<float> ndc(-1.3f, 1.3f);
  std::uniform_int_distribution<std::uint32_t> order(1, 40);
  std::vector<RasterVertex> lines;
  for (int i = 0; i < 3000; ++i) {
    const std::uint32_t paintOrder = order(random);
    const std::uint32_t colour = random() & 0xFFFFFFu;
    lines.push_back({ndc(random), ndc(random), colour, paintOrder});
    lines.push_back({ndc(random), ndc(random), colour, paintOrder});
  }
  const float nan = std::numeric_limits<float>::quiet_NaN();
  for (const RasterVertex& v :
       {RasterVertex{0.1f, -1.0f, 0xFF0000u, 50}, RasterVertex{0.1f, 1.0f, 0xFF0000u, 50},
        RasterVertex{0.5f, 0.5f, 0x00FF00u, 60}, RasterVertex{0.5f, 0.5f, 0x00FF00u, 60},
        RasterVertex{nan, 0.0f, 0x0000FFu, 70}, RasterVertex{0.2f, 0.2f, 0x0000FFu, 70}}) {
    lines.push_back(v);
  }
  return lines;
}

// The lines drawn by a device with workers extra threads into a canvas of the background.
std::unique_ptr<platform::ImageCanvas> drawn(unsigned workers) {
  auto device = platform::ComputeDevice::createWithWorkers(workers);
  EXPECT_TRUE(device);
  auto canvas = std::make_unique<platform::ImageCanvas>(kWidth, kHeight);
  canvas->flush();
  for (int y = 0; y < kHeight; ++y) {
    for (std::uint32_t& pixel : canvas->pixelRow(y))
      pixel = kBackground;
  }
  canvas->markDirty();
  DepthTarget depth;
  depth.width = kWidth;
  depth.height = kHeight;
  depth.depth.assign(std::size_t{kWidth} * kHeight, 0.25f);
  const std::vector<RasterVertex> lines = mixedLines();
  const std::vector<std::uint32_t> words = recordWords(std::span<const RasterVertex>(lines));
  EXPECT_TRUE(drawDepthTestedLines(*device, words, static_cast<std::uint32_t>(lines.size()),
                                   kScissor, depth, *canvas));
  return canvas;
}

TEST(DepthLineDrawer, PictureIsTheSameForAnyNumberOfBands) {
  const auto alone = drawn(0);
  const auto shared = drawn(7);
  int changed = 0;
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      ASSERT_EQ(alone->pixel(x, y), shared->pixel(x, y)) << x << ", " << y;
      const bool inside =
          x >= kScissor.left && x < kScissor.right && y >= kScissor.top && y < kScissor.bottom;
      if (!inside) {
        ASSERT_EQ(alone->pixel(x, y), kBackground) << x << ", " << y;
      }
      if (alone->pixel(x, y) != kBackground) ++changed;
    }
  }
  EXPECT_GT(changed, 20000);
  // The red line lies above every random one on all rows of the scissor, across every band;
  // the depth left from before the frame was cleared.
  const int column = static_cast<int>((0.1f + 1.0f) * 0.5f * kWidth);
  for (int y = kScissor.top; y < kScissor.bottom; ++y)
    EXPECT_EQ(alone->pixel(column, y), 0xFFFF0000u) << y;
  EXPECT_EQ(alone->pixel(static_cast<int>(1.5f * 0.5f * kWidth), static_cast<int>(0.25f * kHeight)),
            0xFF00FF00u);
}

}  // namespace
}  // namespace kv::compute
