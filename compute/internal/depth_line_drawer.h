// The vertex and pixel stage of the software compositor: line-list vertices in normalised device
// coordinates drawn into canvas pixels under a scissor with an f32 less-or-equal depth test, the
// depth of a vertex being 1 - (paint order + 1) / 2^24 so that later paint orders win.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "compute/internal/scene_raster_kernel.h"

namespace kv::platform {
class ComputeDevice;
class ImageCanvas;
}  // namespace kv::platform

namespace kv::compute {

struct PixelRect {
  std::int32_t left = 0;
  std::int32_t top = 0;
  std::int32_t right = 0;  // exclusive
  std::int32_t bottom = 0;
};

// A line of the raster buffer in canvas pixels, with its depth and opaque colour; lines whose
// ends are not finite are not drawn.
struct PixelLine {
  float x0 = 0.0f;
  float y0 = 0.0f;
  float x1 = 0.0f;
  float y1 = 0.0f;
  float z = 1.0f;
  std::uint32_t pixel = 0;
  bool drawn = true;
};

// The depth buffer of one viewport size.
struct DepthTarget {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<float> depth;
  // The last frame's lines sorted into bands of rows, kept to spare their allocation: each
  // line's first and last band, the running slots per group of lines and band, and the lines.
  std::vector<std::uint32_t> lineBands;
  std::vector<std::uint64_t> bandSlots;
  std::vector<PixelLine> bandLines;
};

// Clears depth to 1.0 and draws every whole pair of the first vertexCount raster vertices held in
// words as one line of opaque colour; pixels outside the scissor, the viewport or the canvas are
// left alone. Bands of rows are drawn in parallel on the device's threads; the picture is the
// same as one pass in vertex order. False when the device could not run the bands.
bool drawDepthTestedLines(platform::ComputeDevice& device, std::span<const std::uint32_t> words,
                          std::uint32_t vertexCount, const PixelRect& scissor, DepthTarget& target,
                          platform::ImageCanvas& canvas);

}  // namespace kv::compute
